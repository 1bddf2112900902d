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
    fit = models.fit("2017-03-15T12:00", 50.0, 14.6, foF2=7.2, hmF2=280.0, TEC=15.0)
    fit.Hs, fit.tH, fit.Hp                      # km
    fit.density([100.0, 300.0, 1000.0])         # electrons per cm^3

Every quantity has one spelling in fits, grids and Datasets: foF2 (MHz),
hmF2, Hs, tH, Hp (km), nT (electrons per cm^3) and TEC (TEC units, TECU);
the fit's lowercase hs, hp and tec remain as deprecated aliases.

xarray and Dask: Models.fit_dataset fits the variables of a Dataset
(Dask-backed ones stay lazy and compute on any scheduler); Fit.to_xarray
and Fit.density(..., as_xarray=True) give labelled results.

Real data in: read_ionex (IONEX global ionosphere maps), read_giro (GIRO
DIDBase ionosonde exports) and prepare (the working directory vprf-prep
writes from them)::

    maps = vprf.read_ionex("CODG0740.17I", "CODG0750.17I")
    station = vprf.read_giro("RL052.txt")
    vprf.prepare(ionex=["CODG0740.17I"], giro=["RL052.txt"], out="work")
    vprf.run("work").status                     # 0

The comparison of observed densities with the model (sounding lines of
the run modes 3, 13, 23, 33) as a Dataset, and its accuracy by height::

    ds = vprf.read_soundings("dat/D201703161200.dat")
    vprf.sounding_statistics(ds)                # bias, rms of log10(o/m) by band

The density as a field of grid stacks (docs/field.md): Field and
FieldSeries (density anywhere, vertical and slant TEC, cubes as xarray)
and read_sp3 (satellite orbits)::

    field = vprf.Field("grd/G201703161200.dat")
    field.density(50.0, 14.6, [200.0, 300.0])   # electrons per cm^3
    field.slant_tec(50.0, 14.6, 0.2, azimuth=120.0, elevation=35.0).total
    orbits = vprf.read_sp3("igs19401.sp3")
    orbits.position("G01", "2017-03-16T12:00")  # ECEF metres

Functions: load_models, density, status_flags, read_grid, write_grid,
read_tec_map, write_tec_map, run, read_ionex, read_giro, prepare, read_sp3,
read_observations, read_soundings, sounding_statistics, sounding_statistics_text,
and for tools that lay out runs or cut grid files read_run_config,
job_files and grid_end_lines;
classes Field, FieldSeries, Orbits. Errors: InputError (a RuntimeError) for
model data, configuration, grid, IONEX or GIRO files the program refuses,
with its diagnostic ("FILE:LINE: what is wrong"); ValueError, TypeError and
FileNotFoundError for bad arguments. Warnings: IndexWarning for records on
dates the daily index file does not give.
"""

from __future__ import annotations

import os
import threading
import warnings
from dataclasses import dataclass, field, fields

import numpy as np

from . import _core
from ._core import InputError
from ._arrays import broadcast as _broadcast, floats as _floats, workers as _workers
from ._times import datetimes, record_times, seconds_since_2000
from ._field import (PER_M3_PER_CM3, TEC_REASONS, Field, FieldSeries, Orbits, Tec,  # noqa: F401
                     read_sp3)
from ._soundings import (DEFAULT_HEIGHT_BANDS, SOUNDING_VARIABLES, STATISTICS_COLUMNS,  # noqa: F401
                         read_observations, read_soundings, sounding_statistics,
                         sounding_statistics_text)

#: The release of vprf this module belongs to.
__version__ = _core.version

__all__ = [
    "__version__",
    "InputError",
    "IndexWarning",
    "Models",
    "Fit",
    "Grid",
    "RunResult",
    "load_models",
    "density",
    "status_flags",
    "fit_flags",
    "FIT_FLAGS",
    "read_grid",
    "write_grid",
    "read_tec_map",
    "write_tec_map",
    "run",
    "read_run_config",
    "job_files",
    "grid_end_lines",
    "IonexMaps",
    "GiroStation",
    "PrepSummary",
    "read_ionex",
    "read_giro",
    "prepare",
    "STACK_LAYERS",
    "DIAGNOSTIC_LAYERS",
    "STATUS_FLAGS",
    "PRINTED_HEIGHTS",
    "Field",
    "FieldSeries",
    "Tec",
    "TEC_REASONS",
    "PER_M3_PER_CM3",
    "Orbits",
    "read_sp3",
    "read_soundings",
    "read_observations",
    "sounding_statistics",
    "sounding_statistics_text",
    "SOUNDING_VARIABLES",
    "STATISTICS_COLUMNS",
    "DEFAULT_HEIGHT_BANDS",
]

#: Names of the six layers of a grid stack, in file order, and their units
#: (the spelling of these quantities everywhere in the module).
STACK_LAYERS = ("foF2", "hmF2", "Hs", "tH", "Hp", "TEC")
#: Layers of a grid stack's fit diagnostics (grd/G....fit.dat): the modelled
#: minus the layer's TEC (TECU), converged (1/0) and the fit's flags (FIT_FLAGS bits).
DIAGNOSTIC_LAYERS = ("misfit", "converged", "flags")
_LAYER_UNITS = {"foF2": "MHz", "hmF2": "km", "Hs": "km", "tH": "km", "Hp": "km", "TEC": "TECU"}

#: The 343 heights (km) of the printed profile, from the core: 90, 95..495
#: step 5, 500..990 step 10, 1000..1980 step 20, 2000..4950 step 50,
#: 5000..9900 step 100, 10000..20000 step 200.
PRINTED_HEIGHTS = np.array(_core.printed_heights, dtype=float)
PRINTED_HEIGHTS.setflags(write=False)


def _path(value, what: str) -> str:
    """A path as str; names that are not UTF-8 keep their bytes as the file
    system's surrogate escapes, and go to the core as os.fsencode(path)."""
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


