"""The working directory vprf-prep writes from IONEX maps and GIRO exports."""

from __future__ import annotations

import os
import warnings
from dataclasses import dataclass, field
from typing import Literal, Sequence

import numpy as np

from . import _core
from ._arguments import (existing_directory as _existing_directory, existing_file as _existing_file,
                         integer as _integer, path as _path, paths as _paths, string as _string)
from ._arrays import floats as _floats
from ._times import datetimes, seconds_since_2000
from ._typing import PathLike, TimeLike


@dataclass(frozen=True)
class PrepSummary:
    """What prepare read, left out and wrote (the counts of vprf-prep's
    summary). soundings (with observations, else empty): points_read,
    profiles_read, points_written, left_out (counts by reason) and
    per_epoch (epoch as datetime64, points, profiles) for every epoch
    written. text: the summary as the command prints it; progress: its
    progress lines; messages: its warnings and the records, epochs and
    nodes it left out (the command's standard error)."""

    out: str
    stations: int
    records_read: int
    records_used: int
    without_foF2: int
    without_hmF2: int
    below_confidence: int
    duplicate_times: int
    outside_time_span: int
    missing_tec: int
    not_near_an_epoch: int
    epochs_written: int
    epochs_left_out: int
    nodes_missing_tec: int
    records_on_missing_dates: int = 0
    epochs_on_missing_dates: int = 0
    no_data_files: tuple = field(default_factory=tuple)
    soundings: dict = field(default_factory=dict)
    text: str = ""
    progress: str = ""
    messages: str = ""


def _minute(value, name: str) -> float:
    """A UTC time of a whole minute, in seconds since 2000."""
    if np.ndim(value) != 0:
        raise TypeError(f"{name} must be one time")
    seconds = float(seconds_since_2000(value))
    if seconds % 60 != 0:
        raise ValueError(f"{name} must be a whole minute")
    return seconds


def _bundled_models() -> str:
    """The bundled synthetic model set: share/vprf/models of the prefix the
    package is installed in, else the checkout's demo/ of a build tree."""
    package = os.path.dirname(os.path.abspath(__file__))
    folder = package
    while True:
        candidate = os.path.join(folder, "share", "vprf", "models")
        if os.path.isfile(os.path.join(candidate, "VPRF.SFK")):
            return candidate
        parent = os.path.dirname(folder)
        if parent == folder:
            break
        folder = parent
    return os.path.normpath(os.path.join(package, _core.bundled_models_from_package))


def prepare(*, ionex: PathLike | Sequence[PathLike], giro: PathLike | Sequence[PathLike], out: PathLike,
            layout: Literal["maps", "series"] | None = None, from_: TimeLike | None = None,
            to: TimeLike | None = None, every: int = 60, box: tuple[float, float, float, float] | None = None,
            nodes: tuple[int, int] | None = None,
            time_interpolation: Literal["rotated", "linear", "nearest"] = "rotated", min_confidence: int = 70,
            models: PathLike | None = None, indices: PathLike | None = None, force: bool = False,
            soundings: PathLike | Sequence[PathLike] | None = None,
            sounding_window: float | None = None) -> PrepSummary:
    """Writes a working directory that vprf runs as it is, from IONEX maps
    and GIRO exports: what the command vprf-prep does with the same options
    (see docs/real-data.md), by the same code.

    ionex: IONEX file or files, plain, gzip or compress (consecutive files
        of one product, merged in time order); giro: GIRO export or exports
        (at least one); out: the directory to write (new or empty unless
        force).
    layout: "maps" (per epoch a TEC map and the stations' nearest records,
        run mode 2) or "series" (per station all its records, run mode 0);
        None: maps for two stations or more.
    from_, to: first and last epoch, whole UTC minutes (datetime64, datetime
        or ISO 8601 string); None: the maps' span. every: minutes between
        epochs. box: (west, east, south, north) degrees; None: around the
        stations. nodes: (nx, ny) of the output grid; None: five per map
        cell, at most 101. time_interpolation: "rotated", "linear" or
        "nearest". min_confidence: records scored below are left out (999
        and -1 kept). models: the six model data files' directory; None:
        the bundled SYNTHETIC set (with a warning). indices: the public
        daily Kp/ap/Ap/SN/F10.7 text file whose days of the span make the
        directory's VPRF.SFK (records_on_missing_dates and
        epochs_on_missing_dates count those on dates it does not give, with
        or without it). force: replace an
        existing non-empty out that is a working directory (holds VPRF.INI)
        as a whole, in one step.
    soundings: observations of electron density to compare with the maps
        (ionPrf netCDF profiles or CSV tables of time, latitude, longitude,
        height, density; plain, gzip or compress): each epoch gets those
        within sounding_window minutes (default: half of every) and inside
        the box as its sounding file, and run mode 3 compares them with
        the epoch's maps (layout "maps" only). Points left out are counted
        in the summary's soundings.

    Warnings ("vprf-prep: warning: ...") are also issued as Python warnings.
    Raises FileNotFoundError for a missing input file or models directory,
    TypeError or ValueError for bad arguments, InputError with the reader's
    "FILE:LINE: what is wrong" (or the command's message) for a malformed
    file, overlapping IONEX files, no GIRO file with data, a plan the maps
    cannot serve or a failed write; out is then left as it was.
    """
    options = _core.PrepOptions()
    options.ionex_files = _paths(ionex, "IONEX file")
    options.giro_files = _paths(giro, "GIRO file")
    options.out_dir = _path(out, "out")
    if layout is not None:
        options.layout = _string(layout, "layout")
    if from_ is not None:
        options.from_ = _minute(from_, "from_")
    if to is not None:
        options.to = _minute(to, "to")
    options.every_minutes = _integer(every, "every")
    if box is not None:
        values = _floats(box, "box")
        if values.shape != (4,):
            raise ValueError("box is (west, east, south, north)")
        options.box = tuple(float(v) for v in values)
    if nodes is not None:
        if np.shape(nodes) != (2,):
            raise ValueError("nodes is (nx, ny)")
        options.fine_nx, options.fine_ny = (_integer(n, "nodes") for n in nodes)
    options.time_interpolation = _string(time_interpolation, "time_interpolation")
    options.min_confidence = _integer(min_confidence, "min_confidence")
    if models is not None:
        options.models_dir = _existing_directory(models, "models directory")
    else:
        options.models_dir = _bundled_models()
        options.models_bundled = True
    if indices is not None:
        name = _path(indices, "indices")
        if not os.path.isfile(name):
            raise FileNotFoundError(f"index file does not exist: {name!r}")
        options.indices_file = name
    options.force = bool(force)
    if soundings is not None:
        options.sounding_files = [_existing_file(name, "sounding file")
                                  for name in _paths(soundings, "sounding file")]
    if sounding_window is not None:
        if isinstance(sounding_window, bool) or not isinstance(sounding_window, (int, float, np.integer,
                                                                                  np.floating)):
            raise TypeError("sounding_window must be a number of minutes")
        options.sounding_window_minutes = float(_floats(sounding_window, "sounding_window"))
    d = _core.prepare(options)
    for line in d["messages"].splitlines():
        if line.startswith("vprf-prep: warning: "):
            warnings.warn(line[len("vprf-prep: warning: "):], UserWarning, stacklevel=2)
    d["no_data_files"] = tuple(d["no_data_files"])
    if d["soundings"]:
        d["soundings"]["per_epoch"] = [(datetimes(t, "s"), points, profiles)
                                       for t, points, profiles in d["soundings"]["per_epoch"]]
    return PrepSummary(out=_path(out, "out"), **d)
