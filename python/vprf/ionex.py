"""IONEX global ionosphere maps: vertical TEC on one time line."""

from __future__ import annotations

import os
import warnings
from typing import Literal, Sequence

import numpy as np

from . import _core
from ._arguments import (deprecated_alias as _deprecated_alias, paths as _paths,
                         require_xarray as _xarray)
from ._quantities import LATITUDE as _LATITUDE, LAYER_UNITS as _LAYER_UNITS, LONGITUDE as _LONGITUDE
from ._arrays import broadcast as _broadcast, floats as _floats
from ._times import datetimes, seconds_since_2000
from ._typing import ArrayLike, Labelled, PathLike, TimeLike


_TEC_STATUS = ("ok", "missing", "outside the maps", "outside the maps", "outside the maps' time span",
               "in a gap between the maps")


class IonexMaps:
    """Vertical-TEC maps of one or more IONEX files on one time line.

    epochs: the maps' epochs, datetime64[s] (UTC), increasing.
    latitude, longitude: the nodes, degrees, 1-D and ascending (south to
        north, west to east) whatever order the files store them in (lat,
        lon: deprecated aliases).
    TEC: TEC units, float array [map, latitude, longitude]; NaN where a file holds 9999
        (no value). The files' exponents are applied. (tec: deprecated
        alias.)
    files: the files read; warnings: what the reader noticed (for example a
        file holding fewer maps than its header announces), also issued as
        Python warnings.
    """

    def __init__(self, core: _core.TecMaps, files: tuple[str, ...], notes: tuple[str, ...]) -> None:
        self._core = core
        self.files = files
        self.warnings = notes
        self.epochs = datetimes(core.epochs, "s")
        lat = core.lat1 + np.arange(core.lat_count) * core.dlat
        lon = core.lon1 + np.arange(core.lon_count) * core.dlon
        tec = core.tec
        if core.dlat < 0:
            lat, tec = lat[::-1], tec[:, ::-1, :]
        if core.dlon < 0:
            lon, tec = lon[::-1], tec[:, :, ::-1]
        self.latitude = np.ascontiguousarray(lat)
        self.longitude = np.ascontiguousarray(lon)
        self.TEC = np.ascontiguousarray(tec)
        for array in (self.epochs, self.latitude, self.longitude, self.TEC):
            array.setflags(write=False)

    lat = _deprecated_alias("IonexMaps", "lat", "latitude")
    lon = _deprecated_alias("IonexMaps", "lon", "longitude")

    def __getattr__(self, name: str) -> np.ndarray:
        if name == "tec":
            warnings.warn("IonexMaps.tec is deprecated; use IonexMaps.TEC", DeprecationWarning,
                          stacklevel=2)
            return self.TEC
        raise AttributeError(f"IonexMaps has no attribute {name!r}")

    def tec_at(self, latitude: ArrayLike, longitude: ArrayLike, time: TimeLike,
               time_interpolation: Literal["rotated", "linear", "nearest"] = "rotated") -> np.ndarray:
        """TEC (TEC units) at places and UTC instants, as vprf-prep takes it
        from the maps: bilinear from the four surrounding nodes and, between
        two map epochs, "rotated" (maps turned with the Earth, then weighted
        in time; the default), "linear" (weighted in time) or "nearest" (the
        map closest in time). Arguments broadcast together; the result has
        their shape. NaN where a node used holds no value (9999).

        Raises ValueError for a place outside the maps or an instant
        outside their time span (never extrapolated).
        """
        if not isinstance(time_interpolation, str):
            raise TypeError("time_interpolation must be a string")
        named = {"latitude": _floats(latitude, "latitude"),
                 "longitude": _floats(longitude, "longitude"),
                 "time": seconds_since_2000(time)}
        shape, flat = _broadcast(named)
        values, status = self._core.interpolate(flat["latitude"], flat["longitude"], flat["time"],
                                                time_interpolation)
        outside = np.flatnonzero(status >= 2)
        if outside.size:
            k = outside[0]
            at = datetimes(flat["time"][k], "s")
            raise ValueError(f"no TEC at latitude {flat['latitude'][k]}, longitude "
                             f"{flat['longitude'][k]}, {at}: {_TEC_STATUS[status[k]]}")
        values[status == 1] = np.nan
        return values.reshape(shape)

    def to_xarray(self) -> Labelled:
        """The maps as an xarray.Dataset: variable TEC (TECU) over time,
        latitude and longitude. Needs xarray."""
        xr = _xarray("IonexMaps.to_xarray")
        tec = (("time", "latitude", "longitude"), self.TEC, {"units": _LAYER_UNITS["TEC"]})
        return xr.Dataset({"TEC": tec}, coords={
            "time": ("time", self.epochs),
            "latitude": ("latitude", self.latitude, _LATITUDE),
            "longitude": ("longitude", self.longitude, _LONGITUDE),
        })

    def __repr__(self) -> str:
        return (f"vprf.IonexMaps({len(self.epochs)} maps {self.epochs[0]} to {self.epochs[-1]}, "
                f"{self.latitude.size} x {self.longitude.size} nodes)")


def read_ionex(*paths: PathLike | Sequence[PathLike]) -> IonexMaps:
    """Reads IONEX files (versions 1.0 and 1.1, 2-D TEC maps) and merges
    them in time order: vprf-prep's reader. Each argument is a path or a
    sequence of paths (for example sorted(glob.glob("CODG*.17I"))), plain,
    gzip or compress. The files must share one grid and follow each other
    in time: where one file's last epoch is the next one's first, the map
    of the file that starts later is kept; files that share more are
    refused (InputError). tec_at gives no value across a gap between maps
    (a missing map or day).

    Raises FileNotFoundError for a missing file, InputError with the
    reader's "FILE:LINE: what is wrong" for a malformed one (or files on
    different grids), TypeError when no path is given.
    """
    names = [name for group in paths for name in _paths(group, "IONEX file")]
    if not names:
        raise TypeError("read_ionex needs at least one IONEX file")
    core, notes = _core.read_ionex([os.fsencode(name) for name in names])
    for note in notes:
        warnings.warn(note, UserWarning, stacklevel=2)
    return IonexMaps(core, tuple(names), tuple(notes))
