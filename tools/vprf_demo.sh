#!/usr/bin/env bash
# vprf-demo: copies the bundled demo (synthetic model set, three days of
# station series, TEC maps and soundings, one configuration per step) into a
# new or empty working directory and runs the chain of modes a user runs:
#   series     mode 100  station series -> output lines + printed profiles
#   tables     mode 1    station series -> station tables (ion/)
#   maps       mode 22   station tables -> six grid files per epoch (grd/)
#   soundings  mode 33   grid files -> sounding comparison (dat/)
#   direct     mode 2    station series straight to maps
#   field      the maps as an electron-density field: slant TEC of three
#              receivers at demo stations to SYNTHETIC satellites (sp3/, not
#              real orbits) by vprf-stec, a density cube by vprf-cube
#   real-data  the demo's TEC maps and station records written as IONEX and
#              GIRO files (tools/write_real_formats.py, in a checkout only),
#              turned into a working directory by vprf-prep (beside vprf),
#              run in mode 2; then SYNTHETIC occultation profiles (ionPrf
#              files) and radar-like points (CSV) by
#              tools/make_synthetic_occultations.py, made into sounding
#              files by vprf-prep --soundings and compared with the maps in
#              mode 3, the statistics by height band printed at the end
# then draws pictures of the results into out/plots/ when a Python with
# matplotlib is at hand (the plotting tool, vprf-plot), and writes the run
# report, a web page of all steps, into report/ (vprf-report) when the vprf
# Python module is at hand.
#
# Installed as <prefix>/bin/vprf-demo it runs the vprf beside it on the
# demo inputs in <prefix>/share/vprf/demo and the model set in
# <prefix>/share/vprf/models. In a checkout (tools/vprf_demo.sh) it takes
# both from demo/ and the program from VPRF_PROGRAM (tools/run_demo.sh).
set -euo pipefail

# Both written when the build installs this command: the release, and the
# way from the command's directory to the installed data (share/vprf).
VERSION=""
DATA_FROM_BIN=""

here=$(cd "$(dirname "$(realpath "$0")")" && pwd)
if [ -n "$DATA_FROM_BIN" ]; then
  name=vprf-demo
  version=$VERSION
  demo_data=$here/$DATA_FROM_BIN/demo
  model_data=$here/$DATA_FROM_BIN/models
  program=${VPRF_PROGRAM:-$here/vprf}
  plot_tool=$here/vprf-plot
  report_tool=$here/vprf-report
  format_writer=""
  observation_writer=""
else
  name=vprf_demo.sh
  version=$(sed -n 's/^project(vprf VERSION \([^ )]*\).*/\1/p' "$here/../CMakeLists.txt")
  demo_data=$here/../demo
  model_data=$demo_data
  program=${VPRF_PROGRAM:-}
  plot_tool=$here/plot_vprf.py
  report_tool=$here/vprf_report.py
  format_writer=$here/write_real_formats.py
  observation_writer=$here/make_synthetic_occultations.py
fi

usage() {
  cat <<USAGE
usage: $name [DIRECTORY]
       $name --version | --help

Copies the bundled vprf demo into DIRECTORY (default: the current directory),
which must be new or empty, runs its five steps there with vprf and draws
pictures of the results when matplotlib is installed. The outputs end up in
DIRECTORY/out; the summary at the end says what is where.

Environment: VPRF_PROGRAM, the vprf program to run (default: the one
installed beside this command).
USAGE
}

run_dir=.
case $# in
  0) ;;
  1)
    case $1 in
      --version) echo "$name $version"; exit 0 ;;
      --help) usage; exit 0 ;;
      -*) echo "$name: unexpected argument '$1'" >&2; usage >&2; exit 2 ;;
      *) run_dir=$1 ;;
    esac
    ;;
  *) echo "$name: unexpected argument '$2'" >&2; usage >&2; exit 2 ;;
esac

if [ -z "$program" ] || [ ! -x "$program" ]; then
  echo "$name: no vprf program${program:+ at $program}; set VPRF_PROGRAM" >&2
  exit 2
fi
if [ ! -d "$demo_data/configs" ] || [ ! -f "$model_data/VPRF.SFK" ]; then
  echo "$name: no demo data in $demo_data or no model set in $model_data" >&2
  exit 2
fi
# The demo never writes over a user's files: the directory must be new or empty.
if [ -e "$run_dir" ] && { [ ! -d "$run_dir" ] || [ -n "$(ls -A "$run_dir")" ]; }; then
  echo "$name: $run_dir is not a new or empty directory" >&2
  exit 2
