"""Fits of station records: the model data a fit uses, the fit's results
and the decoding of their status and flags."""

from __future__ import annotations

import os
import threading
import warnings
from dataclasses import dataclass, fields
from typing import Any, Mapping, Sequence

import numpy as np

from . import _core
from ._arguments import (existing_directory as _existing_directory, path as _path,
                         renamed_argument as _renamed_argument, require_xarray as _xarray)
from ._arrays import broadcast as _broadcast, floats as _floats, workers as _workers
from ._quantities import FIT_VARIABLES as _FIT_VARIABLES
from ._times import record_times
from .profile import density
from ._typing import ArrayLike, Labelled, PathLike, Solver, TimeLike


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

    def __init__(self, core: _core.Models, directory: str, config: PathLike | Mapping[str, float | int] | None = None,
                 solver: Solver = "search") -> None:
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

    def fit(self, time: TimeLike, latitude: ArrayLike, longitude: ArrayLike, foF2: ArrayLike, hmF2: ArrayLike,
            TEC: ArrayLike | None = None, magnetic_latitude: ArrayLike | None = None, workers: int | None = None,
            solver: Solver | None = None, *, progress: bool = False, tec: ArrayLike | None = None) -> Fit:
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

    def fit_dataset(self, ds: Labelled, *, time: Any = "time", latitude: Any = "latitude",
                    longitude: Any = "longitude", foF2: Any = "foF2", hmF2: Any = "hmF2", TEC: Any = "TEC",
                    magnetic_latitude: Any = None, solver: Solver | None = None,
                    workers: int | None = None) -> Labelled:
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


def status_flags(status: ArrayLike, flags: ArrayLike | None = None) -> dict[str, np.ndarray]:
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


def fit_flags(flags: ArrayLike) -> dict[str, np.ndarray]:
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

    def __getattr__(self, name: str) -> np.ndarray:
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

    def density(self, heights: ArrayLike, as_xarray: bool = False,
                dims: str | Sequence[str] | None = None) -> np.ndarray | Labelled:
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

    def to_xarray(self, dims: str | Sequence[str] | None = None) -> Labelled:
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


def load_models(directory: PathLike, config: PathLike | Mapping[str, float | int] | None = None,
                solver: Solver = "search") -> Models:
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
