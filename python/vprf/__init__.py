"""vprf: vertical electron-density profiles of the ionosphere and
plasmasphere from foF2, hmF2 and TEC, for numpy.

The profile is the sum of two Chapman layers, the F2 layer and a
plasmaspheric layer above the transition height tH; the topside scale
height Hs is searched until the profile's content matches the measured TEC
(load_models(..., solver="root") solves for it instead; Fit.converged tells
which fits reached their TEC).
The fits, densities, grid files and runs are those of the batch program
``vprf``, computed by the same code::

    import vprf
    models = vprf.load_models("demo")
    fit = models.fit("2017-03-15T12:00", 50.0, 14.6, foF2=7.2, hmF2=280.0, tec=15.0)
    fit.hs, fit.tH, fit.hp                      # km
    fit.density([100.0, 300.0, 1000.0])         # electrons per cm^3

Real data in: read_ionex (IONEX global ionosphere maps), read_giro (GIRO
DIDBase ionosonde exports) and prepare (the working directory vprf-prep
writes from them)::

    maps = vprf.read_ionex("CODG0740.17I", "CODG0750.17I")
    station = vprf.read_giro("RL052.txt")
    vprf.prepare(ionex=["CODG0740.17I"], giro=["RL052.txt"], out="work")
    vprf.run("work").status                     # 0

The density as a field of grid stacks (docs/field.md): Field and
FieldSeries (density anywhere, vertical and slant TEC, cubes as xarray)
and read_sp3 (satellite orbits)::

    field = vprf.Field("grd/G201703161200.dat")
    field.density(50.0, 14.6, [200.0, 300.0])   # electrons per cm^3
    field.slant_tec(50.0, 14.6, 0.2, azimuth=120.0, elevation=35.0).total
    orbits = vprf.read_sp3("igs19401.sp3")
    orbits.position("G01", "2017-03-16T12:00")  # ECEF metres

Functions: load_models, density, read_grid, write_grid, run, read_ionex,
read_giro, prepare, read_sp3; classes Field, FieldSeries, Orbits. Errors: InputError (a RuntimeError) for model data,
configuration, grid, IONEX or GIRO files the program refuses, with its
diagnostic ("FILE:LINE: what is wrong"); ValueError, TypeError and
FileNotFoundError for bad arguments.
"""

from __future__ import annotations

import os
import warnings
from dataclasses import dataclass, field

import numpy as np

from . import _core
from ._core import InputError
from ._arrays import broadcast as _broadcast, floats as _floats
from ._times import datetimes, record_times, seconds_since_2000
from ._field import (PER_M3_PER_CM3, TEC_REASONS, Field, FieldSeries, Orbits, Tec,  # noqa: F401
                     read_sp3)

#: The release of vprf this module belongs to.
__version__ = _core.version

__all__ = [
    "__version__",
    "InputError",
    "Models",
    "Fit",
    "Grid",
    "RunResult",
    "load_models",
    "density",
    "read_grid",
    "write_grid",
    "run",
    "IonexMaps",
    "GiroStation",
    "PrepSummary",
    "read_ionex",
    "read_giro",
    "prepare",
    "STACK_LAYERS",
    "PRINTED_HEIGHTS",
    "Field",
    "FieldSeries",
    "Tec",
    "TEC_REASONS",
    "PER_M3_PER_CM3",
    "Orbits",
    "read_sp3",
]

#: Names of the six layers of a grid stack, in file order, and their units.
STACK_LAYERS = ("foF2", "hmF2", "Hs", "tH", "Hp", "TEC")
_LAYER_UNITS = {"foF2": "MHz", "hmF2": "km", "Hs": "km", "tH": "km", "Hp": "km", "TEC": "TECU"}

#: The 343 heights (km) of the printed profile: 90, 95..495 step 5, 500..990
#: step 10, 1000..1980 step 20, 2000..4950 step 50, 5000..9900 step 100,
#: 10000..20000 step 200.
PRINTED_HEIGHTS = np.concatenate([
    [90.0],
    np.arange(95, 500, 5), np.arange(500, 1000, 10), np.arange(1000, 2000, 20),
    np.arange(2000, 5000, 50), np.arange(5000, 10000, 100), np.arange(10000, 20001, 200),
]).astype(float)
PRINTED_HEIGHTS.setflags(write=False)