fi
program=$(realpath "$program")
demo_data=$(realpath "$demo_data")
model_data=$(realpath "$model_data")
plot_tool=$(realpath "$plot_tool")
report_tool=$(realpath "$report_tool")

# A working directory of the demo: its inputs, configurations and job lists,
# and the six model data files.
copy_demo() {
  cp -r "$demo_data"/. "$1"/
  cp "$model_data"/VPRF.SFK "$model_data"/VPRF.CF[3-6] "$model_data"/VPRF.LAT "$1"/
}

mkdir -p "$run_dir"
cd "$run_dir"
copy_demo .
mkdir -p ion grd dat out/series out/tables out/maps out/soundings out/direct out/field

# Runs one step in the given working directory with the step's configuration;
# keeps its console log and run report in out/<step>/.
step() {
  local work=$1 step_name=$2
  (cd "$work" && cp "configs/$step_name.ini" VPRF.INI && "$program") > "out/$step_name/console.log"
  cp "$work/VPRF.OUT" "out/$step_name/VPRF.OUT"
}

# The direct maps need nothing from the other steps: they run side by side
# with them (one core each), in a working directory of their own.
mkdir -p direct-work
copy_demo direct-work
mkdir -p direct-work/grd
# The path from real-world formats: IONEX maps and GIRO exports -> vprf-prep
# -> a working directory that vprf runs as it is. Relative names keep the
# logs the same wherever the demo runs.
prep=$(dirname "$program")/vprf-prep
python=""
for candidate in /usr/bin/python3 python3; do
  if command -v "$candidate" >/dev/null 2>&1; then python=$candidate; break; fi
