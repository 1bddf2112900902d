#!/usr/bin/env bash
# The fits of a run are shared among the CPUs the process may use; the
# results must not depend on how many. Runs the whole demo (station series
# with printed profiles, station tables, maps, soundings, direct maps) with
# the process tied to one CPU and compares every output file, console log
# and run report, byte for byte, with a demo run on all CPUs.
# Usage: test_workers.sh <vprf binary> <demo run directory made on all CPUs>
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
vprf=$(realpath "$1")
reference=$2
[ -d "$reference/out" ] || { echo "test_workers: no demo run at $reference" >&2; exit 2; }
if ! command -v taskset >/dev/null || ! taskset -c 0 true 2>/dev/null; then
  echo "test_workers: skipped, the process cannot be tied to one CPU here (taskset)"
  exit 0
fi
cpus=$(nproc)
[ "$cpus" -gt 1 ] || echo "test_workers: this machine has one CPU; both runs use one worker"

single=$(mktemp -d)
trap 'rm -rf "$single"' EXIT
taskset -c 0 bash "$repo/tools/run_demo.sh" "$vprf" "$single/run" >/dev/null
if diff -r -x plots "$reference/out" "$single/run/out" >"$single/diff.txt"; then
  echo "ok - the demo on 1 CPU and on $cpus CPUs gives identical outputs"
else
  head -40 "$single/diff.txt"
  echo "not ok - the demo on 1 CPU differs from the demo on $cpus CPUs"
  exit 1
fi