def _path(value, what: str) -> str:
    if not isinstance(value, (str, bytes, os.PathLike)):
        raise TypeError(f"{what} must be a path (str or os.PathLike), not {type(value).__name__}")
    return os.fsdecode(os.fspath(value))


def _existing_file(value, what: str) -> str:
    path = _path(value, what)
    if not os.path.isfile(path):
        raise FileNotFoundError(f"{what} does not exist: {path!r}")
    return path


def _paths(values, what: str) -> list[str]:
    """One path or a sequence of paths as a list of existing files."""
    if isinstance(values, (str, bytes, os.PathLike)):
        values = [values]
    try:
        return [_existing_file(v, what) for v in values]
    except TypeError:
        raise TypeError(f"{what} must be a path or a sequence of paths") from None


def _existing_directory(value, what: str) -> str:
    path = _path(value, what)
    if not os.path.isdir(path):
        raise FileNotFoundError(f"{what} does not exist: {path!r}")
    return path


class Models:
    """The six model data files of a directory, loaded once, with the
    configuration values that change a fit. Make one with load_models();
    it is read-only and may be shared between threads."""

    def __init__(self, core: _core.Models):
        self._core = core

    @property
    def config(self) -> dict:
        """The fit configuration in use: tecUnitFactor, transitionHeightRatio,
        bottomsideRatio, searchStep, searchStepsMax, searchRounds, auxMode."""
        return self._core.config

    @property
    def load_report(self) -> str:
        """The status lines the program prints while loading the files."""
        return self._core.load_report

    @property
    def solver(self) -> str:
        """How fits find Hs unless Models.fit says otherwise: "search" or
        "root" (see load_models)."""
        return self._core.solver

    def fit(self, time, latitude, longitude, foF2, hmF2, tec, magnetic_latitude=None,
            workers=None, solver=None) -> "Fit":
        """Fits station records: the fit the batch program makes for every
        record of a station series, bit for bit.

        time: UTC as numpy datetime64 (any unit), datetime objects or ISO 8601
            strings; seconds are dropped (floored to the minute) as a station
            series has none.
        latitude, longitude: degrees north and east.
        foF2: MHz; hmF2: km; both limited as the program limits them.
        tec: TEC units; below 0.7 the fit uses 0.7, as the program does.
        magnetic_latitude: degrees, or None to take it from the latitude map
            (as the program's -100; any value outside -90..90 does the same).
        workers: threads fitting side by side (None: every CPU the process
            may use). The results do not depend on it.
        solver: "search" or "root" for these fits, None for the models'
            own (Models.solver).

        The arguments broadcast together; every attribute of the Fit has
        their common shape. Raises ValueError for NaN or infinite values,
        an invalid time, shapes that do not broadcast or no records.
        """
        stamps = record_times(time)
        named = dict(stamps)
        named.update(latitude=_floats(latitude, "latitude"),
                     longitude=_floats(longitude, "longitude"),
                     foF2=_floats(foF2, "foF2"), hmF2=_floats(hmF2, "hmF2"),
                     tec=_floats(tec, "tec"))
        if magnetic_latitude is not None:
            named["magnetic_latitude"] = _floats(magnetic_latitude, "magnetic_latitude")
        shape, flat = _broadcast(named)
        if workers is None:
            workers = _core.available_cpus()
        if isinstance(workers, bool) or not isinstance(workers, (int, np.integer)):
            raise TypeError("workers must be an integer")
        if workers < 1:
            raise ValueError("workers must be at least 1")
        columns = self._core.fit(
            flat["year"], flat["month"], flat["day"], flat["hour"], flat["minute"],
            flat["latitude"], flat["longitude"], flat["foF2"], flat["hmF2"], flat["tec"],
            flat.get("magnetic_latitude"), int(workers), _solver_name(solver, allow_none=True))
        return Fit(self.config["bottomsideRatio"],
                   **{name: values.reshape(shape) for name, values in columns.items()})

    def __repr__(self) -> str:
        return f"vprf.Models(config={self.config!r}, solver={self.solver!r})"


