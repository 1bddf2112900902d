#!/usr/bin/env bash
# Checks that grid files written by vprf open in GDAL as Surfer ASCII grids
# (driver GSAG) the way their header lines describe them. GDAL reads the
# first grid of a stack; for it this checks
#   - driver GSAG and raster size nx x ny from line 2,
#   - the extent: the x and y ranges of lines 3 and 4 are node centres, so
#     the raster reaches half a node spacing beyond them,
#   - the value range of line 5 as GDAL reads it, and the range GDAL computes
#     from the nodes against line 5 (nodes are written with 2 decimals, the
#     range with 5 significant digits),
#   - orientation: rows run south to north in the file, so the file's first
#     node is GDAL's lower-left pixel and the first grid's last node its
#     upper-right pixel,
#   - and, when gdal_translate is present, that the grid becomes a GeoTIFF in
#     EPSG:4326 with the same size and extent.
# The grids are read with the vprf Python module (PYTHONPATH names it in a
# checkout, e.g. build/release/python). Skips (exit 0) when gdalinfo is not
# installed (Debian: gdal-bin).
# Usage: [PYTHONPATH=build/release/python] check_grids_gdal.sh <grid file>...
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 <grid file>..." >&2
  exit 2
fi
if ! command -v gdalinfo >/dev/null 2>&1; then
  echo "check_grids_gdal: gdalinfo not found, skipped (apt-get install gdal-bin)"
  exit 0
fi
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$python" - "$work" "$@" <<'EOF'
import json
import os
import shutil
import subprocess
import sys

import vprf

work = sys.argv[1]
translate = shutil.which("gdal_translate")


def run(*command):
    return subprocess.run(command, check=True, capture_output=True,
                          text=True).stdout


def close(a, b, tolerance):
    return abs(a - b) <= tolerance


def check(path):
    """Fault messages for one grid file; empty when it passes."""
    faults = []
    grid = vprf.read_grid(path)
    values = next(iter(grid.layers.values()))  # the first grid of a stack
    nx, ny = grid.longitude.size, grid.latitude.size
    # Line 5 of the header: the value range as written.
    with open(path) as header:
        low, high = (float(v) for v in [next(header) for _ in range(5)][4].split())
    info = json.loads(run("gdalinfo", "-json", "-mm", path))
    if info.get("driverShortName") != "GSAG":
        faults.append(f"driver {info.get('driverShortName')}, expected GSAG")
    if info.get("size") != [nx, ny]:
        faults.append(f"size {info.get('size')}, expected [{nx}, {ny}]")
        return faults
    (x0, x1), (y0, y1) = (grid.longitude[0], grid.longitude[-1]), (grid.latitude[0], grid.latitude[-1])
    half_x = 0.5 * (x1 - x0) / (nx - 1)
    half_y = 0.5 * (y1 - y0) / (ny - 1)
    corners = info["cornerCoordinates"]
    for corner, expected in (("lowerLeft", (x0 - half_x, y0 - half_y)),
                             ("upperRight", (x1 + half_x, y1 + half_y))):
        got = corners[corner]
        if not all(close(g, e, 1e-6) for g, e in zip(got, expected)):
            faults.append(f"{corner} corner {got}, expected {expected}")

    band = info["bands"][0]
    nodes = values.ravel().tolist()
    # gdalinfo prints ranges with 3 decimals.
    if not (close(band["min"], low, 5e-4) and close(band["max"], high, 5e-4)):
        faults.append(f"header range {band['min']} {band['max']}, "
                      f"file says {low} {high}")
    if not (close(band["computedMin"], min(nodes), 5e-4)
            and close(band["computedMax"], max(nodes), 5e-4)):
        faults.append(f"computed range {band['computedMin']} "
                      f"{band['computedMax']}, nodes hold {min(nodes)} "
                      f"{max(nodes)}")
    for value, written in ((band["computedMin"], low),
                           (band["computedMax"], high)):
        if not close(value, written, 5e-3 + 5e-5 * abs(written) + 5e-4):
            faults.append(f"computed {value} does not round to line 5's "
                          f"{written}")

    for (column, row), expected, name in (
            ((0, ny - 1), values[0, 0], "first node"),
            ((nx - 1, 0), values[-1, -1], "last node")):
        got = float(run("gdallocationinfo", "-valonly", path, str(column),
                        str(row)))
        if not close(got, expected, 1e-9):
            faults.append(f"{name} {expected} is {got} at pixel "
                          f"({column}, {row})")

    if translate:
        tif = os.path.join(work, "grid.tif")
        run(translate, "-q", "-of", "GTiff", "-a_srs", "EPSG:4326", path, tif)
        geo = json.loads(run("gdalinfo", "-json", tif))
        if geo.get("size") != [nx, ny]:
            faults.append(f"GeoTIFF size {geo.get('size')}")
        if geo["cornerCoordinates"] != corners:
            faults.append("GeoTIFF extent differs from the grid's")
        if 'ID["EPSG",4326]' not in geo.get("coordinateSystem", {}).get(
                "wkt", ""):
            faults.append("GeoTIFF lacks EPSG:4326")
    return faults


passed = failed = 0
for path in sys.argv[2:]:
    try:
        faults = check(path)
    except (vprf.InputError, OSError, subprocess.CalledProcessError,
            ValueError, KeyError) as error:
        faults = [f"{type(error).__name__}: {error}"]
    if faults:
        failed += 1
        for fault in faults:
            print(f"FAIL {path}: {fault}")
    else:
        passed += 1
        print(f"ok   {path}")
print(f"grid files in GDAL: {passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
EOF
