#!/usr/bin/env bash
# Runs the demo pipeline (tools/vprf_demo.sh, installed as vprf-demo) with a
# built vprf in a fresh copy of demo/: the run directory is emptied first.
# Usage: run_demo.sh <vprf binary> <run directory>
set -euo pipefail
binary=$(realpath "$1")
run_dir=$2
rm -rf "$run_dir"
VPRF_PROGRAM=$binary exec bash "$(dirname "$0")/vprf_demo.sh" "$run_dir"