@dataclass(frozen=True, eq=False)
class Fit:
    """Results of Models.fit, one value per record (arrays of the records'
    broadcast shape).

    hs: topside scale height Hs, km; tH: transition height, km;
    nT: F2 density at tH, electrons per cm^3; hp: plasmaspheric scale
    height Hp, km; misfit: |modelled - measured TEC|, TEC units;
    tec_model: the modelled TEC of the profile, TEC units (tec_model - tec
    is the signed misfit: above 0 the profile holds too much);
    converged: misfit below 0.01 TEC units (bool);
    status: warning digits (units: foF2 limited, tens: hmF2 limited,
    1000: Hs at its limit, 2000: tH at its limit; 0 when none);
    ut: universal time, hours; foF2 (MHz) and hmF2 (km) after the peak
    limits; magnetic_latitude and longitude (degrees) as used; tec: the
    TEC fitted (after the floor), TEC units.
    """

    bottomside_ratio: float
    hs: np.ndarray
    tH: np.ndarray
    nT: np.ndarray
    hp: np.ndarray
    misfit: np.ndarray
    status: np.ndarray
    ut: np.ndarray
    foF2: np.ndarray
    hmF2: np.ndarray
    magnetic_latitude: np.ndarray
    longitude: np.ndarray
    tec: np.ndarray
    tec_model: np.ndarray
    converged: np.ndarray

    def __len__(self) -> int:
        return self.hs.size

    def density(self, heights) -> np.ndarray:
        """Density (electrons per cm^3) of every record's profile at the
        heights (km, 1-D): shape (records, heights) for 1-D records, the
        records' shape + (heights,) in general. Equal to the program's
        printed profile before formatting (floored at 1e-71)."""
        return density(heights, self.foF2, self.hmF2, self.hs, self.tH, self.hp,
                       bottomside_ratio=self.bottomside_ratio)


def _solver_name(solver, allow_none=False):
    if solver is None and allow_none:
        return None
    if not isinstance(solver, str):
        raise TypeError(f"solver must be 'search' or 'root', not {type(solver).__name__}")
    return solver


def load_models(directory, config=None, solver="search") -> Models:
    """Loads VPRF.SFK, VPRF.CF4, VPRF.CF5, VPRF.CF3, VPRF.LAT and VPRF.CF6.

    directory: the folder holding the model data files.
    config: None for the program's defaults; a path to a VPRF.INI (its
        values, and its model file names taken relative to directory); or a
        dict of configuration fields (tecUnitFactor, transitionHeightRatio,
        bottomsideRatio, searchStep, searchStepsMax, searchRounds, auxMode),
        the others keeping their defaults.
    solver: how the fits find Hs. "search" (the program's default): the
        stepwise search around the modelled start, which reaches only about
        +-12 km of Hs and often ends short of a measured TEC. "root": the Hs
        at which the profile's content equals the TEC, between 4 and 999 km;
        the search settings are then not used. Fit.converged tells which
        fits reached their TEC in either case.

    Raises FileNotFoundError for a missing directory or configuration file,
    InputError (with the program's diagnostic or status lines) for a missing
    or malformed model file or configuration file, ValueError for an
    unknown or non-finite configuration value or an unknown solver.
    """
    folder = _existing_directory(directory, "model directory")
    name = _solver_name(solver)
    if config is None:
        return Models(_core.load_models(folder, None, None, name))
    if isinstance(config, dict):
        return Models(_core.load_models(folder, None, config, name))
    path = _path(config, "config")
    if not os.path.isfile(path):
        raise FileNotFoundError(f"configuration file does not exist: {path!r}")
    return Models(_core.load_models(folder, path, None, name))


