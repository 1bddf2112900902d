"""Sounding lines (the comparison of observed densities with the model) as
an xarray Dataset, and their statistics by height band."""

from __future__ import annotations

import math
import os
from typing import Sequence

import numpy as np

from ._arguments import existing_file as _existing_file, require_xarray as _xarray
from . import _core
from ._core import InputError
from ._quantities import LATITUDE, LAYER_UNITS, LONGITUDE, STACK_LAYERS
from ._text import is_integer, split_fields, written_real
from ._times import datetimes
from ._typing import Labelled, PathLike

# Value numbers (from 1, after the date fields) of each sounding line
# layout: latitude, longitude, height, observed, model, log10 ratio,
# relative difference and the first of the six profile parameters.
LINE_LAYOUTS = {
    "A": dict(integers=7, reals=16, latitude=1, longitude=2, height=3, observed=5, model=8,
              log_ratio=9, relative_difference=10, parameters=11),
    "B": dict(integers=6, reals=25, latitude=1, longitude=5, height=9, observed=13, model=17,
              log_ratio=18, relative_difference=19, parameters=20),
}

# The variables of a sounding Dataset: units and long name.
SOUNDING_VARIABLES = {
    "latitude": (LATITUDE["units"], "latitude of the observation"),
    "longitude": (LONGITUDE["units"], "longitude of the observation"),
    "height": ("km", "height of the observation"),
    "observed": ("cm-3", "observed electron density"),
    "model": ("cm-3", "model electron density at the observation"),
    "log_ratio": ("1", "log10(observed / model)"),
    "relative_difference": ("1", "50 (observed - model) / (observed + model)"),
    "foF2": (LAYER_UNITS["foF2"], "F2-layer critical frequency at the observation"),
    "hmF2": (LAYER_UNITS["hmF2"], "F2-layer peak height at the observation"),
    "Hs": (LAYER_UNITS["Hs"], "topside scale height at the observation"),
    "tH": (LAYER_UNITS["tH"], "transition height at the observation"),
    "Hp": (LAYER_UNITS["Hp"], "plasmaspheric scale height at the observation"),
    "TEC": (LAYER_UNITS["TEC"], "TEC at the observation (times soundingScale)"),
}
_PARAMETERS = STACK_LAYERS

def _real(text: str) -> float:
    """One real of a sounding line; a field of asterisks (a value too wide
    for its field) reads as NaN, any other field that is no number raises
    ValueError."""
    value = written_real(text)
    if value is not None:
        return value
    if text.strip() and set(text.strip()) == {"*"}:
        return math.nan
    raise ValueError(f"not a number: {text!r}")


def _layout(fields: list) -> str | None:
    """The layout of a sounding line from its field count and integers."""
    for name, columns in LINE_LAYOUTS.items():
        if (len(fields) == columns["integers"] + columns["reals"]
                and all(is_integer(v) for v in fields[:columns["integers"]])):
            return name
    return None


def read_observations(path: PathLike) -> Labelled:
    """Reads observations of electron density as vprf-prep --soundings
    does: an ionPrf occultation profile (netCDF) or a CSV table of time,
    latitude, longitude, height, density (plain, gzip or compress), told by
    the content. An xarray Dataset along "point" of the points kept:
    coordinate time (datetime64[ms], UTC), variables latitude, longitude
    (degrees, as the file gives them), height (km), density (cm-3) and
    profile (from 0 within the file); attributes profiles, points_read and
    one left_out_<reason> count per reason a point was left out (missing,
    off_the_globe, density_not_positive, density_too_large,
    height_outside). Raises FileNotFoundError for a missing file,
    InputError naming the file and the variable, attribute or line for one
    that cannot be read."""

    xr = _xarray("read_observations")
    d = _core.read_observations(_existing_file(path, "observation file"))
    units = {"latitude": (LATITUDE["units"], "latitude"), "longitude": (LONGITUDE["units"], "longitude"),
             "height": ("km", "height above mean sea level"),
             "density": ("cm-3", "observed electron density")}
    variables = {name: ("point", d[name], {"units": u, "long_name": long_name})
                 for name, (u, long_name) in units.items()}
    variables["profile"] = ("point", d["profile"], {"long_name": "profile within the file, from 0"})
    result = xr.Dataset(variables, coords={"time": ("point", datetimes(d["time"], "ms"),
                                                    {"long_name": "time of the observation (UTC)"})})
    result.attrs["profiles"] = d["profiles"]
    result.attrs["points_read"] = d["points_read"]
    for reason, count in d["left_out"].items():
        result.attrs[f"left_out_{reason}"] = count
    return result