class IndexWarning(UserWarning):
    """Records on dates the daily index file (VPRF.SFK) does not give: the
    fit takes their activity indices as 0, as the program does. Issued once
    per fit with the count; Fit.indices_missing flags the records."""


# Configuration fields of load_models: the type each takes.
_CONFIG_FIELDS = {"tecUnitFactor": float, "transitionHeightRatio": float,
                  "bottomsideRatio": float, "searchStep": float, "searchStepsMax": int,
                  "searchRounds": int, "auxMode": int}


def _config_values(config: dict) -> dict:
    """The configuration dict with its types checked (TypeError naming the
    field); unknown fields and ranges are left to the library (ValueError)."""
    values = {}
    for name, value in config.items():
        kind = _CONFIG_FIELDS.get(name)
        if kind is None:
            values[name] = value  # refused by the library with the known fields
            continue
        if isinstance(value, (bool, np.bool_)):
            raise TypeError(f"configuration value {name} must be a number, not bool")
        if kind is int and isinstance(value, (int, np.integer)):
            if not -2**31 <= value < 2**31:
                raise ValueError(f"configuration value {name} {value} is beyond a 32-bit integer")
            values[name] = int(value)
        elif kind is float and isinstance(value, (int, float, np.integer, np.floating)):
            values[name] = float(value)
        else:
            wanted = "an integer" if kind is int else "a number"
            raise TypeError(f"configuration value {name} must be {wanted}, "
                            f"not {type(value).__name__}")
    return values


def _progress_bar(total: int, enabled):
    """A callback showing the records fitted on a tqdm bar (when tqdm is
    installed and enabled), and a function closing it; (None, no-op) else."""
    if not isinstance(enabled, (bool, np.bool_)):
        raise TypeError(f"progress must be True or False, not {type(enabled).__name__}")
    if not enabled:
        return None, lambda: None
    try:
        from tqdm.auto import tqdm
    except ImportError:
        return None, lambda: None
    bar = tqdm(total=total, unit="record")

    def advance(fitted):
        bar.update(fitted - bar.n)

    return advance, bar.close


# Models loaded in this process, by directory and configuration: what an
# unpickled Models reuses, so that a process loads each set once.
_MODELS_IN_PROCESS: dict = {}
_MODELS_LOCK = threading.RLock()


def _config_key(config):
    return tuple(sorted(config.items())) if isinstance(config, dict) else config


def _models_in_process(directory: str, config, solver: str = "search") -> "Models":
    with _MODELS_LOCK:
        models = _MODELS_IN_PROCESS.get((directory, _config_key(config), solver))
        return models if models is not None else load_models(directory, config, solver)