def density(heights, foF2, hmF2, hs, tH, hp, bottomside_ratio=2.5) -> np.ndarray:
    """Density (electrons per cm^3) of two-layer profiles at the heights.

    heights: km, 1-D (or a scalar). foF2 (MHz), hmF2, hs, tH, hp (km)
    broadcast together to the records' shape; the result has that shape
    + (len(heights),), so (records, heights) for 1-D records. Below hmF2 the
    F2 layer's scale height is bottomside_ratio * hs. Equal to the program's
    printed profile before formatting (floored at 1e-71).
    """
    h = _floats(heights, "heights")
    if h.ndim > 1:
        raise ValueError("heights must be 1-D")
    h = np.ascontiguousarray(h.reshape(-1))
    ratio = float(_floats(bottomside_ratio, "bottomside_ratio"))
    named = {"foF2": _floats(foF2, "foF2"), "hmF2": _floats(hmF2, "hmF2"),
             "hs": _floats(hs, "hs"), "tH": _floats(tH, "tH"), "hp": _floats(hp, "hp")}
    shape, flat = _broadcast(named)
    values = _core.density(h, flat["foF2"], flat["hmF2"], flat["hs"], flat["tH"], flat["hp"],
                           ratio)
    return values.reshape(shape + (h.size,))


@dataclass(frozen=True, eq=False)
class Grid:
    """A grid file: 1-D lon and lat (degrees, ascending as stored: west to
    east, south to north) and 2-D layers indexed [lat, lon]. A six-grid stack
    has layers foF2, hmF2, Hs, tH, Hp and TEC (see STACK_LAYERS); a single
    grid (such as a TEC map, in tenths of TEC units) has the layer values."""

    lon: np.ndarray
    lat: np.ndarray
    layers: dict

    @property
    def is_stack(self) -> bool:
        """True for a six-grid stack."""
        return "values" not in self.layers

    def __getattr__(self, name):
        layers = self.__dict__.get("layers", {})
        if name in layers:
            return layers[name]
        raise AttributeError(f"Grid has no layer or attribute {name!r}")

    def to_xarray(self):
        """The grid as an xarray.Dataset with coordinates lat and lon
        (degrees) and one variable per layer with its units. Needs xarray."""
        try:
            import xarray as xr
        except ImportError:
            raise ImportError("Grid.to_xarray needs xarray (Debian: python3-xarray)") from None
        variables = {}
        for name, values in self.layers.items():
            attributes = {"units": _LAYER_UNITS[name]} if name in _LAYER_UNITS else {}
            variables[name] = (("lat", "lon"), values, attributes)
        return xr.Dataset(variables, coords={
            "lat": ("lat", self.lat, {"units": "degrees_north"}),
            "lon": ("lon", self.lon, {"units": "degrees_east"}),
        })


def read_grid(path) -> Grid:
    """Reads a grid file (Surfer ASCII "DSAA"): a single grid or the stack of
    six the map modes write. The axes are the program's: n nodes from the
    header's first to last value. Raises FileNotFoundError for a missing
    file, InputError (with the reader's diagnostic) for a malformed one."""
    name = _path(path, "path")
    if not os.path.isfile(name):
        raise FileNotFoundError(f"grid file does not exist: {name!r}")
    lon, lat, layers = _core.read_grid(name)
    if len(layers) == 1:
        named = {"values": layers[0]}
    else:
        named = dict(zip(STACK_LAYERS, layers))
    return Grid(lon, lat, named)


