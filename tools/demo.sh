#!/usr/bin/env bash
# Builds vprf and runs the bundled demo in a fresh copy of demo/ (demo-run/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target vprf vprf-prep
exec bash tools/run_demo.sh build/release/vprf demo-run