class Models:
    """The six model data files of a directory, loaded once, with the
    configuration values that change a fit. Make one with load_models();
    it is read-only and may be shared between threads. A pickled Models
    carries its directory, configuration and solver (paths absolute) and is
    loaded again once per process where it is unpickled, as Dask workers
    do."""

    def __init__(self, core: _core.Models, directory: str, config=None, solver="search"):
        self._core = core
        self._directory = directory
        self._config_source = config
        self._solver = solver

    def __reduce__(self):
        return (_models_in_process, (self._directory, self._config_source, self._solver))

    @property
    def directory(self) -> str:
        """The model data directory (absolute)."""
        return self._directory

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
    def index_days(self) -> int:
        """Days the daily index file (VPRF.SFK) gave: its records up to its
        end or its first malformed line, as the program reads it."""
        return self._core.index_days

    @property
    def solver(self) -> str:
        """How fits find Hs unless Models.fit says otherwise: "search" or
        "root" (see load_models)."""
        return self._core.solver

    def fit(self, time, latitude, longitude, foF2, hmF2, TEC=None, magnetic_latitude=None,
            workers=None, solver=None, *, progress=False, tec=None) -> "Fit":
        """Fits station records: the fit the batch program makes for every
        record of a station series, bit for bit.

        time: UTC as numpy datetime64 (any unit), datetime objects or ISO 8601
            strings; seconds are dropped (floored to the minute) as a station
            series has none.
        latitude: degrees north, -90..90.
        longitude: degrees east, any turn: within -180..360 as the program
            takes it (above 180 less 360), outside first brought into
            -180..180 by whole turns.
        foF2: MHz; hmF2: km; both limited as the program limits them.
        TEC: TEC units; below 0.7 the fit uses 0.7, as the program does.
            (tec=: deprecated spelling.)
        magnetic_latitude: degrees, or None to take it from the latitude map
            (as the program's -100; any value outside -90..90 does the same).
        workers: threads fitting side by side (None: every CPU the process
            may use; more are capped to that; below 1 refused). The results
            do not depend on it.
        solver: "search" or "root" for these fits, None for the models'
            own (Models.solver).
        progress: True shows a progress bar (tqdm, when installed).

        The arguments broadcast together; every array of the Fit has their
        common shape. Ctrl-C stops the fit within about a tenth of a second
        (KeyboardInterrupt). Raises ValueError for NaN or infinite values,
        a latitude outside -90..90, an invalid time, shapes that do not
        broadcast or no records; TypeError for values of the wrong type.
        Warns IndexWarning when dates lie outside the daily index file.
        """
        TEC = _renamed_argument(TEC, tec, "TEC", "tec")
        if TEC is None:
            raise TypeError("fit() needs TEC")
        stamps = record_times(time)
        named = dict(stamps)
        named.update(latitude=_floats(latitude, "latitude"),
                     longitude=_floats(longitude, "longitude"),
                     foF2=_floats(foF2, "foF2"), hmF2=_floats(hmF2, "hmF2"),
                     TEC=_floats(TEC, "TEC"))
        if magnetic_latitude is not None:
            named["magnetic_latitude"] = _floats(magnetic_latitude, "magnetic_latitude")
        threads = _workers(workers)
        shape, flat = _broadcast(named)
        advance, close = _progress_bar(flat["year"].size, progress)
        try:
            columns = self._core.fit(
                flat["year"], flat["month"], flat["day"], flat["hour"], flat["minute"],
                flat["latitude"], flat["longitude"], flat["foF2"], flat["hmF2"], flat["TEC"],
                flat.get("magnetic_latitude"), threads,
                _solver_name(solver, allow_none=True), advance)
        finally:
            close()
        missing = int(columns["indices_missing"].sum())
        if missing:
            warnings.warn(f"{missing} of {columns['indices_missing'].size} records fall on dates "
                          f"the daily index file does not give (it has {self.index_days} days); "
                          f"their activity indices are taken as 0", IndexWarning, stacklevel=2)
        return Fit(self.config["bottomsideRatio"],
                   **{name: values.reshape(shape) for name, values in columns.items()})

    def fit_dataset(self, ds, *, time="time", latitude="latitude", longitude="longitude",
                    foF2="foF2", hmF2="hmF2", TEC="TEC", magnetic_latitude=None, solver=None,
                    workers=None):
        """Fits the records of an xarray Dataset: Models.fit on its variables,
        broadcast by dimension names, giving a Dataset of the results on the
        same dimensions and coordinates.

        time, latitude, longitude, foF2, hmF2, TEC, magnetic_latitude: the
            names of the variables (or coordinates) holding them, or
            DataArrays or scalars; magnetic_latitude None takes it from the
            latitude map.
        solver: "search" or "root" for these fits, None for the models' own.
        workers: threads per block (None: every CPU for in-memory inputs,
            1 per block for Dask-backed ones, as Dask runs the blocks side
            by side).

        Dask-backed inputs stay lazy (one fit per block, on any Dask
        scheduler, local or distributed); in-memory inputs are fitted at
        once. The result holds Hs, tH, nT, Hp, misfit, TEC, TEC_model,
        status, converged, indices_missing, magnetic_latitude, ut, foF2 and
        hmF2, each with units and a long name. Needs xarray (and dask for
        lazy inputs).
        """
        xr = _xarray("Models.fit_dataset")
        sources = {"time": time, "latitude": latitude, "longitude": longitude, "foF2": foF2,
                   "hmF2": hmF2, "TEC": TEC}
        if magnetic_latitude is not None:
            sources["magnetic_latitude"] = magnetic_latitude
        inputs = {}
        for role, source in sources.items():
            if isinstance(source, str):
                if source not in ds.variables:
                    raise ValueError(f"{role}: the Dataset has no variable {source!r} "
                                     f"(it has {', '.join(map(str, ds.variables))})")
                inputs[role] = ds[source]
            elif isinstance(source, xr.DataArray):
                inputs[role] = source
            else:
                inputs[role] = xr.DataArray(source)
        arrays = xr.broadcast(*inputs.values())
        lazy = any(a.chunks is not None for a in arrays)
        threads = _workers(1 if lazy and workers is None else workers)
        names = _dataset_variables()
        options = {"workers": threads, "solver": _solver_name(solver, allow_none=True)}
        fitted = xr.apply_ufunc(
            _fit_block, *arrays,
            kwargs={"models": self, "roles": tuple(inputs), "names": names, "options": options},
            output_core_dims=[()] * len(names), dask="parallelized",
            output_dtypes=[_FIT_VARIABLES[name][2] for name in names])
        result = xr.Dataset({name: values for name, values in zip(names, fitted)})
        for name in names:
            units, long_name, _ = _FIT_VARIABLES[name]
            result[name].attrs.update({"units": units, "long_name": long_name} if units else
                                      {"long_name": long_name})
        result.attrs["bottomside_ratio"] = self.config["bottomsideRatio"]
        return result

    def __repr__(self) -> str:
        return (f"vprf.Models({self._directory!r}, {self.index_days} days of daily indices, "
                f"config={self.config!r}, solver={self.solver!r})")


