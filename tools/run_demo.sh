#!/usr/bin/env bash
# Runs the demo pipeline with a built vprf in a fresh copy of demo/:
#   series     mode 100  station series -> output lines + printed profiles
#   tables     mode 1    station series -> station tables (ion/)
#   maps       mode 22   station tables -> six grid files per epoch (grd/)
#   soundings  mode 33   grid files -> sounding comparison (dat/)
#   direct     mode 2    station series straight to maps
#   real-data  the demo's TEC maps and station records written as IONEX and
#              GIRO files (tools/write_real_formats.py), turned into a working
#              directory by vprf-prep (beside the vprf binary), run in mode 2
# then draws pictures of the results into out/plots/ when a Python with
# matplotlib is at hand (tools/plot_vprf.py).
# Usage: run_demo.sh <vprf binary> <run directory>
set -euo pipefail
binary=$(realpath "$1")
run_dir=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)

rm -rf "$run_dir"
mkdir -p "$run_dir"
cp -r "$source_dir"/demo/. "$run_dir"/
cd "$run_dir"
mkdir -p ion grd dat out/series out/tables out/maps out/soundings out/direct

# Runs one step in the given working directory with the step's configuration;
# keeps its console log and run report in out/<step>/.
step() {
  local work=$1 name=$2
  (cd "$work" && cp "configs/$name.ini" VPRF.INI && "$binary") > "out/$name/console.log"
  cp "$work/VPRF.OUT" "out/$name/VPRF.OUT"
}

# The direct maps need nothing from the other steps: they run side by side
# with them (one core each), in a working directory of their own.
mkdir -p direct-work
cp -r "$source_dir"/demo/. direct-work/
mkdir -p direct-work/grd
# The path from real-world formats: IONEX maps and GIRO exports -> vprf-prep
# -> a working directory that vprf runs as it is. Relative names keep the
# logs the same wherever the demo runs.
prep=$(dirname "$binary")/vprf-prep
python=""
for candidate in /usr/bin/python3 python3; do
  if command -v "$candidate" >/dev/null 2>&1; then python=$candidate; break; fi
done
real_data() {
  if [ ! -x "$prep" ] || [ -z "$python" ]; then
    echo "real-data step skipped: needs $prep and python3" > out/real-data/console.log
    return 0
  fi
  "$python" "$source_dir/tools/write_real_formats.py" . out/real-data/formats
  local epochs args=()
  mapfile -t epochs < <(sed -n 's|^tec/T\([0-9]\{12\}\)\.dat.*|\1|p' jobs/epochs.inp | sort)
  iso() { echo "${1:0:4}-${1:4:2}-${1:6:2}T${1:8:2}:${1:10:2}"; }
  for file in out/real-data/formats/ionex/*; do args+=(--ionex "$file"); done
  for file in out/real-data/formats/giro/*; do args+=(--giro "$file"); done
  # The epochs, box and fine grid of the direct maps.
  local first last every box nodes
  first=$(iso "${epochs[0]}")
  last=$(iso "${epochs[-1]}")
  every=720
  if [ "${#epochs[@]}" -gt 1 ]; then
    every=$(( ($(date -u -d "$(iso "${epochs[1]}")" +%s) - $(date -u -d "$first" +%s)) / 60 ))
  fi
  read -r -a box < <(sed -n 2p configs/direct.ini)
  read -r -a nodes < <(sed -n 3p configs/direct.ini)
  # The demo's maps are hours apart, too far to turn regional maps with the
  # Earth: TEC between them is weighted in time only.
  "$prep" "${args[@]}" --out out/real-data/work --models . --from "$first" --to "$last" \
    --every "$every" --box "${box[@]:0:4}" --nodes "${nodes[@]:2:2}" --time-interpolation linear \
    > out/real-data/prep.log 2>&1
  (cd out/real-data/work && "$binary") > out/real-data/console.log
}
mkdir -p out/real-data
(step direct-work direct && mv direct-work/grd/*.dat out/direct/ && real_data) &
direct_lane=$!

step . series
mv ion/*.dat out/series/
step . tables
cp ion/*.dat out/tables/
step . maps
cp grd/*.dat out/maps/
step . soundings
mv dat/*.dat out/soundings/
wait "$direct_lane"
rm -rf direct-work

jobs_run=0
records=0
soundings=0
for report in out/*/VPRF.OUT; do
  while read -r job profiled compared count; do
    jobs_run=$((jobs_run + 1))
    records=$((records + profiled))
    soundings=$((soundings + compared))
  done < "$report"
done

# Pictures: the six maps of each epoch with its stations, the first printed
# profiles of the series, and each epoch's soundings against the model.
plotter=""
for candidate in /usr/bin/python3 python3; do
  if command -v "$candidate" >/dev/null 2>&1 \
      && "$candidate" -c 'import matplotlib' >/dev/null 2>&1; then
    plotter=$candidate
    break
  fi
done
plots=0
if [ -n "$plotter" ]; then
  mkdir -p out/plots
  shopt -s nullglob
  plot() { "$plotter" "$source_dir/tools/plot_vprf.py" "$@"; }
  # Two lanes side by side, one per core: one draws the maps, the other the
  # profiles and the soundings.
  draw_maps() {
    local grid epoch stations
    for grid in out/maps/G*.dat; do
      epoch=$(basename "$grid" .dat); epoch=${epoch#G}
      stations=()
      if [ -f "out/tables/I$epoch.dat" ]; then
        stations=(--stations "out/tables/I$epoch.dat")
      fi
      plot grids "$grid" "out/plots/maps_$epoch.png" "${stations[@]}"
    done
  }
  draw_profiles_and_soundings() {
    local series sounding epoch
    for series in out/series/*.dat; do
      plot profile "$series" out/plots/profile.png
      break
    done
    for sounding in out/soundings/D*.dat; do
      epoch=$(basename "$sounding" .dat); epoch=${epoch#D}
      plot soundings "$sounding" "out/plots/soundings_$epoch.png"
    done
  }
  draw_maps &
  maps_lane=$!
  draw_profiles_and_soundings
  wait "$maps_lane"
  plots=$(find out/plots -name '*.png' | wc -l)
fi

maps=$(( $(cat out/maps/*.dat out/direct/*.dat | grep -c '^DSAA') ))
echo "vprf demo: $jobs_run jobs run, $records records profiled, $maps maps written, $soundings soundings compared"
echo "  outputs in $(pwd)/out:"
echo "    series/     output lines, each followed by its printed profile (mode 100)"
echo "    tables/     station tables (mode 1)"
echo "    maps/       six grid files per epoch: foF2 hmF2 Hs tH Hp TEC (mode 22)"
echo "    soundings/  soundings compared with the maps (mode 33)"
echo "    direct/     maps straight from the station series (mode 2)"
if [ -d out/real-data/work/grd ]; then
  echo "    real-data/  the same data as IONEX and GIRO files (formats/), made ready by vprf-prep"
  echo "                (prep.log) into work/, whose maps are in work/grd/ (see docs/real-data.md)"
fi
if [ -n "$plotter" ]; then
  echo "    plots/      $plots pictures: maps_<epoch>.png, profile.png, soundings_<epoch>.png"
else
  echo "  no pictures: no Python with matplotlib; install it with: apt-get install python3-matplotlib"
fi
echo "  each step's console log and run report: out/<step>/console.log, out/<step>/VPRF.OUT"
