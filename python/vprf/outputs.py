"""Readers of the program's outputs for pictures and reports, and the
layers of a grid stack with their units and titles: the grids of a grid
stack as the lines of each, the stations of any file that holds
them, printed profiles below their record lines, sounding lines with their
profile listings, vprf-stec tables and vprf-cube cross-sections.

Every reader raises InputError naming the file when it is not of the
layout it reads."""

from __future__ import annotations

import csv
import math
import os
import re

from ._core import InputError
from ._quantities import FIT_VARIABLES, LAYER_TITLES, LAYER_UNITS, STACK_LAYERS
from ._text import is_integer, split_fields, written_real
from .grid import grid_end_lines
from .soundings import LINE_LAYOUTS, read_sounding_lines

#: The unit of every quantity a fit gives ("" for flags and counts).
UNITS = {name: units for name, (units, _, _) in FIT_VARIABLES.items()}

__all__ = ["STACK_LAYERS", "LAYER_UNITS", "LAYER_TITLES", "UNITS", "STATION_COLUMNS", "InputError", "ProfileRecord",
           "SoundingRecord", "epoch_label", "grid_pieces", "is_integer", "parse_real", "read_cube_section",
           "read_printed_profiles", "read_record_lines", "read_sounding_records", "read_stations",
           "read_stec_rows", "split_fields"]


def parse_real(text: str) -> float:
    """Reads one real as vprf writes it; a field of asterisks (a value too
    wide for its field) and anything else unreadable becomes NaN."""
    value = written_real(text)
    return math.nan if value is None else value


def grid_pieces(path: str) -> list[list[bytes]]:
    """The lines of each grid of a grid file, as bytes with their line ends,
    cut where the program's reader ends each grid."""
    ends = grid_end_lines(path)
    if not ends:
        raise InputError(f"{path}: no grid")
    with open(path, "rb") as stream:
        parts = stream.read().split(b"\n")
    lines = [part + b"\n" for part in parts[:-1]] + ([parts[-1]] if parts[-1] else [])
    return [lines[first:last] for first, last in zip([0] + ends[:-1], ends)]


def epoch_label(path: str) -> str:
    """'2017-03-16 12:00 UT' for a job file named like G201703161200.dat."""
    match = re.search(r"(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})", os.path.basename(path))
    if not match:
        return ""
    y, mo, d, h, mi = match.groups()
    return f"{y}-{mo}-{d} {h}:{mi} UT"


# Where each file vprf reads or writes stations in holds a station's
# latitude and longitude (0-based fields): the comma-separated lines the
# program writes (record lines and station tables: date, magnetic latitude,
# latitude, longitude, ...), and the blank-separated inputs: station series
# (tid/I...: date, latitude, longitude, foF2, hmF2, A, TEC, B; 12 fields) and
# station tables (ion/I... of input kinds 2 and 3: date, magnetic latitude,
# latitude, longitude, foF2, hmF2, Hs, tH, Hp, TEC; 14 fields).
STATION_COLUMNS = {"comma": (6, 7), 12: (5, 6), 14: (6, 7)}


def read_stations(path: str) -> list[tuple[float, float]]:
    """Station positions (longitude, latitude), each once, of any file vprf
    reads or writes stations in (STATION_COLUMNS). Raises InputError naming
    the file when it holds no line of such a layout."""
    positions = []
    try:
        with open(path, encoding="ascii", errors="replace") as stream:
            lines = stream.readlines()
    except OSError as fault:
        raise InputError(str(fault)) from fault
    for line in lines:
        if "," in line:
            fields, columns = split_fields(line), STATION_COLUMNS["comma"]
            if len(fields) < 8:
                continue
        else:
            fields = line.split()
            columns = STATION_COLUMNS.get(len(fields))
            if columns is None:
                continue
        lat, lon = parse_real(fields[columns[0]]), parse_real(fields[columns[1]])
        if math.isfinite(lat) and math.isfinite(lon) and (lon, lat) not in positions:
            positions.append((lon, lat))
    if not positions:
        raise InputError(f"{path}: no station positions: not a station series (tid/I...), station table "
                         f"or record lines of vprf")
    return positions


