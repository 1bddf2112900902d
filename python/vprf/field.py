"""The electron density of grid stacks as a field in three dimensions and
time: density anywhere in the maps' box, vertical TEC, slant TEC along lines
of sight above the WGS84 ellipsoid."""

from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Sequence

import numpy as np

from . import _core
from ._arrays import broadcast as _broadcast, floats as _floats, workers as _workers
from ._arguments import deprecated_alias as _deprecated_alias, require_xarray as _xarray
from ._quantities import LATITUDE, LONGITUDE, STACK_LAYERS
from ._times import datetimes, seconds_since_2000
from .grid import Grid
from ._typing import ArrayLike, Labelled, PathLike, TimeLike

#: Densities are electrons per cm^3; times this factor, per m^3.
PER_M3_PER_CM3 = 1e6

#: The meaning of each TEC reason code.
TEC_REASONS = {code: _core.tec_reason(code) for code in range(5)}


@dataclass(frozen=True, eq=False)
class Tec:
    """TEC of paths, arrays of the arguments' broadcast shape.

    total: TEC units (1e16 electrons per m^2); above_1000km: its part above
    1000 km; reason: 0 where there is a value, else why not (TEC_REASONS:
    1 below the horizon, 2 leaves the box, 3 receiver above the top,
    4 outside the time span); both TEC arrays are NaN there. For slant TEC,
    azimuth and elevation (degrees) of each line of sight, as seen from the
    receiver.
    """

    total: np.ndarray
    above_1000km: np.ndarray
    reason: np.ndarray
    azimuth: np.ndarray | None = None
    elevation: np.ndarray | None = None


class _FieldBase:
    _core: _core.Field

    def _density(self, latitude, longitude, height, time, workers):
        named = {"latitude": _floats(latitude, "latitude"), "longitude": _floats(longitude, "longitude"),
                 "height": _floats(height, "height"), "time": time}
        shape, flat = _broadcast(named)
        return self._core.density(flat["latitude"], flat["longitude"], flat["height"], flat["time"],
                                  _workers(workers)).reshape(shape)

    def _vertical_tec(self, latitude, longitude, time, bottom, top) -> Tec:
        named = {"latitude": _floats(latitude, "latitude"), "longitude": _floats(longitude, "longitude"),
                 "time": time}
        shape, flat = _broadcast(named)
        total, above, reason = self._core.vertical_tec(flat["latitude"], flat["longitude"], flat["time"],
                                                       float(bottom), float(top))
        return Tec(total.reshape(shape), above.reshape(shape), reason.reshape(shape))

    def _slant_tec(self, receiver_latitude, receiver_longitude, receiver_height, azimuth, elevation, satellite,
                   time, top, workers) -> Tec:
        named = {"receiver_latitude": _floats(receiver_latitude, "receiver_latitude"),
                 "receiver_longitude": _floats(receiver_longitude, "receiver_longitude"),
                 "receiver_height": _floats(receiver_height, "receiver_height"), "time": time}
        if satellite is None:
            if azimuth is None or elevation is None:
                raise TypeError("slant_tec needs azimuth and elevation, or satellite")
            named["azimuth"] = _floats(azimuth, "azimuth")
            named["elevation"] = _floats(elevation, "elevation")
        else:
            if azimuth is not None or elevation is not None:
                raise TypeError("give azimuth and elevation or satellite, not both")
            position = _floats(satellite, "satellite")
            if position.ndim < 1 or position.shape[-1] != 3:
                raise ValueError("satellite must have a last axis of 3 (ECEF x, y, z in metres)")
            for k, axis in enumerate("xyz"):
                named["satellite_" + axis] = position[..., k]
        shape, flat = _broadcast(named)
        satellites = None
        if satellite is not None:
            satellites = np.ascontiguousarray(
                np.stack([flat["satellite_x"], flat["satellite_y"], flat["satellite_z"]], axis=-1))
        total, above, reason, az, el = self._core.slant_tec(
            flat["receiver_latitude"], flat["receiver_longitude"], flat["receiver_height"],
            flat.get("azimuth"), flat.get("elevation"), satellites, flat["time"], float(top), _workers(workers))
        return Tec(*(a.reshape(shape) for a in (total, above, reason, az, el)))

    def _dataset(self, cube, heights, time, epochs=None):
        xr = _xarray("to_xarray")
        dims = ("height", "latitude", "longitude")
        coords = {
            "height": ("height", heights, {"units": "km", "long_name": "height above the WGS84 ellipsoid",
                                           "positive": "up"}),
            "latitude": ("latitude", np.asarray(self._core.lat), LATITUDE),
            "longitude": ("longitude", np.asarray(self._core.lon), LONGITUDE),
        }
        if epochs is not None:
            dims = ("time",) + dims
            coords["time"] = ("time", epochs)
        attributes = {"units": "m-3", "long_name": "electron density"}
        return xr.Dataset({"electron_density": (dims, cube * PER_M3_PER_CM3, attributes)}, coords=coords,
                          attrs={"Conventions": "CF-1.8"})


