#!/usr/bin/env bash
# Builds vprf and runs every test: the release build's unit and end-to-end
# tests, the Python module's tests and example, the demo pipeline with its
# pictures and its run report (in headless Chromium), a GDAL reading of its
# grids, the sharding test, the demo again on one CPU, the demo with the root
# solver (on all CPUs and on one), a short
# run of every fuzz target (libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, from the seeds in tests/fuzz/seeds), then the unit and end-to-end tests again under the same
# sanitizers. Before the fuzz runs, the installation: a prefix install and the
# Debian package, each with the demo run from its commands.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

# The Python module, imported the way README.md shows, with Debian's python3.
python_path=build/release/python
PYTHONPATH=$python_path /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/python || {
  status=$?
  # Status 5: no tests collected, which is no failure.
  [ "$status" -eq 5 ] || exit "$status"
}
for example in examples/*.py; do
  PYTHONPATH=$python_path MPLBACKEND=Agg /usr/bin/python3 "$example" build/example-check
done

demo=build/demo-check
bash tools/run_demo.sh build/release/vprf "$demo"
PYTHONPATH=$python_path bash tests/tools/check_plots.sh "$demo/out"
PYTHONPATH=$python_path /usr/bin/python3 tests/tools/check_report.py "$demo"
PYTHONPATH=$python_path bash tests/tools/check_grids_gdal.sh "$demo"/out/maps/G*.dat "$demo"/out/direct/G*.dat
PYTHONPATH=$python_path /usr/bin/python3 -m unittest discover -s tests/tools -p 'test_*.py'
bash tests/tools/test_sharding.sh build/release/vprf
bash tests/tools/test_workers.sh build/release/vprf "$demo"
bash tests/tools/test_root_solver.sh build/release/vprf
bash tests/tools/test_install.sh build/release "$demo"

# A short run of every fuzz target, 20 s each, one per CPU at a time
# (VPRF_FUZZ_SECONDS=0 skips it).
fuzz_seconds=${VPRF_FUZZ_SECONDS:-20}
if [ "$fuzz_seconds" -gt 0 ]; then
  bash tests/fuzz/build.sh ci "$fuzz_seconds"
fi

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