class ProfileRecord:
    """One output line of a station series with the profile printed below it."""

    def __init__(self, number: int, fields: list[str]):
        self.number = number
        self.fields = fields
        self.heights: list[float] = []
        self.densities: list[float] = []

    def value(self, k: int) -> float:
        """Value k (1-based) of the record after its five date fields."""
        try:
            return parse_real(self.fields[4 + k])
        except IndexError:
            return math.nan

    def label(self) -> str:
        f = self.fields
        text = f"record {self.number}"
        if len(f) >= 8 and all(is_integer(v) for v in f[:5]):
            text += f": {f[0]}-{f[1]}-{f[2]} {f[3]}:{f[4]} UT"
            lat, lon = self.value(2), self.value(3)
            if math.isfinite(lat) and math.isfinite(lon):
                text += f", {lat:.1f}°N {lon:.1f}°E"
        return text


def read_record_lines(path: str) -> list[ProfileRecord]:
    """Record lines of a series output file, each with the printed profile
    that follows it when the run printed one (lines 'i, height, density')."""
    records: list[ProfileRecord] = []
    with open(path, encoding="ascii", errors="replace") as stream:
        for line in stream:
            if not line.strip():
                continue
            fields = split_fields(line)
            if len(fields) == 3 and is_integer(fields[0]) and records:
                records[-1].heights.append(parse_real(fields[1]))
                records[-1].densities.append(parse_real(fields[2]))
            else:
                records.append(ProfileRecord(len(records) + 1, fields))
    return records


def read_printed_profiles(path: str) -> list[ProfileRecord]:
    """Records of a series output file with their printed profiles."""
    with_profiles = [r for r in read_record_lines(path) if r.heights]
    if not with_profiles:
        raise InputError(f"{path}: no printed profile (lines 'i, height, density' after a record line)")
    return with_profiles


class SoundingRecord:
    """One sounding line (vprf.soundings.read_sounding_lines) with its
    profile listing."""

    def __init__(self, number: int, line: tuple):
        layout, stamp, values, heights, densities = line
        columns = LINE_LAYOUTS[layout]

        def value(k):
            return values[k - 1]

        self.number = number
        self.layout = layout
        self.stamp = stamp
        self.lat = value(columns["latitude"])
        self.lon = value(columns["longitude"])
        self.height = value(columns["height"])
        self.observed = value(columns["observed"])
        self.model = value(columns["model"])
        self.log_ratio = value(columns["log_ratio"])
        first = columns["parameters"]
        self.parameters = values[first - 1:first + 5]
        self.heights = heights
        self.densities = densities

    def label(self) -> str:
        s = self.stamp
        return (f"sounding {self.number}: {s[0]:04d}-{s[1]:02d}-{s[2]:02d} "
                f"{s[3]:02d}:{s[4]:02d}:{s[5]:02d} UT, {self.lat:.1f}°N {self.lon:.1f}°E")


def read_sounding_records(path: str) -> list[SoundingRecord]:
    """Sounding lines of a sounding output file, each with the profile
    listing that follows it when there is one."""
    return [SoundingRecord(number, line) for number, line in enumerate(read_sounding_lines(path), start=1)]


def read_cube_section(path: str, longitude: float | None = None):
    """Latitudes, heights (km) and the density (m^-3, [height][latitude])
    of the first time of a vprf-cube file at the longitude nearest the one
    asked for (default: the middle one), and that longitude."""
    try:
        import netCDF4
    except ImportError:
        raise InputError("reading NetCDF needs netCDF4: apt-get install python3-netcdf4") from None
    try:
        with netCDF4.Dataset(path) as cube:
            longitudes = list(cube["longitude"][:])
            k = len(longitudes) // 2 if longitude is None else \
                min(range(len(longitudes)), key=lambda i: abs(longitudes[i] - longitude))
            density = cube["electron_density"][0, :, :, k]
            return (list(cube["latitude"][:]), list(cube["height"][:]),
                    [[float(v) for v in row] for row in density.filled(math.nan)], longitudes[k])
    except (OSError, KeyError, IndexError) as error:
        raise InputError(f"{path}: not a vprf-cube file ({error})") from None


def read_stec_rows(path: str) -> list[tuple[float, float, float]]:
    """The complete rows of a vprf-stec table: elevation, slant and
    vertical TEC."""
    rows = []
    try:
        with open(path, newline="", encoding="utf-8") as stream:
            for row in csv.DictReader(stream):
                if None in row or None in row.values():
                    raise ValueError("a row of another length than the header")
                if row["reason"] == "complete":
                    rows.append((float(row["elevation"]), float(row["slant_tec"]), float(row["vertical_tec"])))
    # A missing column or field, a value that is no number, bytes that are
    # no text (UnicodeDecodeError is a ValueError).
    except (KeyError, ValueError, TypeError, csv.Error):
        raise InputError(f"{path}: not a vprf-stec table") from None
    return rows
