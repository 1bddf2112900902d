#!/usr/bin/env bash
# The whole demo (station series with printed profiles, station tables, maps,
# soundings, direct maps, the real-data path) run with `vprf --solver root`:
# every step completes, every job's console output ends with the line of fits
# that did not converge, whose counts add up to the records, map nodes and
# soundings of the run: the records counted are those whose output line
# shows a misfit of 0.01 or more or tH, Hp outside the profile, the map nodes
# those the fit diagnostics beside the grid stacks mark (after the maps'
# clamps); and the same demo with the process tied to one CPU gives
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

# Per console log: one line per job summary, the counts of the fits; the map
# nodes counted as not converged are exactly those the fit diagnostics beside
# the grid stacks mark so.
python3 - "$work/all/out" <<'PY' && ok "every job ends with its count of fits; records and map nodes as their outputs and diagnostics say" || not_ok "the not-converged lines"
import glob, os, re, sys
line = re.compile(r"^ not converged \(\|misfit\| >= 0\.01 TEC units after the clamps, or tH, Hp outside "
                  r"the profile\): records (\d+) of (\d+), map nodes (\d+) of (\d+), soundings (\d+) of (\d+)$")
summary = re.compile(r"^ ( {0,7}\d+){4}$")

def number(field):
    """A field's value; asterisks (too wide for the field) read as infinite."""
    try:
        return float(field)
    except ValueError:
        return float("inf")

def unconverged_records(folder):
    """Record lines (35 comma-separated fields) of the step's outputs that
    did not converge: misfit (field 17) of 0.01 or more, or tH (field 12)
    outside 85-20000 km, or Hp (field 13) above 20000 km; None without any
    record line."""
    lines, count = 0, 0
    for name in glob.glob(os.path.join(folder, "*.dat")):
        for line in open(name):
            fields = line.split(",")
            if len(fields) != 35:
                continue
            lines += 1
            tH, Hp, misfit = (number(fields[k]) for k in (11, 12, 16))
            count += misfit >= 0.01 or not 85.0 <= tH <= 20000.0 or Hp > 20000.0
    return count if lines else None

def unconverged_nodes(folder):
    """Nodes whose converged grid (the second of a .fit.dat) holds 0."""
    count = 0
    for name in glob.glob(os.path.join(folder, "*.fit.dat")) + \
            glob.glob(os.path.join(folder, "work", "grd", "*.fit.dat")):
        tokens = open(name).read().split()
        k, grids = 0, []
        while k < len(tokens):
            nx, ny = int(tokens[k + 1]), int(tokens[k + 2])
            k += 9
            grids.append([float(v) for v in tokens[k:k + nx * ny]])
            k += nx * ny
        if len(grids) != 3:
            raise SystemExit(f"{name}: {len(grids)} grids, not 3")
        count += sum(1 for v in grids[1] if v == 0.0)
    return count

problems, fits = [], 0
for log in sorted(glob.glob(os.path.join(sys.argv[1], "*", "console.log"))):
    lines = open(log).read().splitlines()
    if not any(summary.match(l) for l in lines):
        continue  # a skipped step (real data without its tools)
    nodes = records_counted = 0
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
            records_counted += counts[0]
            nodes += counts[2]
            fits += counts[1] + counts[3] + counts[5]
    marked = unconverged_nodes(os.path.dirname(log))
    if marked != nodes:
        problems.append(f"{log}: {nodes} map nodes counted, {marked} marked in the diagnostics")
    written = unconverged_records(os.path.dirname(log))
    if written is not None and written != records_counted:
        problems.append(f"{log}: {records_counted} records counted, {written} written unconverged")
    print(f"{os.path.basename(os.path.dirname(log))}: {records_counted} records and {nodes} map nodes "
          f"not converged")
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