def _heights(heights) -> np.ndarray:
    h = np.ascontiguousarray(_floats(heights, "heights").reshape(-1))
    if h.size == 0:
        raise ValueError("heights must not be empty")
    return h


class Field(_FieldBase):
    """The field of one six-grid stack (see docs/field.md).

    source: the path of a stack the map modes write, or a vprf.Grid stack.
    bottomside_ratio: below hmF2 the F2 layer's scale height is this
        multiple of Hs (the program's 2.5).
    time: the stack's epoch (datetime64, datetime or ISO string); by
        default read from a file name G<yyyyMMddhhmm>.dat, else unknown.

    Between the nodes the parameters foF2, hmF2, Hs, tH and Hp are
    interpolated bilinearly and the density is the profile they make; NaN
    outside the box and 85..20000 km.
    """

    def __init__(self, source: PathLike | Grid, bottomside_ratio: float = 2.5,
                 time: TimeLike | None = None) -> None:
        ratio = float(_floats(bottomside_ratio, "bottomside_ratio"))
        epoch = np.nan if time is None else float(seconds_since_2000(time))
        if isinstance(source, Grid):
            if not source.is_stack:
                raise ValueError("a Field is drawn from a six-grid stack, not a single grid")
            self._core = _core.field_from_stack(np.asarray(source.longitude, dtype=np.float64),
                                                np.asarray(source.latitude, dtype=np.float64), _layers(source), ratio,
                                                epoch)
        elif isinstance(source, (str, bytes, os.PathLike)):
            path = os.fsdecode(os.fspath(source))
            if not os.path.isfile(path):
                raise FileNotFoundError(f"grid stack does not exist: {path!r}")
            # Read by the library's grid-file reader with or without a time:
            # the field's nodes are the reader's, as vprf-stec and vprf-cube use.
            self._core = _core.field_from_file(os.fsencode(path), ratio, epoch)
        else:
            raise TypeError("source must be a path of a grid stack or a vprf.Grid stack")
        self.source = source

    @property
    def epoch(self) -> np.datetime64 | None:
        """The stack's epoch as datetime64[s], or None when not known."""
        t = self._core.epoch
        return None if np.isnan(t) else datetimes(t, "s")

    @property
    def latitude(self) -> np.ndarray:
        """The stack's latitude nodes, degrees, south to north."""
        return np.asarray(self._core.lat)

    @property
    def longitude(self) -> np.ndarray:
        """The stack's longitude nodes, degrees, west to east."""
        return np.asarray(self._core.lon)

    lat = _deprecated_alias("Field", "lat", "latitude")
    lon = _deprecated_alias("Field", "lon", "longitude")

    def density(self, latitude: ArrayLike, longitude: ArrayLike, height: ArrayLike,
                workers: int | None = None) -> np.ndarray:
        """Electron density (electrons per cm^3; times PER_M3_PER_CM3 for
        m^-3) at places (degrees) and heights (km above the ellipsoid),
        broadcast together. NaN outside the box or 85..20000 km."""
        return self._density(latitude, longitude, height, 0.0, workers)

    def vertical_tec(self, latitude: ArrayLike, longitude: ArrayLike, bottom: float = 85.0,
                     top: float = 20000.0) -> Tec:
        """Vertical TEC (TEC units) from bottom to top km at places, with
        the part above 1000 km; reason 2 outside the box."""
        return self._vertical_tec(latitude, longitude, 0.0, bottom, top)

    def slant_tec(self, receiver_latitude: ArrayLike, receiver_longitude: ArrayLike, receiver_height: ArrayLike,
                  azimuth: ArrayLike | None = None, elevation: ArrayLike | None = None,
                  satellite: ArrayLike | None = None, top: float = 20000.0, workers: int | None = None) -> Tec:
        """Slant TEC (TEC units) from receivers (degrees, km above the
        WGS84 ellipsoid) along azimuth and elevation (degrees) or to
        satellites (ECEF metres, last axis 3), up to the satellite or the
        top height, with the part above 1000 km; arguments broadcast
        together. Rays run side by side on `workers` threads (default every
        CPU); the values do not depend on it."""
        return self._slant_tec(receiver_latitude, receiver_longitude, receiver_height, azimuth, elevation,
                               satellite, 0.0, top, workers)

    def to_xarray(self, heights: ArrayLike, workers: int | None = None) -> Labelled:
        """The density at the stack's nodes and the heights (km) as an
        xarray.Dataset: electron_density (m^-3) over (height, latitude,
        longitude), as vprf-cube writes it. Needs xarray."""
        h = _heights(heights)
        cube = self._core.cube(0.0, h, self.latitude, self.longitude, _workers(workers))
        return self._dataset(cube, h, None)

    def __repr__(self) -> str:
        return f"vprf.Field({self.latitude.size} x {self.longitude.size} nodes, epoch {self.epoch})"


