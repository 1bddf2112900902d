#!/usr/bin/env bash
# Builds vprf (and its Python module, when pybind11 is at hand) and runs the
# bundled demo in a fresh copy of demo/ (demo-run/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
targets=(vprf vprf-prep)
if cmake --build --preset release --target help | grep -q vprf_python; then
  targets+=(vprf_python)
fi
cmake --build --preset release -j "$jobs" --target "${targets[@]}"
exec bash tools/run_demo.sh build/release/vprf demo-run
