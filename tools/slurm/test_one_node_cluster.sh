#!/usr/bin/env bash
# Starts a one-node Slurm cluster on this machine (munged, slurmctld and
# slurmd as root, all state in a temporary directory, non-default ports),
# runs the demo's map step (mode 22, three epochs) as a job array over two
# shards with the gather step as an afterok job, and compares the gathered
# output files, run report and console byte for byte with a single run.
# The daemons are stopped on exit. Installs slurm-wlm and munge with apt-get
# when they are missing.
# Usage: test_one_node_cluster.sh [vprf binary]   (default: build/release/vprf)
# VPRF_KEEP=1 keeps the temporary directory (logs, shards, gathered run).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
vprf=$(realpath "${1:-$repo/build/release/vprf}")
tool="$repo/tools/vprf_shards.py"
[ -x "$vprf" ] || { echo "no vprf binary at $vprf" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "the test daemons run as root: run this as root" >&2; exit 2; }

missing=()
for package in slurm-wlm munge; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
if ((${#missing[@]})); then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

tmp=$(mktemp -d /tmp/vprf-slurm.XXXXXX)
chmod 755 "$tmp"
mkdir -p "$tmp/munge" "$tmp/state" "$tmp/spool" "$tmp/log" "$tmp/jobs-out"
chmod 711 "$tmp/munge"
daemons=()

stop_daemons() {
  local index
  for ((index = ${#daemons[@]} - 1; index >= 0; index--)); do
    kill "${daemons[index]}" 2>/dev/null || true
    wait "${daemons[index]}" 2>/dev/null || true
  done
  if [ "${VPRF_KEEP:-0}" = 1 ]; then
    echo "kept $tmp"
  else
    rm -rf "$tmp"
  fi
}
trap stop_daemons EXIT

# Waits up to $1 seconds for a command to succeed.
wait_for() {
  local seconds=$1
  shift
  for ((tick = 0; tick < seconds * 2; tick++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.5
  done
  return 1
}

echo "== starting munged, slurmctld, slurmd in $tmp"
dd if=/dev/urandom of="$tmp/munge/munge.key" bs=1024 count=1 status=none
chmod 600 "$tmp/munge/munge.key"
socket="$tmp/munge/munge.socket"
munged --foreground --force --key-file="$tmp/munge/munge.key" --socket="$socket" \
  --pid-file="$tmp/munge/munged.pid" --log-file="$tmp/log/munged.log" \
  --seed-file="$tmp/munge/munged.seed" > "$tmp/log/munged.out" 2>&1 &
daemons+=($!)
wait_for 20 bash -c "munge -S '$socket' -n | unmunge -S '$socket'" ||
  { echo "munged did not start:"; cat "$tmp/log/munged.out"; exit 1; }

export SLURM_CONF="$tmp/slurm.conf"
cat > "$SLURM_CONF" <<EOF
ClusterName=vprftest
SlurmctldHost=localhost
SlurmctldPort=26817
SlurmdPort=26818
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SwitchType=switch/none
MpiDefault=none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
ReturnToService=2
MinJobAge=600
NodeName=localhost CPUs=2 State=UNKNOWN
PartitionName=debug Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld -D -f "$SLURM_CONF" > "$tmp/log/slurmctld.out" 2>&1 &
daemons+=($!)
wait_for 30 scontrol ping ||
  { echo "slurmctld did not answer:"; tail -20 "$tmp/log/slurmctld.out"; exit 1; }
slurmd -D -f "$SLURM_CONF" > "$tmp/log/slurmd.out" 2>&1 &
daemons+=($!)
wait_for 60 bash -c '[ "$(sinfo -h -n localhost -o %T)" = idle ]' ||
  { echo "node not idle:"; sinfo; tail -20 "$tmp/log/slurmd.out"; exit 1; }
sinfo

echo "== preparing the map step: station tables of three epochs"
base="$tmp/base"
cp -r "$repo/demo" "$base"
mkdir -p "$base/ion" "$base/grd" "$base/dat"
printf '%s\n' tec/T201703161200.dat tec/T201703150000.dat tec/T201703170000.dat \
  > "$base/jobs/epochs.inp"
cp "$base/configs/tables.ini" "$base/VPRF.INI"
(cd "$base" && "$vprf" > /dev/null)
rm "$base/VPRF.OUT"
cp "$base/configs/maps.ini" "$base/VPRF.INI"

echo "== single run"
cp -a "$base" "$tmp/single"
start=$(date +%s)
(cd "$tmp/single" && "$vprf" > "$tmp/single.console")
echo "single run: $(($(date +%s) - start)) s"

echo "== sharded run on the cluster"
# The splitter reads VPRF.INI through the vprf Python module of the build tree.
PYTHONPATH="$(dirname "$vprf")/python${PYTHONPATH:+:$PYTHONPATH}" /usr/bin/python3 "$tool" split "$base" "$tmp/shards" --shards 2
start=$(date +%s)
read -r array gather < <(bash "$repo/tools/slurm/submit_shards.sh" "$tmp/shards" "$tmp/gathered" \
  "$vprf" --chdir="$tmp/jobs-out")
[ -n "${gather:-}" ] || { echo "submission failed"; exit 1; }
echo "array job $array, gather job $gather (afterok:$array)"
job_state() { scontrol show job "$1" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p'; }
for ((tick = 0; tick < 1200; tick++)); do
  state=$(job_state "$gather")
  case $state in
    COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | OUT_OF_MEMORY) break ;;
  esac
  if [[ $(scontrol show job "$gather") == *DependencyNeverSatisfied* ]]; then
    state=DEPENDENCY_NEVER_SATISFIED
    break
  fi
  sleep 0.5
done
echo "sharded run: $(($(date +%s) - start)) s, gather job $state"
scontrol show job "$array" | grep -E 'JobId=|JobState=|ExitCode=' | tr -s ' ' | sed 's/^/  /'
for log in "$tmp/jobs-out"/*.log; do
  echo "-- $(basename "$log")"
  cat "$log"
done

echo "== comparison with the single run"
passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok - $what"
  else
    failed=$((failed + 1))
    echo "not ok - $what"
  fi
}
check "gather job completed" test "$state" = COMPLETED
check "run report VPRF.OUT" cmp "$tmp/single/VPRF.OUT" "$tmp/gathered/VPRF.OUT"
check "console" cmp "$tmp/single.console" "$tmp/gathered/console.log"
expected=$(cd "$tmp/single" && find grd dat -type f | LC_ALL=C sort)
actual=$(cd "$tmp/gathered" && find . -type f ! -name VPRF.OUT ! -name console.log | sed 's|^\./||' |
  LC_ALL=C sort)
check "same output files ($(echo $expected))" test "$expected" = "$actual"
for file in $expected; do
  check "$file" cmp "$tmp/single/$file" "$tmp/gathered/$file"
done
echo "slurm one-node cluster: $passed passed, $failed failed"
((failed == 0))