def write_grid(path, lon, lat, values_or_layers, row_format=None) -> None:
    """Writes a grid file the program's readers read back.

    lon, lat: 1-D axes, 2 to 101 nodes each, evenly spaced and ascending
        as the file stores only their first and last node.
    values_or_layers: one 2-D array [lat, lon] (a single grid), or six of
        them (a stack) as a sequence or a dict keyed by STACK_LAYERS.
    row_format: the layout of each row (default the program's
        "(1x,25F8.2)").

    Raises ValueError for malformed arguments and InputError when the file
    cannot be written (nothing is reported written that is not).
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
    layout = "(1x,25F8.2)" if row_format is None else row_format
    if not isinstance(layout, str):
        raise TypeError("row_format must be a string")
    _core.write_grid(name, x, y, arrays, layout)


@dataclass(frozen=True)
class RunResult:
    """What a run of the batch program gives: status 0, or 2 after a fatal
    input, output or layout fault; console: the text it prints on standard
    output; errors: its diagnostic on standard error (empty for status 0)."""

    status: int
    console: str
    errors: str


def run(directory) -> RunResult:
    """Runs the batch program in a working directory (its VPRF.INI, model
    data, job list and job files), in this process, writing the files the
    program writes. While it runs, the process's working directory is that
    directory (runs take turns). Raises FileNotFoundError when the directory
    does not exist."""
    folder = _existing_directory(directory, "working directory")
    status, console, errors = _core.run(folder)
    return RunResult(status, console.decode("utf-8", "replace"), errors.decode("utf-8", "replace"))


_TEC_STATUS = ("ok", "missing", "outside the maps", "outside the maps", "outside the maps' time span",
               "in a gap between the maps")


class IonexMaps:
    """Vertical-TEC maps of one or more IONEX files on one time line.

    epochs: the maps' epochs, datetime64[s] (UTC), increasing.
    lat, lon: the nodes, degrees, 1-D and ascending (south to north, west to
        east) whatever order the files store them in.
    tec: TEC units, float array [map, lat, lon]; NaN where a file holds 9999
        (no value). The files' exponents are applied.
    files: the files read; warnings: what the reader noticed (for example a
        file holding fewer maps than its header announces), also issued as
        Python warnings.
    """

    def __init__(self, core: _core.TecMaps, files: tuple[str, ...], notes: tuple[str, ...]):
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
        self.lat = np.ascontiguousarray(lat)
        self.lon = np.ascontiguousarray(lon)
        self.tec = np.ascontiguousarray(tec)
        for array in (self.epochs, self.lat, self.lon, self.tec):
            array.setflags(write=False)

    def tec_at(self, latitude, longitude, time, time_interpolation="rotated") -> np.ndarray:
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

    def to_xarray(self):
        """The maps as an xarray.Dataset: variable TEC (TECU) over time, lat
        and lon. Needs xarray."""
        try:
            import xarray as xr
        except ImportError:
            raise ImportError("IonexMaps.to_xarray needs xarray (Debian: python3-xarray)") from None
        return xr.Dataset({"TEC": (("time", "lat", "lon"), self.tec, {"units": "TECU"})}, coords={
            "time": ("time", self.epochs),
            "lat": ("lat", self.lat, {"units": "degrees_north"}),
            "lon": ("lon", self.lon, {"units": "degrees_east"}),
        })

    def __repr__(self) -> str:
        return (f"vprf.IonexMaps({len(self.epochs)} maps {self.epochs[0]} to {self.epochs[-1]}, "
                f"{self.lat.size} x {self.lon.size} nodes)")


def read_ionex(*paths) -> IonexMaps:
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
    core, notes = _core.read_ionex(names)
    for note in notes:
        warnings.warn(note, UserWarning, stacklevel=2)
    return IonexMaps(core, tuple(names), tuple(notes))


@dataclass(frozen=True, eq=False)
class GiroStation:
    """A GIRO DIDBase characteristics export: the station and its records.

    name, code: station name and URSI code ("" when the export gives none);
    latitude, longitude: degrees north and east (-180 < longitude <= 180).
    time: record times, datetime64[ms] (UTC), increasing; cs: autoscaling
    confidence score (0-100, 999 manual scaling, -1 unknown), int32;
    foF2 (MHz), hmF2 (km): NaN where the export has "---".
    duplicates: records at the time of the one before, left out.
    no_data: True when the export reports an error instead of data
    (no_data_reason holds that line); there are then no records.
    """

    name: str
    code: str
    latitude: float
    longitude: float
    time: np.ndarray
    cs: np.ndarray
    foF2: np.ndarray
    hmF2: np.ndarray
    duplicates: int = 0
    no_data: bool = False
    no_data_reason: str = ""

    def __len__(self) -> int:
        return self.time.size


def read_giro(path) -> GiroStation:
    """Reads a GIRO DIDBase text export of ionosonde characteristics (columns
    in any order; foF2, hmF2 and the confidence score are kept): vprf-prep's
    reader. Records are not filtered here.

    Raises FileNotFoundError for a missing file, InputError with the
    reader's "FILE:LINE: what is wrong" for a malformed one.
    """
    d = _core.read_giro(_existing_file(path, "GIRO file"))
    return GiroStation(d["name"], d["code"], d["latitude"], d["longitude"],
                       datetimes(d["time"], "ms"), d["cs"], d["foF2"], d["hmF2"],
                       d["duplicates"], d["no_data"], d["no_data_reason"])


@dataclass(frozen=True)
class PrepSummary:
    """What prepare read, left out and wrote (the counts of vprf-prep's
    summary). text: the summary as the command prints it; progress: its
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
    no_data_files: tuple = field(default_factory=tuple)
    text: str = ""
    progress: str = ""
    messages: str = ""