# Variables of a fit in a Dataset: units, long name and type.
_FIT_VARIABLES = {
    "Hs": ("km", "topside scale height", np.float64),
    "tH": ("km", "transition height", np.float64),
    "nT": ("cm-3", "F2-layer electron density at the transition height", np.float64),
    "Hp": ("km", "plasmaspheric scale height", np.float64),
    "misfit": ("TECU", "|modelled - measured TEC|", np.float64),
    "TEC": ("TECU", "TEC fitted (measured, at least 0.7)", np.float64),
    "TEC_model": ("TECU", "TEC of the fitted profile", np.float64),
    "status": ("", "fit status (see vprf.status_flags)", np.int32),
    "converged": ("", "misfit below 0.01 TECU, tH and Hp within the profile", np.bool_),
    "indices_missing": ("", "date not in the daily index file (indices taken as 0)", np.bool_),
    "flags": ("", "limits and fallbacks the fit met (bits, see vprf.FIT_FLAGS)", np.uint32),
    "magnetic_latitude": ("degrees_north", "magnetic latitude used", np.float64),
    "longitude": ("degrees_east", "longitude used", np.float64),
    "ut": ("h", "universal time", np.float64),
    "foF2": ("MHz", "F2-layer critical frequency after the peak limits", np.float64),
    "hmF2": ("km", "F2-layer peak height after the peak limits", np.float64),
}
# Fit fields a Dataset of a fit leaves out: the inputs' own coordinates
# already give the place.
_DATASET_OMITS = ("longitude",)


def _dataset_variables() -> tuple:
    """The names of the variables of a fit's Dataset: the Fit's fields in
    _FIT_VARIABLES order."""
    return tuple(name for name in _FIT_VARIABLES
                 if name in Fit.__dataclass_fields__ and name not in _DATASET_OMITS)


def _fit_block(*arrays, models, roles, names, options):
    """One block of Models.fit_dataset: numpy arrays in, one array per
    variable out, all of the block's shape."""
    named = dict(zip(roles, arrays))
    if named["TEC"].size == 0:
        return tuple(np.empty(named["TEC"].shape, _FIT_VARIABLES[n][2]) for n in names)
    fit = models.fit(named["time"], named["latitude"], named["longitude"], named["foF2"],
                     named["hmF2"], named["TEC"], named.get("magnetic_latitude"), **options)
    return tuple(getattr(fit, name) for name in names)


def _xarray(what: str):
    try:
        import xarray as xr
    except ImportError:
        raise ImportError(f"{what} needs xarray (Debian: python3-xarray)") from None
    return xr


def _renamed_argument(value, old_value, name: str, old_name: str):
    """The value of an argument given by its name or its deprecated one."""
    if old_value is None:
        return value
    if value is not None:
        raise TypeError(f"give {name} or {old_name} (deprecated), not both")
    warnings.warn(f"the argument {old_name} is deprecated; call it {name}", DeprecationWarning,
                  stacklevel=3)
    return old_value


# Fit attributes renamed to the spelling the grids and Datasets use.
_DEPRECATED_FIT_NAMES = {"hs": "Hs", "hp": "Hp", "tec": "TEC", "tec_model": "TEC_model"}

#: Flags of a fit's status (status_flags): what each says and how it is coded.
STATUS_FLAGS = {
    "foF2_raised": "foF2 below 1 MHz, raised to 1 (units digit 1)",
    "foF2_lowered": "foF2 above 16 MHz, lowered to 16 (units digit 2)",
    "hmF2_raised": "hmF2 below 77 km, raised to 77 (tens digit 1)",
    "hmF2_lowered": "hmF2 above 990 km, lowered to 990 (tens digit 2)",
    "model_inputs_outside": "model inputs outside the range of the scale-height model "
                            "(1000 each) or of the transition model (2000 each)",
}


#: Bits of a fit's flags (Fit.flags, the flags layer of a map's diagnostics):
#: name -> (bit value, what it says).
FIT_FLAGS = {name: (bit, meaning) for bit, name, meaning in _core.fit_flag_names()}


def status_flags(status, flags=None) -> dict:
    """The status codes of fits decoded into named boolean arrays (of the
    codes' shape), keyed as STATUS_FLAGS: units digit 1/2 foF2 raised/
    lowered, tens digit 1/2 hmF2 raised/lowered, thousands model inputs
    outside the models' ranges (1000 per input of the scale-height model,
    2000 per input of the transition model). With flags (Fit.flags, or a
    map's flags layer) also one array per FIT_FLAGS bit, keyed by its name."""
    codes = np.asarray(status)
    if codes.dtype.kind not in "iu":
        raise TypeError("status must be integer codes")
    units, tens = codes % 10, codes // 10 % 10
    decoded = {"foF2_raised": units == 1, "foF2_lowered": units == 2,
               "hmF2_raised": tens == 1, "hmF2_lowered": tens == 2,
               "model_inputs_outside": codes >= 1000}
    if flags is not None:
        decoded.update(fit_flags(flags))
    return decoded


