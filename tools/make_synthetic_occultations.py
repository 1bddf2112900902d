#!/usr/bin/env python3
"""Writes SYNTHETIC observations of electron density for the demo's sounding
step: occultation-like profiles as ionPrf netCDF files (netCDF-3 classic,
written here byte by byte, so no netCDF package is needed) and one CSV table
of radar-like points. They are NOT real measurements: Chapman layers whose
peak drifts with place and time, around the demo's map epochs
(2017-03-16 12:00 and 2017-03-17 00:00 UTC) and over its map box (30 W to
50 E, 30 to 72.5 N). Each file says SYNTHETIC (the ionPrf files in a global
attribute, the table in its first comment line).

Like real profiles, the lowest levels of some profiles are retrieval noise
(negative densities, heights below 85 km) and one profile lies outside the
box, one a day away from every epoch: vprf-prep leaves them out and counts
them.
Usage: make_synthetic_occultations.py OUT_DIR"""
import datetime
import math
import pathlib
import struct
import sys

# Occultations: time (year, month, day, hour, minute, second), latitude and
# longitude of the peak, drift of the tangent point over the profile
# (degrees of latitude and longitude from the bottom to the top).
OCCULTATIONS = [
    ((2017, 3, 16, 11, 41, 13.0), 48.2, 9.5, 1.8, -2.6),
    ((2017, 3, 16, 12, 7, 45.0), 55.0, 21.0, -1.2, 2.9),
    ((2017, 3, 16, 12, 52, 2.0), 38.6, -12.4, 2.2, 1.1),
    ((2017, 3, 16, 23, 30, 30.0), 61.3, 2.0, -2.0, -1.5),
    ((2017, 3, 17, 0, 18, 5.0), 44.9, 30.7, 1.5, 2.4),
    ((2017, 3, 16, 12, 20, 0.0), 10.0, 120.0, 1.0, 1.0),    # outside the box
    ((2017, 3, 18, 12, 0, 0.0), 50.0, 10.0, 1.0, 1.0),      # a day after the last epoch
]
LEVELS = 120          # from 70 km up, one level every 6 km
FILL = -999.0


def chapman(height, peak_density, peak_height, scale):
    """An alpha-Chapman layer: a scale height growing slowly above the peak,
    1.2 times larger below it."""
    if height < peak_height:
        scale *= 1.2
    else:
        scale += 0.05 * (height - peak_height)
    z = (height - peak_height) / scale
    return peak_density * math.exp(1.0 - z - math.exp(-z))


def peak(hour, latitude):
    """foF2 (MHz) and hmF2 (km) of the synthetic ionosphere: a denser, lower
    peak by day, less dense towards the pole."""
    day = math.cos(math.radians(15.0 * (hour - 13.0)))
    fo_f2 = 5.0 + 2.3 * max(day, -0.6) - 0.04 * (latitude - 45.0)
    hm_f2 = 270.0 - 25.0 * day + 0.6 * (latitude - 45.0)
    return fo_f2, hm_f2


def profile(time, latitude, longitude, drift_lat, drift_lon, number):
    """Heights, latitudes, longitudes and densities of one occultation."""
    hour = time[3] + time[4] / 60.0
    fo_f2, hm_f2 = peak(hour, latitude)
    nm_f2 = 1.24e4 * fo_f2 * fo_f2
    rows = []
    for k in range(LEVELS):
        height = 70.0 + 6.0 * k
        share = k / (LEVELS - 1)
        density = chapman(height, nm_f2, hm_f2, 75.0)
        # A small deterministic ripple, and noise that turns the bottom
        # levels of every other profile negative.
        density *= 1.0 + 0.05 * math.sin(0.37 * k + number)
        if number % 2 == 0 and height < 100.0:
            density -= 2.0e4
        rows.append((height, latitude - drift_lat / 2 + drift_lat * share,
                     longitude - drift_lon / 2 + drift_lon * share, density))
    return rows


# ---------------------------------------------------------------- netCDF-3

def _name(text):
    data = text.encode("ascii")
    return struct.pack(">i", len(data)) + data + b"\0" * (-len(data) % 4)