def _layers(grid):
    """The six layers of a vprf.Grid stack in file order."""
    return [np.ascontiguousarray(grid.layers[k], dtype=np.float64) for k in STACK_LAYERS]


class FieldSeries(_FieldBase):
    """Fields of stacks of increasing epochs; the parameters linear in time
    between them, NaN (reason 4) outside the first to last epoch.

    sources: paths of stacks G<yyyyMMddhhmm>.dat or Fields with known
    epochs, in any order (sorted by epoch); all with one bottomside ratio.
    The methods are those of Field with a time (datetime64, datetime or ISO
    string, broadcast with the other arguments). A series of one stack has
    no span to interpolate in: its field holds at every time, as vprf-stec
    with a single --grid takes it.
    """

    def __init__(self, sources: PathLike | Field | Sequence[PathLike | Field],
                 bottomside_ratio: float = 2.5) -> None:
        if isinstance(sources, (str, bytes, os.PathLike, Field)):
            sources = [sources]
        fields = [s if isinstance(s, Field) else Field(s, bottomside_ratio) for s in sources]
        if not fields:
            raise ValueError("a FieldSeries needs at least one stack")
        for field in fields:
            if field.epoch is None:
                raise ValueError(f"the epoch of {field.source!r} is not known: name it G<yyyyMMddhhmm>.dat "
                                 "or give Field(..., time=)")
        fields.sort(key=lambda f: f.epoch)
        self.fields = tuple(fields)
        self._core = _core.field_series([f._core for f in fields])
        self._first = fields[0]

    @property
    def epochs(self) -> np.ndarray:
        return datetimes(np.asarray(self._core.epochs), "s")

    def density(self, latitude: ArrayLike, longitude: ArrayLike, height: ArrayLike, time: TimeLike,
                workers: int | None = None) -> np.ndarray:
        return self._density(latitude, longitude, height, seconds_since_2000(time), workers)

    def vertical_tec(self, latitude: ArrayLike, longitude: ArrayLike, time: TimeLike, bottom: float = 85.0,
                     top: float = 20000.0) -> Tec:
        return self._vertical_tec(latitude, longitude, seconds_since_2000(time), bottom, top)

    def slant_tec(self, receiver_latitude: ArrayLike, receiver_longitude: ArrayLike, receiver_height: ArrayLike,
                  time: TimeLike, azimuth: ArrayLike | None = None, elevation: ArrayLike | None = None,
                  satellite: ArrayLike | None = None, top: float = 20000.0, workers: int | None = None) -> Tec:
        return self._slant_tec(receiver_latitude, receiver_longitude, receiver_height, azimuth, elevation,
                               satellite, seconds_since_2000(time), top, workers)

    def to_xarray(self, heights: ArrayLike, times: TimeLike | None = None,
                  workers: int | None = None) -> Labelled:
        """electron_density (m^-3) over (time, height, latitude, longitude)
        on the first stack's nodes, at the times (default the epochs), as
        vprf-cube writes it."""
        h = _heights(heights)
        at = self.epochs if times is None else np.atleast_1d(np.asarray(times, dtype="datetime64[s]"))
        seconds = np.atleast_1d(seconds_since_2000(at))
        lat, lon = self._first.latitude, self._first.longitude
        cube = np.stack([self._core.cube(float(t), h, lat, lon, _workers(workers)) for t in seconds])
        return self._first._dataset(cube, h, None, epochs=at)

    def __repr__(self) -> str:
        return f"vprf.FieldSeries({len(self.fields)} stacks {self.epochs[0]} to {self.epochs[-1]})"
