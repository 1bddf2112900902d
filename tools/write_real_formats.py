#!/usr/bin/env python3
"""Writes the demo's synthetic data in the formats of real-world products, to
show and test the path from them to vprf (vprf-prep): the TEC maps of
demo/tec as IONEX files (two files that share one epoch, latitudes north to
south, values in 0.1 TECU) and the station records of the demo's map epochs
(demo/jobs/epochs.inp) as one GIRO DIDBase export per station. The records of
every epoch but the last are stamped 7.5 minutes after it, as an ionosonde's
soundings seldom fall on the epoch.
Not a product: real files come from the IGS analysis centres and from
DIDBase (docs/real-data.md).
Usage: write_real_formats.py <demo dir> <output dir>
  writes <output dir>/ionex/DEMO*.17I and <output dir>/giro/DM*.txt"""
import datetime
import pathlib
import sys

demo = pathlib.Path(sys.argv[1])
out = pathlib.Path(sys.argv[2])
OFFSET = datetime.timedelta(minutes=7, seconds=30)


def stamp_time(stamp):
    return datetime.datetime.strptime(stamp, "%Y%m%d%H%M")


def read_grid(path):
    """A DSAA grid: (nx, ny, x0, x1, y0, y1, rows south to north)."""
    lines = path.read_text().split("\n")
    nx, ny = (int(v) for v in lines[1].split()[:2])
    x0, x1 = (float(v) for v in lines[2].split()[:2])
    y0, y1 = (float(v) for v in lines[3].split()[:2])
    values = [float(v) for line in lines[5:] for v in line.split()]
    rows = [values[j * nx:(j + 1) * nx] for j in range(ny)]
    return nx, ny, x0, x1, y0, y1, rows


def record(data, label):
    return f"{data:<60}{label}\n"


def epoch_record(t, label):
    return record(f"{t.year:6d}{t.month:6d}{t.day:6d}{t.hour:6d}{t.minute:6d}{t.second:6d}", label)


def ionex(maps):
    """One IONEX 1.0 file of (time, grid) maps on the same grid."""
    nx, ny, x0, x1, y0, y1, _ = maps[0][1]
    dx, dy = (x1 - x0) / (nx - 1), (y1 - y0) / (ny - 1)
    text = record(f"{1.0:8.1f}{'':12}{'IONOSPHERE MAPS':20}{'GPS':20}", "IONEX VERSION / TYPE")
    text += record(f"{'write_real_formats':20}{'vprf demo':20}{'':20}", "PGM / RUN BY / DATE")
    text += record("SYNTHETIC maps of the vprf demo, not observations", "COMMENT")
    text += epoch_record(maps[0][0], "EPOCH OF FIRST MAP")
    text += epoch_record(maps[-1][0], "EPOCH OF LAST MAP")
    text += record(f"{0:6d}", "INTERVAL")
    text += record(f"{len(maps):6d}", "# OF MAPS IN FILE")
    text += record(f"{'NONE':>6}", "MAPPING FUNCTION")
    text += record(f"{0.0:8.1f}", "ELEVATION CUTOFF")
    text += record("", "OBSERVABLES USED")
    text += record(f"{6371.0:8.1f}", "BASE RADIUS")
    text += record(f"{2:6d}", "MAP DIMENSION")
    text += record(f"  {450.0:6.1f}{450.0:6.1f}{0.0:6.1f}", "HGT1 / HGT2 / DHGT")
    text += record(f"  {y1:6.1f}{y0:6.1f}{-dy:6.1f}", "LAT1 / LAT2 / DLAT")
    text += record(f"  {x0:6.1f}{x1:6.1f}{dx:6.1f}", "LON1 / LON2 / DLON")
    text += record(f"{-1:6d}", "EXPONENT")
    text += record("", "END OF HEADER")
    for number, (t, grid) in enumerate(maps, 1):
        rows = grid[6]
        text += record(f"{number:6d}", "START OF TEC MAP")
        text += epoch_record(t, "EPOCH OF CURRENT MAP")
        for j in reversed(range(ny)):
            text += record(f"  {y0 + j * dy:6.1f}{x0:6.1f}{x1:6.1f}{dx:6.1f}{450.0:6.1f}",
                           "LAT/LON1/LON2/DLON/H")
            values = [round(v) for v in rows[j]]
            for k in range(0, nx, 16):
                text += "".join(f"{v:5d}" for v in values[k:k + 16]) + "\n"
        text += record(f"{number:6d}", "END OF TEC MAP")
    text += record("", "END OF FILE")
    return text


def giro(number, latitude, longitude, records):
    east = longitude + 360.0 if longitude < 0 else longitude
    text = "# Global Ionospheric Radio Observatory (GIRO)\n"
    text += "# SYNTHETIC records of the vprf demo, not observations\n"
    text += (f"# Location: GEO {abs(latitude):.1f}{'N' if latitude >= 0 else 'S'} {east:.1f}E, "
             f"URSI-Code DM{number:03d} DEMO STATION {number}\n")
    text += "# CS is Autoscaling Confidence Score (from 0 to 100, 999 - manual scaling, -1 - unknown)\n"
    text += "#Time                     CS   foF2 QD   foF1 QD   hmF2 QD   MUFD QD\n"
    for t, fof2, hmf2 in records:
        text += (f"{t.strftime('%Y-%m-%dT%H:%M:%S')}.000Z  90 {fof2:6.3f} // "
                 f"   --- // {hmf2:6.1f} //    --- //\n")
    return text


maps = sorted((stamp_time(p.stem[1:]), read_grid(p)) for p in (demo / "tec").glob("T*.dat"))
(out / "ionex").mkdir(parents=True, exist_ok=True)
half = (len(maps) + 1) // 2
(out / "ionex" / "DEMO0001.17I").write_text(ionex(maps[:half]))
(out / "ionex" / "DEMO0002.17I").write_text(ionex(maps[half - 1:]))

epochs = [line.strip()[5:17] for line in (demo / "jobs" / "epochs.inp").read_text().split("\n") if line.strip()]
epochs.sort()
stations = {}
for stamp in epochs:
    t = stamp_time(stamp) + (OFFSET if stamp != epochs[-1] else datetime.timedelta())
    for line in (demo / "tid" / f"I{stamp}.dat").read_text().split("\n"):
        fields = line.split()
        if len(fields) < 12:
            continue
        number = int(float(fields[9]))
        stations.setdefault(number, (float(fields[5]), float(fields[6]), []))[2].append(
            (t, float(fields[7]), float(fields[8])))
(out / "giro").mkdir(parents=True, exist_ok=True)
for number, (latitude, longitude, records) in sorted(stations.items()):
    (out / "giro" / f"DM{number:03d}.txt").write_text(giro(number, latitude, longitude, records))