def _attribute(name, value):
    if isinstance(value, str):
        data = value.encode("ascii")
        return _name(name) + struct.pack(">ii", 2, len(data)) + data + b"\0" * (-len(data) % 4)
    if isinstance(value, int):
        return _name(name) + struct.pack(">iii", 4, 1, value)
    if isinstance(value, float):
        return _name(name) + struct.pack(">iid", 6, 1, value)
    return _name(name) + struct.pack(">ii", 5, len(value)) + struct.pack(f">{len(value)}f", *value)


def _attributes(pairs):
    if not pairs:
        return struct.pack(">ii", 0, 0)
    return struct.pack(">ii", 12, len(pairs)) + b"".join(_attribute(n, v) for n, v in pairs)


def write_ionprf(path, time, rows, title):
    """One ionPrf file: dimension MSL_alt, float variables MSL_alt, GEO_lat,
    GEO_lon, ELEC_dens with units, valid_range and _FillValue, the time in
    the global attributes year ... second."""
    variables = [("MSL_alt", "km", (0.0, 9999.0), [r[0] for r in rows]),
                 ("GEO_lat", "degrees_north", (-90.0, 90.0), [r[1] for r in rows]),
                 ("GEO_lon", "degrees_east", (-180.0, 180.0), [r[2] for r in rows]),
                 ("ELEC_dens", "el/cm3", (-1e8, 1e8), [r[3] for r in rows])]
    count = len(rows)
    header_globals = [("title", title), ("year", time[0]), ("month", time[1]), ("day", time[2]),
                      ("hour", time[3]), ("minute", time[4]), ("second", float(time[5]))]
    entries = []
    for name, units, valid, _ in variables:
        attributes = _attributes([("units", units), ("valid_range", valid), ("_FillValue", [FILL])])
        entries.append(_name(name) + struct.pack(">ii", 1, 0) + attributes)
    size = 4 * count
    fixed = (b"CDF\x01" + struct.pack(">i", 0) + struct.pack(">ii", 10, 1) + _name("MSL_alt") +
             struct.pack(">i", count) + _attributes(header_globals) + struct.pack(">ii", 11, len(variables)))
    # Each variable entry ends with its type, size and offset (4 bytes).
    header_length = len(fixed) + sum(len(e) + 12 for e in entries)
    header = fixed
    for k, entry in enumerate(entries):
        header += entry + struct.pack(">iii", 5, size, header_length + k * size)
    data = b"".join(struct.pack(f">{count}f", *values) for *_, values in variables)
    path.write_bytes(header + data)


def main():
    if len(sys.argv) != 2:
        print(__doc__.splitlines()[-1], file=sys.stderr)
        return 2
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    title = "SYNTHETIC occultation profile of the vprf demo - NOT a real measurement"
    for number, (time, latitude, longitude, drift_lat, drift_lon) in enumerate(OCCULTATIONS):
        rows = profile(time, latitude, longitude, drift_lat, drift_lon, number)
        year, month, day, hour, minute, _ = time
        day_of_year = datetime.date(year, month, day).timetuple().tm_yday
        name = f"ionPrf_SYN{number + 1}.{year}.{day_of_year:03d}.{hour:02d}.{minute:02d}.G{number + 1:02d}.nc"
        write_ionprf(out / name, time, rows, title)
    # Radar-like points: a vertical profile every 30 minutes over one site.
    lines = ["# SYNTHETIC radar-like points of the vprf demo - NOT real measurements",
             "time,latitude,longitude,height,density,site"]
    for step in range(5):
        hour, minute = 11 + (step * 30 + 30) // 60, (step * 30 + 30) % 60
        fo_f2, hm_f2 = peak(hour + minute / 60.0, 52.0)
        for height in range(150, 1050, 100):
            density = chapman(float(height), 1.24e4 * fo_f2 * fo_f2, hm_f2, 75.0)
            lines.append(f"2017-03-16T{hour:02d}:{minute:02d}:00Z,52.00,-1.50,{height},{density:.4e},SYN")
    (out / "radar_synthetic.csv").write_text("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
