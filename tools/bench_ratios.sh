#!/usr/bin/env bash
# Measures the fit, the default map job, a sounding pass and a station series
# once each with Google Benchmark, and prints how much faster the program is
# than the same work evaluated straight from the formulas, one fit after
# another, the share of the fits' trials that needed the exact path, how much
# faster the root solver is than the search, and its peak memory on a default
# map job. Build first (the release preset builds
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

def by_solver(results, prefix, describe, speed):
    """Prints a benchmark with the arguments workers and root: one line per
    run (describe(b) after the time), and for each worker count how much
    faster the root solver is than the search (speed(b): higher is faster)."""
    table = {}
    for name, b in results.items():
        if name.startswith(prefix + "/"):
            args = dict(part.split(":") for part in name.split("/")[1:] if ":" in part)
            solver = "root" if args.get("root") == "1" else "search"
            table.setdefault(int(args["workers"]), {})[solver] = b
    for workers, runs in sorted(table.items()):
        for solver, b in sorted(runs.items(), reverse=True):
            print(f"  program, {solver:<6}, {workers} worker(s) {ms(b) / 1e3:8.2f} s{describe(b)}")
        if len(runs) == 2:
            print(f"  root solver against the search, {workers} worker(s): "
                  f"{speed(runs['root']) / speed(runs['search']):.1f}x faster")

def trials_per(b, count):
    return f", {b['trials'] / count:.1f} trials each" if "trials" in b else ""

def inverse_time(b):
    return 1.0 / ms(b)

print("\nDefault map job (81 x 86 nodes)")
reference = ms(maps["BM_ReferenceMapJob"])
print(f"  formulas, one node after another  {reference / 1e3:8.2f} s")
by_solver(maps, "BM_DefaultMapJob",
          lambda b: f": {reference / ms(b):7.2f}x{exact_share(b)}{trials_per(b, b['nodes'])}",
          inverse_time)
with open(os.path.join(out, "map_rss.txt")) as f:
    print(f"  peak memory of the benchmark process: {int(f.read().split()[-1]) / 1024:.1f} MiB")

print("\nSoundings over the default maps (2000, two fits each)")
by_solver(maps, "BM_Soundings",
          lambda b: f", {b['not_converged']:.0f} not converged{trials_per(b, b['soundings'])}",
          inverse_time)

print("\nStation series (demo records x 10, mode 0)")
reference = series["BM_ReferenceStationSeries"]["records"]
print(f"  formulas, one record after another {reference:8.0f} records/s")
by_solver(series, "BM_StationSeries",
          lambda b: f", {b['records']:8.0f} records/s: {b['records'] / reference:7.2f}x{exact_share(b)}",
          lambda b: b["records"])
PY
