"""Grid files: stacks of six grids and single grids (TEC maps), read and
written as the program reads and writes them."""

from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Mapping, Sequence

import numpy as np

from . import _core
from ._arguments import (deprecated_alias as _deprecated_alias, path as _path,
                         require_xarray as _xarray)
from ._arrays import floats as _floats
from ._quantities import (DIAGNOSTIC_LAYERS, LATITUDE as _LATITUDE, LAYER_UNITS as _LAYER_UNITS,
                          LONGITUDE as _LONGITUDE, STACK_LAYERS)
from ._typing import ArrayLike, Labelled, PathLike


@dataclass(frozen=True, eq=False)
class Grid:
    """A grid file: 1-D longitude and latitude (degrees, ascending as
    stored: west to east, south to north) and 2-D layers indexed [latitude,
    longitude]; lon and lat are deprecated aliases of the axes. A six-grid stack
    has layers foF2, hmF2, Hs, tH, Hp and TEC (see STACK_LAYERS); a single
    grid read by read_grid has the layer "values" as stored, one read by
    read_tec_map the layer "TEC" in TEC units.

    The axes of read_grid are the grid-file reader's names of the nodes,
    computed in double precision from the first and last node the file
    stores, (first (n-1-k) + last k) / (n-1) to 15 significant digits, so
    that decimal nodes are exact (lon -28.0 is -28.0, lat 0.3 is 0.3, and
    Dataset.sel finds them), as the NetCDF maps and cubes name them; the
    program computes on nodes whose fractions are formed in single
    precision, which differ in the last digits (-27.99999997): those are
    the axes of a Field read from the file."""

    longitude: np.ndarray
    latitude: np.ndarray
    layers: dict

    lon = _deprecated_alias("Grid", "lon", "longitude")
    lat = _deprecated_alias("Grid", "lat", "latitude")

    @property
    def is_stack(self) -> bool:
        """True for a six-grid stack."""
        return len(self.layers) == len(STACK_LAYERS)

    def __getattr__(self, name: str) -> np.ndarray:
        layers = self.__dict__.get("layers", {})
        if name in layers:
            return layers[name]
        raise AttributeError(f"Grid has no layer or attribute {name!r}")

    def to_xarray(self) -> Labelled:
        """The grid as an xarray.Dataset with coordinates latitude and
        longitude (degrees) and one variable per layer with its units. Needs xarray."""
        xr = _xarray("Grid.to_xarray")
        variables = {}
        for name, values in self.layers.items():
            attributes = {"units": _LAYER_UNITS[name]} if name in _LAYER_UNITS else {}
            variables[name] = (("latitude", "longitude"), values, attributes)
        return xr.Dataset(variables, coords={
            "latitude": ("latitude", self.latitude, _LATITUDE),
            "longitude": ("longitude", self.longitude, _LONGITUDE),
        })


def read_grid(path: PathLike) -> Grid:
    """Reads a grid file (Surfer ASCII "DSAA"): a single grid (layer
    "values", as stored: a TEC map's tenths of TEC units too; read_tec_map
    gives TEC units) or the stack of six the map modes write (its TEC layer
    in TEC units). The axes run from the first to the last node the header
    stores (see Grid). Raises FileNotFoundError for a missing file,
    InputError (with the reader's diagnostic) for a malformed one."""
    name = _path(path, "path")
    if not os.path.isfile(name):
        raise FileNotFoundError(f"grid file does not exist: {name!r}")
    longitude, latitude, layers = _core.read_grid(os.fsencode(name))
    if len(layers) == 1:
        named = {"values": layers[0]}
    elif len(layers) == len(DIAGNOSTIC_LAYERS):
        named = dict(zip(DIAGNOSTIC_LAYERS, layers))
    else:
        named = dict(zip(STACK_LAYERS, layers))
    return Grid(longitude, latitude, named)


def grid_end_lines(path: PathLike) -> list[int]:
    """Where each grid of a grid file ends, as the program reads it: the
    number (from 1) of the last line of each grid, grid after grid until
    only blank lines are left (for tools that cut a stack into its grids).
    Raises FileNotFoundError for a missing file, InputError for a malformed
    one."""
    return list(_core.grid_end_lines(os.fsencode(_path(path, "path"))))