def fit_flags(flags) -> dict:
    """Flags of fits (Fit.flags, or the flags layer of a map's diagnostics,
    whole numbers in any numeric type) decoded into named boolean arrays of
    their shape, keyed as FIT_FLAGS."""
    values = np.asarray(flags)
    if values.dtype.kind == "f":
        if not np.all(np.isfinite(values) & (values >= 0) & (values == np.floor(values))):
            raise ValueError("flags must be whole numbers of at least 0")
        values = values.astype(np.uint32)
    elif values.dtype.kind not in "iu":
        raise TypeError("flags must be numbers")
    return {name: (values & bit) != 0 for name, (bit, _) in FIT_FLAGS.items()}


@dataclass(frozen=True, eq=False)
class Fit:
    """Results of Models.fit, one value per record (arrays of the records'
    broadcast shape; len(fit) is the first dimension).

    Hs: topside scale height, km; tH: transition height, km; nT: F2 density
    at tH, electrons per cm^3; Hp: plasmaspheric scale height, km; misfit:
    |modelled - measured TEC|, TEC units; TEC_model: the modelled TEC of the
    profile, TEC units (TEC_model - TEC is the signed misfit: above 0 the
    profile holds too much); converged: misfit below 0.01 TEC units, tH
    within 85-20000 km and Hp not above 20000 km (bool); flags: the limits
    and fallbacks the fit met (bits, see FIT_FLAGS and fit_flags);
    status: warning digits (see status_flags and the property of that name;
    0 when none); ut: universal time, hours; foF2 (MHz) and hmF2 (km) after
    the peak limits; magnetic_latitude and longitude (degrees) as used; TEC:
    the TEC fitted (after the floor), TEC units; indices_missing: the date
    is not in the daily index file (its indices taken as 0). hs, hp, tec and
    tec_model are deprecated aliases of Hs, Hp, TEC and TEC_model.
    """

    bottomside_ratio: float
    Hs: np.ndarray
    tH: np.ndarray
    nT: np.ndarray
    Hp: np.ndarray
    misfit: np.ndarray
    status: np.ndarray
    ut: np.ndarray
    foF2: np.ndarray
    hmF2: np.ndarray
    magnetic_latitude: np.ndarray
    longitude: np.ndarray
    TEC: np.ndarray
    TEC_model: np.ndarray
    converged: np.ndarray
    indices_missing: np.ndarray
    flags: np.ndarray

    def __getattr__(self, name):
        new = _DEPRECATED_FIT_NAMES.get(name)
        if new is None:
            raise AttributeError(f"Fit has no attribute {name!r}")
        warnings.warn(f"Fit.{name} is deprecated; use Fit.{new}", DeprecationWarning,
                      stacklevel=2)
        return getattr(self, new)

    @property
    def shape(self) -> tuple:
        """The records' broadcast shape."""
        return self.Hs.shape

    def __len__(self) -> int:
        if not self.Hs.ndim:
            raise TypeError("len() of a single record's Fit")
        return self.Hs.shape[0]

    @property
    def status_flags(self) -> dict:
        """status and flags decoded into named boolean arrays (see
        vprf.status_flags)."""
        return status_flags(self.status, self.flags)

    def density(self, heights, as_xarray=False, dims=None):
        """Density (electrons per cm^3) of every record's profile at the
        heights (km): the records' shape + (heights,) for 1-D heights, the
        records' shape for one height. Equal to the program's printed
        profile before formatting (floored at 1e-71). as_xarray=True gives
        an xarray.DataArray with a height coordinate (km) after the records'
        dimensions (named by dims, as in to_xarray)."""
        values = density(heights, self.foF2, self.hmF2, self.Hs, self.tH, self.Hp,
                         bottomside_ratio=self.bottomside_ratio)
        if not as_xarray:
            return values
        xr = _xarray("Fit.density(as_xarray=True)")
        record_dims = _record_dims(self.shape, dims)
        h = np.asarray(heights, dtype=np.float64)
        height_dims = ("height",) if h.ndim else ()
        return xr.DataArray(values, dims=record_dims + height_dims,
                            coords={"height": (height_dims, h, {"units": "km"})},
                            name="density",
                            attrs={"units": "cm-3", "long_name": "electron density"})

    def to_xarray(self, dims=None):
        """The fit as an xarray.Dataset, one variable per result with units
        and a long name. dims names the records' dimensions (default
        "record" for 1-D records, dim_0, dim_1, ... else). Needs xarray."""
        xr = _xarray("Fit.to_xarray")
        record_dims = _record_dims(self.shape, dims)
        variables = {}
        for item in fields(self):
            if item.name == "bottomside_ratio":
                continue
            units, long_name, _ = _FIT_VARIABLES[item.name]
            attributes = {"units": units, "long_name": long_name} if units else \
                {"long_name": long_name}
            variables[item.name] = (record_dims, getattr(self, item.name), attributes)
        return xr.Dataset(variables, attrs={"bottomside_ratio": self.bottomside_ratio})


