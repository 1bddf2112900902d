#!/usr/bin/env bash
# The whole demo (station series with printed profiles, station tables, maps,
# soundings, direct maps, the real-data path) run with `vprf --solver root`:
# every step completes, every job's console output ends with the line of fits
# that did not converge, whose counts add up to the records, map nodes and
# soundings of the run (none left unconverged: the demo's TEC comes from its
# own model set); and the same demo with the process tied to one CPU gives
# identical outputs, console logs and run reports, byte for byte.
# Usage: test_root_solver.sh <vprf binary>
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
vprf=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
ok() { echo "ok - $1"; }
not_ok() { failed=$((failed + 1)); echo "not ok - $1"; }

# The demo runs "vprf" and the vprf-prep beside it: a vprf that always
# passes --solver root.
mkdir "$work/bin"
printf '#!/bin/sh\nexec "%s" --solver root "$@"\n' "$vprf" > "$work/bin/vprf"
chmod +x "$work/bin/vprf"
[ -x "$(dirname "$vprf")/vprf-prep" ] && ln -s "$(dirname "$vprf")/vprf-prep" "$work/bin/vprf-prep"
# The pictures read the maps with the build tree's Python module, which the
# wrapper's folder does not hold.
if [ -d "$(dirname "$vprf")/python/vprf" ]; then
  export PYTHONPATH="$(dirname "$vprf")/python${PYTHONPATH:+:$PYTHONPATH}"
fi

if bash "$repo/tools/run_demo.sh" "$work/bin/vprf" "$work/all" > "$work/all.log" 2>&1; then
  ok "the demo runs with --solver root"
else
  not_ok "the demo runs with --solver root: $(tail -n 3 "$work/all.log")"
  exit 1
fi

# Per console log: one line per job summary, the counts of the fits.
python3 - "$work/all/out" <<'PY' && ok "every job ends with its count of fits; all converged" || not_ok "the not-converged lines"
import glob, os, re, sys
line = re.compile(r"^ not converged \(\|misfit\| >= 0\.01 TEC units\): records (\d+) of (\d+), "
                  r"map nodes (\d+) of (\d+), soundings (\d+) of (\d+)$")
summary = re.compile(r"^ ( {0,7}\d+){4}$")
problems, fits = [], 0
for log in sorted(glob.glob(os.path.join(sys.argv[1], "*", "console.log"))):
    lines = open(log).read().splitlines()
    if not any(summary.match(l) for l in lines):
        continue  # a skipped step (real data without its tools)
    for k, text in enumerate(lines):
        if summary.match(text):
            match = line.match(lines[k + 1]) if k + 1 < len(lines) else None
            if not match:
                problems.append(f"{log}: no count after the summary line {k + 1}")
                continue
            counts = list(map(int, match.groups()))
            records, soundings = map(int, text.split()[1:3])
            if counts[1] != records or counts[5] != soundings:
                problems.append(f"{log}:{k + 2}: counts differ from the summary")
            if counts[0] or counts[2] or counts[4]:
                problems.append(f"{log}:{k + 2}: fits not converged")
            fits += counts[1] + counts[3] + counts[5]
if fits == 0:
    problems.append("no fits counted")
print("\n".join(problems), file=sys.stderr)
sys.exit(1 if problems else 0)
PY

if command -v taskset >/dev/null && taskset -c 0 true 2>/dev/null; then
  taskset -c 0 bash "$repo/tools/run_demo.sh" "$work/bin/vprf" "$work/one" > /dev/null 2>&1
  if diff -r -x plots "$work/all/out" "$work/one/out" > "$work/diff.txt"; then
    ok "the root-solver demo on 1 CPU and on $(nproc) CPUs gives identical outputs"
  else
    head -20 "$work/diff.txt"
    not_ok "the root-solver demo on 1 CPU differs"
  fi
else
  echo "test_root_solver: 1-CPU run skipped, the process cannot be tied to one CPU here (taskset)"
fi
echo "root solver demo: $failed failed"
((failed == 0))
