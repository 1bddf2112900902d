#!/usr/bin/env bash
# Builds vprf, its companion commands (and its Python module, when pybind11
# is at hand) and runs the bundled demo in a fresh copy of demo/ (demo-run/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
targets=(vprf vprf-prep vprf-stec vprf-cube)
# The Python module (the pictures read the grids with it) wherever CMake
# found pybind11 and the Python headers, as the build tree's cache records.
python_module=$(sed -n 's/^VPRF_PYTHON_MODULE:INTERNAL=//p' build/release/CMakeCache.txt)
if [ "$python_module" = ON ]; then
  targets+=(vprf_python)
fi
cmake --build --preset release -j "$jobs" --target "${targets[@]}"
exec bash tools/run_demo.sh build/release/vprf demo-run
