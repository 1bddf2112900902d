#!/usr/bin/env bash
# Runs tools/plot_vprf.py on the outputs of a demo run (tools/run_demo.sh)
# and checks the pictures: each PNG exists, is a PNG of the fixed pixel size
# of its kind and is not a blank canvas. Also checks the profile listing
# fixture, the splitting of a grid stack, and that faulty requests fail with
# a message instead of a picture.
# Skips (exit 0) when no Python with matplotlib is found (Debian:
# apt-get install python3-matplotlib).
# Usage: check_plots.sh <demo out dir>
set -uo pipefail
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 <demo out dir>" >&2
  exit 2
fi
out=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
script="$here/../../tools/plot_vprf.py"

python=""
for candidate in /usr/bin/python3 python3; do
  if command -v "$candidate" >/dev/null 2>&1 \
      && "$candidate" -c 'import matplotlib' >/dev/null 2>&1; then
    python=$candidate
    break
  fi
done
if [ -z "$python" ]; then
  echo "check_plots: no Python with matplotlib, skipped (apt-get install python3-matplotlib)"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; }

# Checks one picture: PNG signature, width and height from the IHDR chunk,
# and more than a few colours (a failed drawing leaves a blank canvas).
png_fault() {
  "$python" - "$1" "$2" "$3" <<'EOF'
import struct
import sys

import matplotlib.pyplot as plt
import numpy as np

path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
try:
    with open(path, "rb") as stream:
        head = stream.read(24)
except OSError as error:
    sys.exit(f"not written: {error.strerror}")
if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
    sys.exit("not a PNG file")
size = struct.unpack(">II", head[16:24])
if size != (width, height):
    sys.exit(f"{size[0]}x{size[1]} pixels, expected {width}x{height}")
pixels = (plt.imread(path) * 255).round().astype(np.uint8)
colours = len(np.unique(pixels.reshape(-1, pixels.shape[-1]).copy().view(
    np.dtype((np.void, pixels.shape[-1])))))
if colours < 50:
    sys.exit(f"only {colours} colours: a blank picture")
EOF
}

# picture <name> <width> <height> <plot_vprf arguments>...
picture() {
  local name=$1 width=$2 height=$3
  shift 3
  local png="$work/$name.png" log="$work/$name.log" fault
  if ! "$python" "$script" "$@" "$png" > "$log" 2>&1; then
    fail "$name: plot_vprf.py $1 failed: $(tail -n 1 "$log")"
  elif ! fault=$(png_fault "$png" "$width" "$height" 2>&1); then
    fail "$name: $fault"
  else
    pass "$name ($width x $height)"
  fi
}

# refused <name> <expected message> <plot_vprf arguments>...
refused() {
  local name=$1 message=$2
  shift 2
  local png="$work/$name.png" log="$work/$name.log"
  if "$python" "$script" "$@" "$png" > "$log" 2>&1; then
    fail "$name: accepted, expected a refusal"
  elif ! grep -q -- "$message" "$log"; then
    fail "$name: message '$(tail -n 1 "$log")', expected '$message'"
  elif [ -e "$png" ]; then
    fail "$name: refused but left a picture"
  else
    pass "$name refused"
  fi
}

shopt -s nullglob
grids=("$out"/maps/G*.dat)
series=("$out"/series/*.dat)
soundings=("$out"/soundings/D*.dat)
if [ ${#grids[@]} -eq 0 ] || [ ${#series[@]} -eq 0 ] || [ ${#soundings[@]} -eq 0 ]; then
  fail "demo outputs: expected maps/G*.dat, series/*.dat and soundings/D*.dat in $out"
else
  for grid in "${grids[@]}"; do
    epoch=$(basename "$grid" .dat); epoch=${epoch#G}
    picture "maps_$epoch" 1600 900 grids "$grid" \
      --stations "$out/tables/I$epoch.dat"
  done
  picture maps_without_stations 1600 900 grids "${grids[0]}"
  picture profile 1300 700 profile "${series[0]}"
  picture profile_records_2_and_100 1300 700 profile "${series[0]}" \
    --record 2 --record 100
  for sounding in "${soundings[@]}"; do
    epoch=$(basename "$sounding" .dat); epoch=${epoch#D}
    picture "soundings_$epoch" 1600 600 soundings "$sounding"
  done

  refused soundings_listing_missing "no profile listing" \
    soundings "${soundings[0]}" --listing
  if [ -f "$out/field/cube.nc" ] && "$python" -c 'import netCDF4' >/dev/null 2>&1; then
    picture field 1600 600 field "$out/field/cube.nc" "$out/field/stec.csv"
    picture field_at_0_east 1600 600 field "$out/field/cube.nc" "$out/field/stec.csv" --longitude 0
    refused field_without_table "not a vprf-stec table" field "$out/field/cube.nc" "${soundings[0]}"
  fi
  refused profile_record_beyond_end "does not exist" \
    profile "${series[0]}" --record 100000
  refused grids_of_a_sounding_file "node counts outside 2..101" grids "${soundings[0]}"

  # Six single-grid files that put together give the stack back.
  if ! "$python" "$script" split "${grids[0]}" "$work/split" > "$work/split.log" 2>&1; then
    fail "split: $(tail -n 1 "$work/split.log")"
  elif ! cat "$work"/split_{foF2,hmF2,Hs,tH,Hp,TEC}.grd | cmp -s - "${grids[0]}"; then
    fail "split: the six files do not put the stack back together"
  else
    pass "split into six layer files"
  fi
fi
picture soundings_with_listing 1600 600 soundings \
  "$here/fixtures/soundings_listing.dat" --listing --record 2

echo "plot checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
