#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and lays out their
# seed corpora (from demo/ and from the layouts and values the tests use).
#   tests/fuzz/build.sh                    build and seed
#   tests/fuzz/build.sh run NAME SECONDS   fuzz one target (fuzz_format,
#       fuzz_field_edit, fuzz_list_input, fuzz_model_data, fuzz_batch_input,
#       fuzz_batch_profiler)
#       for that long in one process, growing build/fuzz/corpus/NAME from the seeds
# Needs clang and its fuzzer runtime (Debian: clang, libclang-rt-14-dev).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${VPRF_FUZZ_BUILD:-$source_dir/build/fuzz}

if [ "${1:-}" = run ]; then
  name=$2
  seconds=$3
  mkdir -p "$build_dir/corpus/$name" "$build_dir/crashes"
  # Inputs past 16 KiB reach nothing a smaller one cannot, and cost time.
  exec "$build_dir/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$build_dir/crashes/$name-" \
    "$build_dir/corpus/$name" "$build_dir/seeds/$name"
fi

CXX=${CXX:-clang++} cmake -S "$source_dir/tests/fuzz" -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build_dir" -j2
python3 "$source_dir/tests/fuzz/make_seeds.py" "$source_dir" "$build_dir/seeds"