def read_sounding_lines(path: str):
    """The sounding lines of a sounding output file (either layout, line by
    line): per line its layout, date fields, reals and the listed profile
    that follows it (heights and densities, empty without a listing).
    Raises InputError "FILE:LINE: what is wrong"."""
    lines = []
    with open(path, encoding="ascii", errors="replace") as stream:
        for number, line in enumerate(stream, start=1):
            if not line.strip():
                continue
            if "," in line:
                fields = split_fields(line)
                layout = _layout(fields)
                if layout is None:
                    raise InputError(f"{path}:{number}: not a sounding line ({len(fields)} fields)")
                count = LINE_LAYOUTS[layout]["integers"]
                try:
                    reals = [_real(v) for v in fields[count:]]
                except ValueError:
                    raise InputError(f"{path}:{number}: a field of the sounding line is no "
                                     "number") from None
                lines.append((layout, [int(v) for v in fields[:count]], reals, [], []))
                continue
            parts = line.split()
            try:
                values = [_real(v) for v in parts]
            except ValueError:
                values = []
            if not lines or len(values) != 2:
                raise InputError(f"{path}:{number}: not a sounding line nor a listing line "
                                 "(height density)")
            if values[0] > 0:  # the closing line repeats the first height negated
                lines[-1][3].append(values[0])
                lines[-1][4].append(values[1])
    if not lines:
        raise InputError(f"{path}: no sounding line")
    return lines


def read_soundings(path: PathLike) -> Labelled:
    """Reads a sounding output file (the dat/D... lines of run modes 3, 13,
    23 and 33, layout A or B with the default comma-separated formats) as an
    xarray Dataset along the dimension "sounding": coordinate time
    (datetime64, UTC; layout B's second is not part of the time the model
    used, but is kept as written), variables latitude, longitude, height,
    observed, model, log_ratio (log10 observed/model), relative_difference
    (50 (o - m)/(o + m)) and the six profile parameters foF2, hmF2, Hs, tH,
    Hp, TEC at the observation, each with units and long_name. When every
    line is followed by its profile listing (hundreds digit 1) the Dataset
    also holds profile_density (cm-3) along ("sounding", "profile_height").
    A value too wide for its field (asterisks) reads as NaN. Raises
    FileNotFoundError for a missing file, InputError "FILE:LINE: what is
    wrong" for a file of other lines."""

    xr = _xarray("read_soundings")
    name = os.fspath(path)
    if not os.path.isfile(name):
        raise FileNotFoundError(f"sounding output does not exist: {name!r}")
    lines = read_sounding_lines(name)
    if len({layout for layout, *_ in lines}) > 1:
        raise InputError(f"{name}: sounding lines of both layouts")
    layout = LINE_LAYOUTS[lines[0][0]]
    stamps = np.array([stamp + [0] * (7 - len(stamp)) for _, stamp, *_ in lines], dtype=np.int64)
    times = np.array([f"{y:04d}-{mo:02d}-{d:02d}T{h:02d}:{mi:02d}" for y, mo, d, h, mi, *_ in stamps],
                     dtype="datetime64[ms]")
    times = times + (stamps[:, 5] * 1000 + stamps[:, 6]).astype("timedelta64[ms]")
    reals = np.array([values for _, _, values, *_ in lines], dtype=np.float64)

    def column(k):
        return reals[:, k - 1]

    data = {name: column(layout[name]) for name in
            ("latitude", "longitude", "height", "observed", "model", "log_ratio",
             "relative_difference")}
    for k, parameter in enumerate(_PARAMETERS):
        data[parameter] = column(layout["parameters"] + k)
    variables = {}
    for name, values in data.items():
        units, long_name = SOUNDING_VARIABLES[name]
        variables[name] = ("sounding", values, {"units": units, "long_name": long_name})
    coords = {"time": ("sounding", times, {"long_name": "time of the observation (UTC)"})}
    listings = [(heights, densities) for *_, heights, densities in lines]
    if all(heights for heights, _ in listings) and \
            all(heights == listings[0][0] for heights, _ in listings):
        coords["profile_height"] = ("profile_height", np.array(listings[0][0]),
                                    {"units": "km", "long_name": "height of the model profile"})
        variables["profile_density"] = (("sounding", "profile_height"),
                                        np.array([d for _, d in listings]),
                                        {"units": "cm-3",
                                         "long_name": "model electron density at the observation"})
    result = xr.Dataset(variables, coords=coords)
    result.attrs["layout"] = lines[0][0]
    result.attrs["source"] = name
    return result


#: The default height bands of sounding_statistics: below each sounding's
#: hmF2, then from hmF2 to 500 km, 500 to 1000 km and above 1000 km.
DEFAULT_HEIGHT_BANDS = (-math.inf, "hmF2", 500.0, 1000.0, math.inf)

#: The columns of sounding_statistics and what each holds.
STATISTICS_COLUMNS = {
    "count": "observations with a finite log10(observed / model)",
    "log_ratio_bias": "mean of log10(observed / model)",
    "log_ratio_rms": "root mean square of log10(observed / model)",
    "relative_difference_median": "median of 50 (observed - model) / (observed + model)",
    "relative_difference_spread": "interquartile range (75th minus 25th percentile) of the "
                                  "relative difference",
}


