#!/usr/bin/env bash
# Measures the fit, the default map job and a station series once each with
# Google Benchmark, and prints how much faster the program is than the same
# work evaluated straight from the formulas, one fit after another, the share
# of the fits' trials that needed the exact path, and its peak memory on a
# default map job. Build first (the release preset builds
# the benchmarks): cmake --preset release && cmake --build --preset release
# Usage: bench_ratios.sh [build dir]   (default: build/release)
# Run it on an otherwise idle machine; the map benchmarks take a few minutes.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$repo/build/release}")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for program in fit_benchmark series_benchmark map_benchmark; do
  [ -x "$build/bench/$program" ] || { echo "bench_ratios: no $build/bench/$program" >&2; exit 2; }
done
"$build/bench/fit_benchmark" --benchmark_filter='Fit' --benchmark_out="$out/fit.json" \
  --benchmark_out_format=json >/dev/null 2>"$out/fit.log"
"$build/bench/series_benchmark" --benchmark_out="$out/series.json" --benchmark_out_format=json \
  >/dev/null 2>"$out/series.log"
# The map benchmark's peak resident memory, in KiB, from its parent's view.
python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' \
  "$build/bench/map_benchmark" --benchmark_out="$out/map.json" --benchmark_out_format=json \
  >"$out/map_rss.txt" 2>"$out/map.log"

python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]

def times(name):
    with open(os.path.join(out, name)) as f:
        data = json.load(f)
    result = {}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"bench_ratios: {b['name']}: {b.get('error_message')}")
        name = b["name"].replace("/iterations:1", "").replace("/real_time", "")
        result[name] = b
    return data["context"], result

context, fit = times("fit.json")
_, series = times("series.json")
_, maps = times("map.json")
print(f"{context.get('num_cpus')} CPUs, {context.get('mhz_per_cpu')} MHz; times are wall-clock")

def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale

def exact_share(b):
    # Share of the trials that took the exact path (undecided comparisons,
    # each fit's final best trial), when the benchmark counts them.
    if "exact_share" not in b:
        return ""
    return f", {b['trials']:.0f} trials, {100 * b['exact_share']:.2f} % exact"

print("\nOne fit (1 worker)")
for case in ("FullSearch", "Typical"):
    program, reference = fit[f"BM_FitTopside{case}"], fit[f"BM_ReferenceFit{case}"]
    print(f"  {case:<11} {ms(program):9.3f} ms, formulas {ms(reference):9.3f} ms: "
          f"{ms(reference) / ms(program):5.2f}x{exact_share(program)}")

print("\nDefault map job (81 x 86 nodes)")
reference = ms(maps["BM_ReferenceMapJob"])
print(f"  formulas, one node after another  {reference / 1e3:8.2f} s")
for name, b in sorted(maps.items()):
    if name.startswith("BM_DefaultMapJob/workers:"):
        workers = name.split(":")[1]
        print(f"  program, {workers} worker(s)              {ms(b) / 1e3:8.2f} s: "
              f"{reference / ms(b):5.2f}x{exact_share(b)}")
with open(os.path.join(out, "map_rss.txt")) as f:
    print(f"  peak memory of the benchmark process: {int(f.read().split()[-1]) / 1024:.1f} MiB")

print("\nStation series (demo records x 10, mode 0)")
reference = series["BM_ReferenceStationSeries"]["records"]
print(f"  formulas, one record after another {reference:8.0f} records/s")
for name, b in sorted(series.items()):
    if name.startswith("BM_StationSeries/workers:"):
        workers = name.split(":")[1]
        print(f"  program, {workers} worker(s)               {b['records']:8.0f} records/s: "
              f"{b['records'] / reference:5.2f}x{exact_share(b)}")
PY