def _minute(value, name: str) -> str:
    """A UTC time as vprf-prep's YYYY-MM-DDTHH:MM."""
    if np.ndim(value) != 0:
        raise TypeError(f"{name} must be one time")
    seconds = float(seconds_since_2000(value))
    if seconds % 60 != 0:
        raise ValueError(f"{name} must be a whole minute")
    return str(datetimes(seconds, "s").astype("datetime64[m]"))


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


def prepare(*, ionex, giro, out, layout=None, from_=None, to=None, every=60, box=None,
            nodes=None, time_interpolation="rotated", min_confidence=70, models=None,
            force=False) -> PrepSummary:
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
        the bundled SYNTHETIC set (with a warning). force: replace an
        existing non-empty out that is a working directory (holds VPRF.INI)
        as a whole, in one step.

    Warnings ("vprf-prep: warning: ...") are also issued as Python warnings.
    Raises FileNotFoundError for a missing input file or models directory,
    TypeError or ValueError for bad arguments, InputError with the reader's
    "FILE:LINE: what is wrong" (or the command's message) for a malformed
    file, overlapping IONEX files, no GIRO file with data, a plan the maps
    cannot serve or a failed write; out is then left as it was.
    """
    arguments = []
    for name in _paths(ionex, "IONEX file"):
        arguments += ["--ionex", name]
    for name in _paths(giro, "GIRO file"):
        arguments += ["--giro", name]
    arguments += ["--out", _path(out, "out")]
    if layout is not None:
        arguments += ["--layout", _string(layout, "layout")]
    if from_ is not None:
        arguments += ["--from", _minute(from_, "from_")]
    if to is not None:
        arguments += ["--to", _minute(to, "to")]
    arguments += ["--every", str(_integer(every, "every"))]
    if box is not None:
        values = _floats(box, "box")
        if values.shape != (4,):
            raise ValueError("box is (west, east, south, north)")
        arguments += ["--box"] + [repr(float(v)) for v in values]
    if nodes is not None:
        if np.shape(nodes) != (2,):
            raise ValueError("nodes is (nx, ny)")
        arguments += ["--nodes"] + [str(_integer(n, "nodes")) for n in nodes]
    arguments += ["--time-interpolation", _string(time_interpolation, "time_interpolation")]
    arguments += ["--min-confidence", str(_integer(min_confidence, "min_confidence"))]
    if models is not None:
        arguments += ["--models", _existing_directory(models, "models directory")]
    if force:
        arguments.append("--force")
    d = _core.prepare(arguments, _bundled_models())
    for line in d["messages"].splitlines():
        if line.startswith("vprf-prep: warning: "):
            warnings.warn(line[len("vprf-prep: warning: "):], UserWarning, stacklevel=2)
    d["no_data_files"] = tuple(d["no_data_files"])
    return PrepSummary(out=_path(out, "out"), **d)


def _integer(value, name: str) -> int:
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name} must be an integer")
    return int(value)


def _string(value, name: str) -> str:
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a string")
    return value