def _band_label(lower, upper) -> str:
    """"below hmF2", "hmF2-500 km", "500-1000 km", "above 1000 km"."""
    def text(edge):
        return edge if isinstance(edge, str) else f"{edge:g}"

    def unit(edge):
        return "" if isinstance(edge, str) else " km"

    if lower == -math.inf:
        return f"below {text(upper)}{unit(upper)}"
    if upper == math.inf:
        return f"above {text(lower)}{unit(lower)}"
    return f"{text(lower)}-{text(upper)}{unit(upper)}"


def _band_edges(height_bands) -> list:
    edges = list(DEFAULT_HEIGHT_BANDS if height_bands is None else height_bands)
    if len(edges) < 2:
        raise ValueError("height_bands needs at least two edges")
    for edge in edges:
        if isinstance(edge, str):
            if edge != "hmF2":
                raise ValueError(f"a height band edge is a height in km or 'hmF2', not {edge!r}")
        elif isinstance(edge, bool) or not isinstance(edge, (int, float, np.integer, np.floating)) \
                or math.isnan(edge):
            raise TypeError(f"a height band edge is a height in km or 'hmF2', not {edge!r}")
    numbers = [float(e) for e in edges if not isinstance(e, str)]
    if any(b <= a for a, b in zip(numbers, numbers[1:])):
        raise ValueError("the fixed height band edges must increase")
    return [e if isinstance(e, str) else float(e) for e in edges]


def sounding_statistics(ds: Labelled, height_bands: Sequence[float | str] | None = None) -> Labelled:
    """The comparison summarised by height band: a pandas DataFrame, one row
    per band and a last row "all", with the columns of STATISTICS_COLUMNS:
    count, log_ratio_bias and log_ratio_rms (mean and root mean square of
    log10(observed / model): 0.1 is a factor of 1.26), relative_difference_
    median and relative_difference_spread (its interquartile range).

    ds: a Dataset of read_soundings (or any with height, log_ratio,
    relative_difference and, for an "hmF2" edge, hmF2). height_bands: the
    band edges in km, increasing, where the string "hmF2" stands for each
    observation's own peak height; default (-inf, "hmF2", 500, 1000, inf):
    below hmF2, hmF2 to 500 km, 500 to 1000 km, above 1000 km. A band holds
    lower <= height < upper; an observation counts in the first band that
    holds it (so one above 500 km but below a high hmF2 is "below hmF2").
    Observations whose log ratio is not finite (a density of 0 or less) are
    left out of every band. Empty bands have count 0 and NaN statistics."""
    import pandas as pd

    edges = _band_edges(height_bands)
    for name in ("height", "log_ratio", "relative_difference") + (("hmF2",) if "hmF2" in edges else ()):
        if name not in ds:
            raise ValueError(f"the Dataset has no variable {name!r} (see vprf.read_soundings)")
    height = np.asarray(ds["height"], dtype=np.float64)
    ratio = np.asarray(ds["log_ratio"], dtype=np.float64)
    difference = np.asarray(ds["relative_difference"], dtype=np.float64)
    usable = np.isfinite(ratio) & np.isfinite(difference) & np.isfinite(height)
    peak = np.asarray(ds["hmF2"], dtype=np.float64) if "hmF2" in edges else None

    def edge_values(edge):
        return peak if isinstance(edge, str) else np.full(height.shape, edge)

    unassigned = usable.copy()
    labels, members = [], []
    for lower, upper in zip(edges, edges[1:]):
        inside = unassigned & (height >= edge_values(lower)) & (height < edge_values(upper))
        unassigned &= ~inside
        labels.append(_band_label(lower, upper))
        members.append(inside)
    labels.append("all")
    members.append(usable)

    rows = []
    for inside in members:
        r, d = ratio[inside], difference[inside]
        if r.size == 0:
            rows.append((0, math.nan, math.nan, math.nan, math.nan))
            continue
        q25, q50, q75 = np.percentile(d, [25.0, 50.0, 75.0])
        rows.append((int(r.size), float(np.mean(r)), float(np.sqrt(np.mean(r * r))), float(q50),
                     float(q75 - q25)))
    table = pd.DataFrame(rows, columns=list(STATISTICS_COLUMNS), index=pd.Index(labels, name="band"))
    table.attrs["columns"] = dict(STATISTICS_COLUMNS)
    return table


def sounding_statistics_text(table: Labelled) -> str:
    """A table of sounding_statistics as fixed-width text lines (as
    vprf-plot soundings prints it): per band the count, the bias and rms of
    log10(observed/model), the median and spread of the relative
    difference; "-" for an empty band."""
    def number(value):
        return f"{value:8.3f}" if math.isfinite(value) else f"{'-':>8}"

    lines = [f"{'band':<14}{'count':>6}{'bias':>8}{'rms':>8}{'median':>8}{'spread':>8}",
             f"{'':<20}{'log10(o/m)':>16}{'rel. diff.':>16}"]
    for band, row in table.iterrows():
        lines.append(f"{band:<14}{int(row['count']):6d}{number(row['log_ratio_bias'])}"
                     f"{number(row['log_ratio_rms'])}{number(row['relative_difference_median'])}"
                     f"{number(row['relative_difference_spread'])}")
    return "\n".join(lines) + "\n"
