#!/usr/bin/env bash
# Builds the libFuzzer targets (one per fuzz_*.cpp here) with clang into
# build/fuzz, and runs them from the seed corpora kept in tests/fuzz/seeds.
#   tests/fuzz/build.sh                    build
#   tests/fuzz/build.sh run NAME SECONDS [RUNS]
#       fuzz one target for that long (or that many executions) in one
#       process, growing build/fuzz/corpus/NAME from the seeds; a crash
#       input goes to build/fuzz/crashes
#   tests/fuzz/build.sh ci SECONDS         build, then run every target for
#       that long from its seeds alone, one per CPU at a time; fails when
#       any of them finds something
# Needs clang (VPRF_FUZZ_CXX, default clang++) and its fuzzer runtime
# (Debian: clang, libclang-rt-14-dev).
# The seeds are written by make_seeds.py.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${VPRF_FUZZ_BUILD:-$source_dir/build/fuzz}
seed_dir=$source_dir/tests/fuzz/seeds

build() {
  CXX=${VPRF_FUZZ_CXX:-clang++} cmake -S "$source_dir/tests/fuzz" -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$build_dir" -j2
}

# fuzz NAME SECONDS RUNS CORPUS...: the first corpus folder receives new inputs.
fuzz() {
  local name=$1 seconds=$2 runs=$3
  shift 3
  mkdir -p "$build_dir/crashes"
  # Inputs past 16 KiB reach nothing a smaller one cannot, and cost time.
  "$build_dir/$name" -max_total_time="$seconds" -runs="$runs" -timeout=20 -rss_limit_mb=2048 \
    -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$build_dir/crashes/$name-" "$@"
}

case "${1:-}" in
  run)
    name=$2
    mkdir -p "$build_dir/corpus/$name"
    fuzz "$name" "$3" "${4:--1}" "$build_dir/corpus/$name" "$seed_dir/$name"
    ;;
  ci)
    build
    # As many targets at once as there are CPUs, each for the whole time.
    parallel=$(nproc 2>/dev/null || echo 2)
    names=()
    for source in "$source_dir"/tests/fuzz/fuzz_*.cpp; do
      names+=("$(basename "$source" .cpp)")
    done
    running=0
    for name in "${names[@]}"; do
      if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
      fi
      echo "fuzz: $name for $2 s"
      (
        # A scratch corpus per run: the repository's seeds are only read.
        corpus=$(mktemp -d)
        status=0
        fuzz "$name" "$2" -1 "$corpus" "$seed_dir/$name" >"$build_dir/$name.log" 2>&1 || status=$?
        rm -rf "$corpus"
        echo "$status" >"$build_dir/$name.status"
      ) &
      running=$((running + 1))
    done
    wait
    failed=0
    for name in "${names[@]}"; do
      echo "fuzz: $name"
      grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$build_dir/$name.log" || true
      status=$(cat "$build_dir/$name.status")
      if [ "$status" -ne 0 ]; then
        tail -n 60 "$build_dir/$name.log"
        echo "fuzz: $name failed (exit status $status)"
        failed=1
      fi
    done
    exit "$failed"
    ;;
  *)
    build
    ;;
esac
