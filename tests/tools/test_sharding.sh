#!/usr/bin/env bash
# A job list run as shards side by side must give what one run gives: every
# output file, the run report and the console, byte for byte. Runs the demo's
# tables (mode 1), maps (mode 22, also with --solver root) and soundings (mode
# 33) steps once whole and
# once as shards (GNU parallel, or xargs -P without it), each step feeding the
# next as in the demo, plus a cheap step that exercises the splitter's corner
# cases: a job list named by an absolute path, missing inputs, and outputs
# that coincide with input files (mode 20 writes ion/ and reads ion/). After
# every sharded run the source directory must be unchanged.
# Usage: test_sharding.sh [vprf binary]   (default: build/release/vprf)
# Prints one "ok"/"not ok" line per step and "sharding: N passed, N failed".
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
vprf=$(realpath "${1:-$repo/build/release/vprf}")
tool="$repo/tools/vprf_shards.py"
# The splitter reads VPRF.INI through the vprf Python module: Debian's python3
# and the module of the build tree beside the binary; run and gather need
# neither.
split_python=(env "PYTHONPATH=$(dirname "$vprf")/python${PYTHONPATH:+:$PYTHONPATH}" /usr/bin/python3)
[ -x "$vprf" ] || { echo "test_sharding: no vprf binary at $vprf" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# Runs every shard of a shard root, two at a time, with the further
# arguments of `run` (such as --solver root); VPRF_SHARD_RUNNER=xargs picks
# xargs -P even where GNU parallel is installed.
run_shards() {
  local root=$1
  shift
  if [ "${VPRF_SHARD_RUNNER:-parallel}" = parallel ] && command -v parallel >/dev/null; then
    parallel --will-cite -j 2 python3 "$tool" run {} --vprf "$vprf" "$@" ::: "$root"/shard-*
  else
    printf '%s\n' "$root"/shard-* | xargs -P 2 -I{} python3 "$tool" run {} --vprf "$vprf" "$@"
  fi
}

# Prints "path checksum" for every file under a directory, links followed.
tree_sums() {
  (cd "$1" && find . -type f -print0 | xargs -0 -r sha256sum | awk '{print $2, $1}' | LC_ALL=C sort)
}

# Files a run added or changed in its working directory, against its source.
new_files() {
  local before=$1 after=$2
  LC_ALL=C comm -13 <(tree_sums "$before") <(tree_sums "$after") | awk '{print $1}'
}

# One step: a single run in a copy of the source, the same job list as
# shards, and the comparison. Arguments: name, source dir, shard count, then
# the arguments of vprf for both (--solver root).
compare_step() {
  local name=$1 source=$2 shards=$3
  shift 3
  local single="$work/$name.single" root="$work/$name.shards" gathered="$work/$name.gathered"
  local problems=()
  cp -a "$source" "$single"
  (cd "$single" && "$vprf" "$@" > "$work/$name.console")
  local source_before
  source_before=$(tree_sums "$source")

  local log="$work/$name.log"
  "${split_python[@]}" "$tool" split "$source" "$root" --shards "$shards" > "$log" 2>&1
  run_shards "$root" "$@" >> "$log" 2>&1 || problems+=("a shard run failed")
  python3 "$tool" gather "$root" "$gathered" >> "$log" 2>&1 || problems+=("gather reported problems")

  local report
  report=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["report"])' "$root/shards.json")
  cmp -s "$single/$report" "$gathered/$report" || problems+=("run report differs")
  cmp -s "$work/$name.console" "$gathered/console.log" || problems+=("console differs")
  local expected actual
  expected=$(new_files "$source" "$single" | grep -vx "./$report" || true)
  actual=$(cd "$gathered" && find . -type f ! -path "./$report" ! -path ./console.log | LC_ALL=C sort)
  if [ "$expected" != "$actual" ]; then
    problems+=("output files differ: expected [$(echo $expected)] got [$(echo $actual)]")
  fi
  local file
  for file in $actual; do
    cmp -s "$single/$file" "$gathered/$file" || problems+=("$file differs")
  done
  [ -n "$actual" ] || [ "$name" = edge ] || problems+=("no outputs at all")
  [ "$source_before" = "$(tree_sums "$source")" ] || problems+=("source directory changed")

  if ((${#problems[@]})); then
    failed=$((failed + 1))
    echo "not ok - $name: $shards shards"
    printf '    %s\n' "${problems[@]}"
    sed 's/^/    | /' "$log"
  else
    passed=$((passed + 1))
    echo "ok - $name: $shards shards, $(wc -l < "$single/$report") jobs, $(wc -w <<< "$actual") outputs"
  fi
}

base="$work/base"
cp -r "$repo/demo" "$base"
mkdir -p "$base/ion" "$base/grd" "$base/dat"

# Tables: two epochs, the long series and a missing one over three shards of
# sizes 2, 1, 1.
tables="$work/tables"
cp -r "$base" "$tables"
cp "$tables/configs/tables.ini" "$tables/VPRF.INI"
printf '%s\n' tec/T201703161200.dat tec/T201703150000.dat tec/T209901010000.dat \
  tec/T201703170000.dat > "$tables/jobs/epochs.inp"
compare_step tables "$tables" 3

# Maps and soundings over the demo's two epochs, each from the single run of
# the step before.
maps="$work/maps"
cp -r "$base" "$maps"
cp "$maps/configs/maps.ini" "$maps/VPRF.INI"
cp "$work/tables.single/ion/I201703161200.dat" "$work/tables.single/ion/I201703170000.dat" "$maps/ion/"
compare_step maps "$maps" 2
# The same with the root solver, handed through to every shard: its console
# lines of fits that did not converge join the gathered console.
compare_step maps-root "$maps" 2 --solver root
grep -q "not converged" "$work/maps-root.console" ||
  { failed=$((failed + 1)); echo "not ok - maps-root: vprf did not run with the root solver"; }

soundings="$work/soundings"
cp -r "$base" "$soundings"
cp "$soundings/configs/soundings.ini" "$soundings/VPRF.INI"
cp "$work/maps.single/grd/"*.dat "$soundings/grd/"
compare_step soundings "$soundings" 2

# Corner cases, no map work: mode 20 reads and writes ion/I files, so each
# job's output is its own input; the numeric groups use nulls, a slash, a
# repeat and a group over two lines; the job list is named by an absolute
# path; six shards for five jobs leave one shard empty.
edge="$work/edge"
cp -r "$maps" "$edge"
{
  printf '%s\n' '1e-16 2.2 2.5 0.05 0.01 1.5 1.0 -1 0' ',, 19 20 / 0 = auxMode left as is' \
    '-30 50 30 72.5' '17 18 2*41'
  sed -n 4p "$edge/configs/tables.ini"
  echo "$work/edge-jobs.inp"
  sed -n '6,$p' "$edge/configs/tables.ini"
} > "$edge/VPRF.INI"
printf '%s\n' tec/T201703161200.dat tec/T209901010000.dat tec/T201703170000.dat \
  tec/T201703161200.dat tec/T201703150000.dat > "$work/edge-jobs.inp"
compare_step edge "$edge" 6
if ! grep -q "Output file is an input file" "$work/edge.console"; then
  failed=$((failed + 1))
  echo "not ok - edge: no job wrote over its own input, the case is not exercised"
fi

echo "sharding: $passed passed, $failed failed"
((failed == 0))