def _record_dims(shape: tuple, dims) -> tuple:
    if dims is None:
        return ("record",) if len(shape) == 1 else tuple(f"dim_{k}" for k in range(len(shape)))
    dims = (dims,) if isinstance(dims, str) else tuple(dims)
    if len(dims) != len(shape):
        raise ValueError(f"dims names {len(dims)} dimensions, the records have {len(shape)}")
    return dims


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
        dict of configuration fields, the others keeping their defaults:
        tecUnitFactor, transitionHeightRatio, bottomsideRatio, searchStep
        (numbers, finite and > 0), searchStepsMax, searchRounds (integers
        0..1000; searchRounds 0: no search) and auxMode (an integer).
    solver: how the fits find Hs. "search" (the program's default): the
        stepwise search around the modelled start, which reaches only about
        +-12 km of Hs and often ends short of a measured TEC. "root": the Hs
        at which the profile's content equals the TEC, between 4 and 999 km;
        the search settings are then not used. Fit.converged tells which
        fits reached their TEC in either case.

    Raises FileNotFoundError for a missing directory or configuration file,
    InputError (with the program's diagnostic or status lines) for a missing
    or malformed model file or configuration file, ValueError naming the
    field for an unknown field or a value outside its range or for an
    unknown solver, TypeError for a value of the wrong type. A daily index file that stops early at a
    malformed line loads as the program loads it: index_days and
    repr(models) show the days read.
    """
    folder = os.path.abspath(_existing_directory(directory, "model directory"))
    name = _solver_name(solver)
    if config is None:
        models = Models(_core.load_models(folder, None, None, name), folder, None, name)
    elif isinstance(config, dict):
        values = _config_values(config)
        models = Models(_core.load_models(folder, None, values, name), folder, values, name)
    else:
        path = _path(config, "config")
        if not os.path.isfile(path):
            raise FileNotFoundError(f"configuration file does not exist: {path!r}")
        path = os.path.abspath(path)
        models = Models(_core.load_models(folder, path, None, name), folder, path, name)
    # The latest load is what an unpickled Models of this process takes.
    with _MODELS_LOCK:
        _MODELS_IN_PROCESS[(folder, _config_key(models._config_source), name)] = models
    return models


def density(heights, foF2, hmF2, Hs=None, tH=None, Hp=None, bottomside_ratio=2.5, *, hs=None,
            hp=None) -> np.ndarray:
    """Density (electrons per cm^3) of two-layer profiles at the heights.

    heights: km, 1-D or a scalar. foF2 (MHz), hmF2, Hs, tH, Hp (km)
    broadcast together to the records' shape; the result has that shape
    + (len(heights),) for 1-D heights, so (records, heights) for 1-D
    records, and the records' shape for a scalar height. Below hmF2 the F2
    layer's scale height is bottomside_ratio * Hs. Equal to the program's
    printed profile before formatting (floored at 1e-71). hs=, hp=:
    deprecated spellings of Hs and Hp. Raises ValueError for a
    bottomside_ratio, Hs or Hp that is not above 0.
    """
    Hs = _renamed_argument(Hs, hs, "Hs", "hs")
    Hp = _renamed_argument(Hp, hp, "Hp", "hp")
    if Hs is None or tH is None or Hp is None:
        raise TypeError("density() needs Hs, tH and Hp")
    h = _floats(heights, "heights")
    if h.ndim > 1:
        raise ValueError("heights must be 1-D or a scalar")
    scalar = h.ndim == 0
    h = np.ascontiguousarray(h.reshape(-1))
    ratio = float(_floats(bottomside_ratio, "bottomside_ratio"))
    if not ratio > 0.0:
        raise ValueError(f"bottomside_ratio must be finite and > 0, not {ratio:g}")
    named = {"foF2": _floats(foF2, "foF2"), "hmF2": _floats(hmF2, "hmF2"),
             "Hs": _floats(Hs, "Hs"), "tH": _floats(tH, "tH"), "Hp": _floats(Hp, "Hp")}
    shape, flat = _broadcast(named)
    # Scale heights are lengths: zero or below gives no profile.
    for name in ("Hs", "Hp"):
        if flat[name].size and not (flat[name] > 0.0).all():
            raise ValueError(f"{name} must be > 0 km, not {flat[name][~(flat[name] > 0.0)][0]:g}")
    values = _core.density(h, flat["foF2"], flat["hmF2"], flat["Hs"], flat["tH"], flat["Hp"],
                           ratio)
    return values.reshape(shape) if scalar else values.reshape(shape + (h.size,))


@dataclass(frozen=True, eq=False)
class Grid:
    """A grid file: 1-D lon and lat (degrees, ascending as stored: west to
    east, south to north) and 2-D layers indexed [lat, lon]. A six-grid stack
    has layers foF2, hmF2, Hs, tH, Hp and TEC (see STACK_LAYERS); a single
    grid read by read_grid has the layer "values" as stored, one read by
    read_tec_map the layer "TEC" in TEC units.

    The axes are computed in double precision from the first and last node
    the file stores, (first (n-1-k) + last k) / (n-1) to 15 significant
    digits, so that decimal nodes are exact (lon -28.0 is -28.0, lat 0.3 is
    0.3, and Dataset.sel finds them); the program builds its own axes in
    single precision from the same ends, which differ in the last digits
    (-27.99999997)."""

    lon: np.ndarray
    lat: np.ndarray
    layers: dict

    @property
    def is_stack(self) -> bool:
        """True for a six-grid stack."""
        return len(self.layers) == len(STACK_LAYERS)

    def __getattr__(self, name):
        layers = self.__dict__.get("layers", {})
        if name in layers:
            return layers[name]
        raise AttributeError(f"Grid has no layer or attribute {name!r}")

    def to_xarray(self):
        """The grid as an xarray.Dataset with coordinates lat and lon
        (degrees) and one variable per layer with its units. Needs xarray."""
        xr = _xarray("Grid.to_xarray")
        variables = {}
        for name, values in self.layers.items():
            attributes = {"units": _LAYER_UNITS[name]} if name in _LAYER_UNITS else {}
            variables[name] = (("lat", "lon"), values, attributes)
        return xr.Dataset(variables, coords={
            "lat": ("lat", self.lat, {"units": "degrees_north"}),
            "lon": ("lon", self.lon, {"units": "degrees_east"}),
        })


def _axis(first: float, last: float, count: int) -> np.ndarray:
    """count nodes from first to last in double precision, each the weighted
    mean of the ends rounded to 15 significant digits: exact at both ends,
    and a node that is a short decimal (-28.0, 0.3) is that decimal (the
    library's decimalAxis, which the NetCDF maps and cubes use too)."""
    return np.asarray(_core.decimal_axis(float(first), float(last), int(count)), dtype=np.float64)


def read_grid(path) -> Grid:
    """Reads a grid file (Surfer ASCII "DSAA"): a single grid (layer
    "values", as stored: a TEC map's tenths of TEC units too; read_tec_map
    gives TEC units) or the stack of six the map modes write (its TEC layer
    in TEC units). The axes run from the first to the last node the header
    stores (see Grid). Raises FileNotFoundError for a missing file,
    InputError (with the reader's diagnostic) for a malformed one."""
    name = _path(path, "path")
    if not os.path.isfile(name):
        raise FileNotFoundError(f"grid file does not exist: {name!r}")
    (x0, x1, nx), (y0, y1, ny), layers = _core.read_grid(os.fsencode(name))
    if len(layers) == 1:
        named = {"values": layers[0]}
    elif len(layers) == len(DIAGNOSTIC_LAYERS):
        named = dict(zip(DIAGNOSTIC_LAYERS, layers))
    else:
        named = dict(zip(STACK_LAYERS, layers))
    return Grid(_axis(x0, x1, nx), _axis(y0, y1, ny), named)


def grid_end_lines(path) -> list[int]:
    """Where each grid of a grid file ends, as the program reads it: the
    number (from 1) of the last line of each grid, grid after grid until
    only blank lines are left (for tools that cut a stack into its grids).
    Raises FileNotFoundError for a missing file, InputError for a malformed
    one."""
    return list(_core.grid_end_lines(os.fsencode(_path(path, "path"))))


def read_tec_map(path) -> Grid:
    """Reads a TEC map file (the job's tec/T... input: a single grid in
    tenths of TEC units) as a Grid whose layer "TEC" is in TEC units (the
    stored values divided by 10). Raises as read_grid does, and ValueError
    for a stack."""
    grid = read_grid(path)
    if grid.is_stack:
        raise ValueError(f"{_path(path, 'path')!r} is a stack of six grids, not a TEC map")
    return Grid(grid.lon, grid.lat, {"TEC": grid.layers["values"] / 10.0})


def write_tec_map(path, lon, lat, TEC, row_format=None) -> None:
    """Writes a TEC map file the program reads as a job's TEC map: TEC (TEC
    units, 2-D [lat, lon]) stored in tenths of TEC units, as write_grid
    writes one grid. Raises as write_grid does."""
    tenths = _floats(TEC, "TEC") * 10.0
    write_grid(path, lon, lat, tenths, row_format)


def write_grid(path, lon, lat, values_or_layers, row_format=None) -> None:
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
    program writes. Every file name of the run is taken relative to the
    directory; the process's working directory is left alone, so runs of
    other directories may go on side by side in other threads. Raises
    FileNotFoundError when the directory does not exist."""
    folder = _existing_directory(directory, "working directory")
    status, console, errors = _core.run(folder)
    return RunResult(status, console.decode("utf-8", "replace"), errors.decode("utf-8", "replace"))


_TEC_STATUS = ("ok", "missing", "outside the maps", "outside the maps", "outside the maps' time span",
               "in a gap between the maps")


def _latin1(text: bytes) -> str:
    return text.decode("latin-1")


def read_run_config(path) -> dict:
    """Reads a run's configuration file (VPRF.INI) as the program does, for
    tools that lay out runs. Returns a dict: "exists" (False: the file is
    absent and the values are the built-in ones, as the run keeps them),
    "run_mode" and its "digits" (hundreds, tens, units; truncated toward
    zero, units with the mode's sign), "map_switch", "slots" and
    "built_in_slots" (the 32 text fields, slot k at index k - 1, each 128
    characters blank-padded; one character per byte, latin-1) and
    "first_slot_line" (the file's line holding slot 1, from 1; 0 when
    absent). Raises InputError (with the reader's diagnostic) for a
    malformed file."""
    values = _core.read_run_config(os.fsencode(_path(path, "path")))
    for key in ("slots", "built_in_slots"):
        values[key] = [_latin1(text) for text in values[key]]
    values["digits"] = tuple(values["digits"])
    return values


def job_files(job_line, run_mode: int) -> dict:
    """The files the program derives from a job line under a run mode: its
    first five characters replaced by a directory and a kind letter chosen
    by the mode's tens digit (input) and units digit (output). Returns a
    dict of names (str, one character per byte, latin-1): "input",
    "tec_map" and "sounding" as opened (cut to the job line's length
    without trailing blanks) and "input_slot", "tec_map_slot" and
    "sounding_slot" as tested for existence (the whole name without
    trailing blanks), and "output" as opened. job_line: str (latin-1) or
    bytes, without its line end."""
    line = job_line.encode("latin-1") if isinstance(job_line, str) else bytes(job_line)
    return {key: _latin1(name) for key, name in _core.job_files(line, int(run_mode)).items()}


class IonexMaps:
    """Vertical-TEC maps of one or more IONEX files on one time line.

    epochs: the maps' epochs, datetime64[s] (UTC), increasing.
    lat, lon: the nodes, degrees, 1-D and ascending (south to north, west to
        east) whatever order the files store them in.
    TEC: TEC units, float array [map, lat, lon]; NaN where a file holds 9999
        (no value). The files' exponents are applied. (tec: deprecated
        alias.)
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
        self.TEC = np.ascontiguousarray(tec)
        for array in (self.epochs, self.lat, self.lon, self.TEC):
            array.setflags(write=False)

    def __getattr__(self, name):
        if name == "tec":
            warnings.warn("IonexMaps.tec is deprecated; use IonexMaps.TEC", DeprecationWarning,
                          stacklevel=2)
            return self.TEC
        raise AttributeError(f"IonexMaps has no attribute {name!r}")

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
        return xr.Dataset({"TEC": (("time", "lat", "lon"), self.TEC, {"units": "TECU"})}, coords={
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
    core, notes = _core.read_ionex([os.fsencode(name) for name in names])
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
    d = _core.read_giro(os.fsencode(_existing_file(path, "GIRO file")))
    return GiroStation(d["name"], d["code"], d["latitude"], d["longitude"],
                       datetimes(d["time"], "ms"), d["cs"], d["foF2"], d["hmF2"],
                       d["duplicates"], d["no_data"], d["no_data_reason"])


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


def _minute(value, name: str) -> str:
    """A UTC time as vprf-prep's YYYY-MM-DDTHH:MM."""
    if np.ndim(value) != 0:
        raise TypeError(f"{name} must be one time")
    seconds = float(seconds_since_2000(value))
    if seconds % 60 != 0:
        raise ValueError(f"{name} must be a whole minute")
    return _core.iso_minute(seconds)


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
            indices=None, force=False, soundings=None, sounding_window=None) -> PrepSummary:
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
    if indices is not None:
        name = _path(indices, "indices")
        if not os.path.isfile(name):
            raise FileNotFoundError(f"index file does not exist: {name!r}")
        arguments += ["--indices", name]
    if force:
        arguments.append("--force")
    if soundings is not None:
        names = [_existing_file(name, "sounding file") for name in _paths(soundings, "sounding file")]
        if names:
            arguments += ["--soundings"] + names
    if sounding_window is not None:
        if isinstance(sounding_window, bool) or not isinstance(sounding_window, (int, float, np.integer,
                                                                                  np.floating)):
            raise TypeError("sounding_window must be a number of minutes")
        arguments += ["--sounding-window", repr(float(sounding_window))]
    d = _core.prepare(arguments, _bundled_models())
    for line in d["messages"].splitlines():
        if line.startswith("vprf-prep: warning: "):
            warnings.warn(line[len("vprf-prep: warning: "):], UserWarning, stacklevel=2)
    d["no_data_files"] = tuple(d["no_data_files"])
    if d["soundings"]:
        d["soundings"]["per_epoch"] = [(datetimes(t, "s"), points, profiles)
                                       for t, points, profiles in d["soundings"]["per_epoch"]]
    return PrepSummary(out=_path(out, "out"), **d)


def _integer(value, name: str) -> int:
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name} must be an integer")
    return int(value)


def _string(value, name: str) -> str:
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a string")
    return value