done
real_data() {
  if [ ! -x "$prep" ] || [ -z "$python" ] || [ ! -f "$format_writer" ]; then
    echo "real-data step skipped: needs vprf-prep, python3 and the checkout's tools/write_real_formats.py" \
      > out/real-data/console.log
    return 0
  fi
  "$python" "$format_writer" . out/real-data/formats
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
  (cd out/real-data/work && "$program") > out/real-data/console.log
  # The same maps against SYNTHETIC observations: vprf-prep picks each
  # epoch's points (within half the epoch step, inside the box), run mode 3
  # makes the maps and compares them.
  "$python" "$observation_writer" out/real-data/observations
  "$prep" "${args[@]}" --out out/real-data/soundings --models . --from "$first" --to "$last" \
    --every "$every" --box "${box[@]:0:4}" --nodes "${nodes[@]:2:2}" --time-interpolation linear \
    --soundings out/real-data/observations/* > out/real-data/soundings-prep.log 2>&1
  (cd out/real-data/soundings && "$program") > out/real-data/soundings-console.log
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

# The field of the maps: slant TEC every 30 minutes from three receivers at
# demo stations to the synthetic satellites above 20 degrees, up to 2000 km
# (higher, most lines of sight leave the maps' box), and the density cube.
stec_command=$(dirname "$program")/vprf-stec
cube_command=$(dirname "$program")/vprf-cube
if [ -x "$stec_command" ] && [ -x "$cube_command" ]; then
  stacks=()
  # Grid stacks only: a run with fit diagnostics writes G....fit.dat beside them.
  for grid in out/maps/G*.dat; do [[ $grid == *.fit.dat ]] || stacks+=(--grid "$grid"); done
  "$stec_command" "${stacks[@]}" --sp3 sp3/synthetic.sp3 --receiver 51.6 -1.3 0.1 --receiver 50.1 4.6 0.1 \
    --receiver 54.6 13.4 0.1 --every 30 --min-elevation 20 --top 2000 --out out/field/stec.csv
  "$cube_command" "${stacks[@]}" --heights 90:1990:20 --out out/field/cube.nc > out/field/console.log
else
  echo "field step skipped: needs vprf-stec and vprf-cube beside vprf" > out/field/console.log
fi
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
# The maps are read by the plotting tool through the vprf Python module: an
# installed vprf-plot finds it under its prefix, a checkout's tool in the
# build tree beside the program.
if [ -z "$DATA_FROM_BIN" ] && [ -d "$(dirname "$program")/python/vprf" ]; then
  export PYTHONPATH="$(dirname "$program")/python${PYTHONPATH:+:$PYTHONPATH}"
fi
# In a checkout, the compiled module itself, not just a folder named vprf:
# a build tree whose module was never built has the folder alone. (An
# installed vprf-plot finds the module installed with it.)
module_missing=""
if [ -n "$plotter" ] && [ -z "$DATA_FROM_BIN" ] \
    && ! "$plotter" -c "import vprf._core" >/dev/null 2>&1; then
  module_missing=1
  plotter=""
fi
plots=0
if [ -n "$plotter" ]; then
  mkdir -p out/plots
  shopt -s nullglob
  plot() { "$plotter" "$plot_tool" "$@"; }
  # Two lanes side by side, one per core: one draws the maps, the other the
  # profiles and the soundings.
  draw_maps() {
    local grid epoch stations
    for grid in out/maps/G*.dat; do
      [[ $grid == *.fit.dat ]] && continue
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
      plot soundings "$sounding" "out/plots/soundings_$epoch.png" > "out/plots/soundings_$epoch.txt"
    done
    if [ -f out/field/cube.nc ] && "$plotter" -c 'import netCDF4' >/dev/null 2>&1; then
      plot field out/field/cube.nc out/field/stec.csv out/plots/field.png
    fi
  }
  draw_maps &
  maps_lane=$!
  draw_profiles_and_soundings
  wait "$maps_lane"
  plots=$(find out/plots -name '*.png' | wc -l)
fi

# The run report: the steps' configurations, jobs, warnings, maps through
# time with the profile at a click, series, soundings and slant TEC as one
# page, report/index.html, that a browser opens from the file system.
report_index=""
report_note="no Python 3 found"
if [ -n "$python" ]; then
  if report_index=$("$python" "$report_tool" . 2>&1); then
    report_note=""
  else
    report_note=$report_index
    report_index=""
  fi
fi

maps=$(( $(find out/maps out/direct -name '*.dat' ! -name '*.fit.dat' -exec cat {} + | grep -c '^DSAA') ))
echo "vprf demo: $jobs_run jobs run, $records records profiled, $maps maps written, $soundings soundings compared"
echo "  outputs in $(pwd)/out:"
echo "    series/     output lines, each followed by its printed profile (mode 100)"
echo "    tables/     station tables (mode 1)"
echo "    maps/       six grid files per epoch: foF2 hmF2 Hs tH Hp TEC (mode 22)"
echo "    soundings/  soundings compared with the maps (mode 33)"
echo "    direct/     maps straight from the station series (mode 2)"
if [ -f out/field/stec.csv ]; then
  echo "    field/      slant TEC to synthetic satellites (stec.csv, vprf-stec) and the density"
  echo "                cube (cube.nc, vprf-cube) of the maps (see docs/field.md)"
fi
if [ -d out/real-data/work/grd ]; then
  echo "    real-data/  the same data as IONEX and GIRO files (formats/), made ready by vprf-prep"
  echo "                (prep.log) into work/, whose maps are in work/grd/ (see docs/real-data.md)"
fi
if [ -d out/real-data/soundings/dat ]; then
  echo "                SYNTHETIC observations (observations/) compared with those maps in"
  echo "                soundings/dat/ (vprf-prep --soundings, mode 3; soundings-prep.log)"
  # The statistics by height band, by the vprf Python module.
  if "$python" -c 'import vprf, pandas' >/dev/null 2>&1; then
    "$python" - out/real-data/soundings/dat > out/real-data/soundings-statistics.txt <<'PY'
import glob, os, sys
import xarray as xr
import vprf
files = [f for f in sorted(glob.glob(sys.argv[1] + "/D*.dat")) if os.path.getsize(f) > 0]
ds = xr.concat([vprf.read_soundings(f) for f in files], "sounding")
print(vprf.sounding_statistics_text(vprf.sounding_statistics(ds)), end="")
PY
    echo "                observed against model (soundings-statistics.txt):"
    sed 's/^/                  /' out/real-data/soundings-statistics.txt
  fi
fi
if [ -n "$plotter" ]; then
  echo "    plots/      $plots pictures: maps_<epoch>.png, profile.png, soundings_<epoch>.png (its table in"
  echo "                soundings_<epoch>.txt), field.png"
elif [ -n "$module_missing" ]; then
  echo "  no pictures: the vprf Python module is not built; build it with: cmake --build --preset release --target vprf_python"
else
  echo "  no pictures: no Python with matplotlib; install it with: apt-get install python3-matplotlib"
fi
echo "  each step's console log and run report: out/<step>/console.log, out/<step>/VPRF.OUT"
if [ -n "$report_index" ]; then
  echo "  run report (open in a browser): $report_index"
else
  echo "  no run report: $report_note"
fi