def read_tec_map(path: PathLike) -> Grid:
    """Reads a TEC map file (the job's tec/T... input: a single grid in
    tenths of TEC units) as a Grid whose layer "TEC" is in TEC units (the
    stored values divided by 10). Raises as read_grid does, and ValueError
    for a stack."""
    grid = read_grid(path)
    if grid.is_stack:
        raise ValueError(f"{_path(path, 'path')!r} is a stack of six grids, not a TEC map")
    return Grid(grid.longitude, grid.latitude, {"TEC": grid.layers["values"] / 10.0})


def write_tec_map(path: PathLike, lon: ArrayLike, lat: ArrayLike, TEC: ArrayLike,
                  row_format: str | None = None) -> None:
    """Writes a TEC map file the program reads as a job's TEC map: TEC (TEC
    units, 2-D [lat, lon]) stored in tenths of TEC units, as write_grid
    writes one grid. Raises as write_grid does."""
    tenths = _floats(TEC, "TEC") * 10.0
    write_grid(path, lon, lat, tenths, row_format)


def write_grid(path: PathLike, lon: ArrayLike, lat: ArrayLike,
               values_or_layers: ArrayLike | Sequence[ArrayLike] | Mapping[str, ArrayLike],
               row_format: str | None = None) -> None:
    """Writes a grid file the program's readers read back, values as given
    (a TEC map: see write_tec_map).

    lon, lat: 1-D axes, 2 to 101 nodes each, evenly spaced and ascending
        as the file stores only their first and last node.
    values_or_layers: one 2-D array [lat, lon] (a single grid), or six of
        them (a stack) as a sequence or a dict keyed by STACK_LAYERS.
    row_format: the layout of each row in the configuration file's
        notation, e.g. "(1x,10E14.6)" (default the program's layout: lines
        of 25 values, each in 8 columns with 2 decimals).

    Raises ValueError for malformed arguments and for a value the row
    format cannot show (it would be written as asterisks; the message names
    the value and the format), InputError when the file cannot be written
    (nothing is reported written that is not).
    """
    name = _path(path, "path")
    x = _floats(lon, "lon")
    y = _floats(lat, "lat")
    for axis, values in (("lon", x), ("lat", y)):
        if values.ndim != 1 or not 2 <= values.size <= 101:
            raise ValueError(f"{axis} must be 1-D with 2 to 101 nodes")
        steps = np.diff(values)
        if not (steps > 0).all():
            raise ValueError(f"{axis} must be ascending")
        span = values[-1] - values[0]
        even = values[0] + np.arange(values.size) * (span / (values.size - 1))
        if np.abs(values - even).max() > 1e-6 * max(abs(span), 1.0):
            raise ValueError(f"{axis} must be evenly spaced")
    if isinstance(values_or_layers, dict):
        missing = [k for k in STACK_LAYERS if k not in values_or_layers]
        if missing or len(values_or_layers) != len(STACK_LAYERS):
            raise ValueError(f"a stack's layers are {', '.join(STACK_LAYERS)}")
        layers = [values_or_layers[k] for k in STACK_LAYERS]
    else:
        array = values_or_layers
        if not isinstance(array, (list, tuple)):
            array = np.asarray(array)
            layers = list(array) if array.ndim == 3 else [array]
        else:
            layers = list(array)
            if len(layers) and np.ndim(layers[0]) < 2:
                layers = [np.asarray(array)]
    if len(layers) not in (1, len(STACK_LAYERS)):
        raise ValueError("a grid file holds one layer or a stack of six")
    arrays = []
    for layer in layers:
        values = _floats(layer, "values")
        if values.shape != (y.size, x.size):
            raise ValueError(f"a layer must have the shape (len(lat), len(lon)) = "
                             f"{(y.size, x.size)}, not {values.shape}")
        arrays.append(np.ascontiguousarray(values))
    if row_format is not None and not isinstance(row_format, str):
        raise TypeError("row_format must be a string")
    _core.write_grid(os.fsencode(name), x, y, arrays, row_format)
