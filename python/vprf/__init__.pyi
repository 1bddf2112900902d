# Type stub of the vprf package for editors and type checkers.
import datetime
import os
from typing import Any, Literal, Mapping, Sequence, Union

import numpy as np
import numpy.typing as npt

PathLike = Union[str, bytes, os.PathLike]
TimeLike = Union[np.datetime64, datetime.datetime, datetime.date, str,
                 npt.ArrayLike]

__version__: str
STACK_LAYERS: tuple[str, str, str, str, str, str]
DIAGNOSTIC_LAYERS: tuple[str, str, str]
PRINTED_HEIGHTS: npt.NDArray[np.float64]
STATUS_FLAGS: dict[str, str]
FIT_FLAGS: dict[str, tuple[int, str]]

class InputError(RuntimeError):
    """A model data, configuration, grid, IONEX or GIRO file the program
    refuses, or an output that cannot be written; the message is the
    program's diagnostic ("FILE:LINE: what is wrong")."""

class IndexWarning(UserWarning):
    """Records on dates the daily index file does not give."""

class Models:
    @property
    def directory(self) -> str: ...
    @property
    def config(self) -> dict[str, float | int]: ...
    @property
    def load_report(self) -> str: ...
    @property
    def index_days(self) -> int: ...
    @property
    def solver(self) -> Literal["search", "root"]: ...
    def fit(
        self,
        time: TimeLike,
        latitude: npt.ArrayLike,
        longitude: npt.ArrayLike,
        foF2: npt.ArrayLike,
        hmF2: npt.ArrayLike,
        TEC: npt.ArrayLike | None = None,
        magnetic_latitude: npt.ArrayLike | None = None,
        workers: int | None = None,
        solver: Literal["search", "root"] | None = None,
        *,
        progress: bool = False,
        tec: npt.ArrayLike | None = None,  # deprecated spelling of TEC
    ) -> Fit: ...
    def fit_dataset(
        self,
        ds: Any,
        *,
        time: Any = "time",
        latitude: Any = "latitude",
        longitude: Any = "longitude",
        foF2: Any = "foF2",
        hmF2: Any = "hmF2",
        TEC: Any = "TEC",
        magnetic_latitude: Any = None,
        solver: Literal["search", "root"] | None = None,
        workers: int | None = None,
    ) -> Any: ...

class Fit:
    bottomside_ratio: float
    Hs: npt.NDArray[np.float64]
    tH: npt.NDArray[np.float64]
    nT: npt.NDArray[np.float64]
    Hp: npt.NDArray[np.float64]
    misfit: npt.NDArray[np.float64]
    status: npt.NDArray[np.int32]
    ut: npt.NDArray[np.float64]
    foF2: npt.NDArray[np.float64]
    hmF2: npt.NDArray[np.float64]
    magnetic_latitude: npt.NDArray[np.float64]
    longitude: npt.NDArray[np.float64]
    TEC: npt.NDArray[np.float64]
    TEC_model: npt.NDArray[np.float64]
    converged: npt.NDArray[np.bool_]
    indices_missing: npt.NDArray[np.bool_]
    flags: npt.NDArray[np.uint32]
    # Deprecated aliases of Hs, Hp, TEC and TEC_model.
    hs: npt.NDArray[np.float64]
    hp: npt.NDArray[np.float64]
    tec: npt.NDArray[np.float64]
    tec_model: npt.NDArray[np.float64]
    @property
    def shape(self) -> tuple[int, ...]: ...
    @property
    def status_flags(self) -> dict[str, npt.NDArray[np.bool_]]: ...
    def __len__(self) -> int: ...
    def density(
        self, heights: npt.ArrayLike, as_xarray: bool = False,
        dims: str | Sequence[str] | None = None,
    ) -> Any: ...
    def to_xarray(self, dims: str | Sequence[str] | None = None) -> Any: ...

class Grid:
    longitude: npt.NDArray[np.float64]
    latitude: npt.NDArray[np.float64]
    layers: dict[str, npt.NDArray[np.float64]]
    @property
    def lon(self) -> npt.NDArray[np.float64]: ...  # deprecated alias of longitude
    @property
    def lat(self) -> npt.NDArray[np.float64]: ...  # deprecated alias of latitude
    @property
    def is_stack(self) -> bool: ...
    # Layers by name: values (read_grid), TEC (read_tec_map) or a stack's
    # foF2, hmF2, Hs, tH, Hp, TEC.
    def __getattr__(self, name: str) -> npt.NDArray[np.float64]: ...
    def to_xarray(self) -> Any: ...

class RunResult:
    status: int
    console: str
    errors: str

def load_models(
    directory: PathLike,
    config: PathLike | Mapping[str, float | int] | None = None,
    solver: Literal["search", "root"] = "search",
) -> Models: ...
def density(
    heights: npt.ArrayLike,
    foF2: npt.ArrayLike,
    hmF2: npt.ArrayLike,
    Hs: npt.ArrayLike | None = None,
    tH: npt.ArrayLike | None = None,
    Hp: npt.ArrayLike | None = None,
    bottomside_ratio: float = 2.5,
    *,
    hs: npt.ArrayLike | None = None,  # deprecated spelling of Hs
    hp: npt.ArrayLike | None = None,  # deprecated spelling of Hp
) -> npt.NDArray[np.float64]: ...
def status_flags(status: npt.ArrayLike, flags: npt.ArrayLike | None = None) -> dict[str, npt.NDArray[np.bool_]]: ...
def fit_flags(flags: npt.ArrayLike) -> dict[str, npt.NDArray[np.bool_]]: ...
def read_grid(path: PathLike) -> Grid: ...
def read_tec_map(path: PathLike) -> Grid: ...
def grid_end_lines(path: PathLike) -> list[int]: ...
def write_tec_map(
    path: PathLike,
    lon: npt.ArrayLike,
    lat: npt.ArrayLike,
    TEC: npt.ArrayLike,
    row_format: str | None = None,
) -> None: ...
def write_grid(
    path: PathLike,
    lon: npt.ArrayLike,
    lat: npt.ArrayLike,
    values_or_layers: npt.ArrayLike | Sequence[npt.ArrayLike] | Mapping[str, npt.ArrayLike],
    row_format: str | None = None,
) -> None: ...
def run(directory: PathLike) -> RunResult: ...
def read_run_config(path: PathLike) -> dict[str, Any]: ...
def job_files(job_line: str | bytes, run_mode: int) -> dict[str, str]: ...

class IonexMaps:
    epochs: npt.NDArray[np.datetime64]  # datetime64[s], UTC, increasing
    latitude: npt.NDArray[np.float64]  # ascending, south to north
    longitude: npt.NDArray[np.float64]  # ascending, west to east
    lat: npt.NDArray[np.float64]  # deprecated alias of latitude
    lon: npt.NDArray[np.float64]  # deprecated alias of longitude
    TEC: npt.NDArray[np.float64]  # TECU, [map, latitude, longitude], NaN = no value
    tec: npt.NDArray[np.float64]  # deprecated alias of TEC
    files: tuple[str, ...]
    warnings: tuple[str, ...]
    def tec_at(
        self,
        latitude: npt.ArrayLike,
        longitude: npt.ArrayLike,
        time: TimeLike,
        time_interpolation: Literal["rotated", "linear", "nearest"] = "rotated",
    ) -> npt.NDArray[np.float64]: ...
    def to_xarray(self) -> Any: ...

class GiroStation:
    name: str
    code: str
    latitude: float
    longitude: float
    time: npt.NDArray[np.datetime64]  # datetime64[ms], UTC
    cs: npt.NDArray[np.int32]
    foF2: npt.NDArray[np.float64]
    hmF2: npt.NDArray[np.float64]
    duplicates: int
    no_data: bool
    no_data_reason: str
    def __len__(self) -> int: ...

class PrepSummary:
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
    records_on_missing_dates: int
    epochs_on_missing_dates: int
    no_data_files: tuple[str, ...]
    soundings: dict[str, Any]
    text: str
    progress: str
    messages: str

def read_ionex(*paths: PathLike | Sequence[PathLike]) -> IonexMaps: ...
def read_giro(path: PathLike) -> GiroStation: ...
def prepare(
    *,
    ionex: PathLike | Sequence[PathLike],
    giro: PathLike | Sequence[PathLike],
    out: PathLike,
    layout: Literal["maps", "series"] | None = None,
    from_: TimeLike | None = None,
    to: TimeLike | None = None,
    every: int = 60,
    box: tuple[float, float, float, float] | None = None,
    nodes: tuple[int, int] | None = None,
    time_interpolation: Literal["rotated", "linear", "nearest"] = "rotated",
    min_confidence: int = 70,
    models: PathLike | None = None,
    indices: PathLike | None = None,
    force: bool = False,
    soundings: PathLike | Sequence[PathLike] | None = None,
    sounding_window: float | None = None,
) -> PrepSummary: ...

PER_M3_PER_CM3: float
TEC_REASONS: dict[int, str]

class Tec:
    total: npt.NDArray[np.float64]
    above_1000km: npt.NDArray[np.float64]
    reason: npt.NDArray[np.int32]
    azimuth: npt.NDArray[np.float64] | None
    elevation: npt.NDArray[np.float64] | None

class Field:
    source: PathLike | Grid
    def __init__(self, source: PathLike | Grid, bottomside_ratio: float = 2.5,
                 time: TimeLike | None = None) -> None: ...
    @property
    def epoch(self) -> np.datetime64 | None: ...
    @property
    def latitude(self) -> npt.NDArray[np.float64]: ...
    @property
    def longitude(self) -> npt.NDArray[np.float64]: ...
    @property
    def lat(self) -> npt.NDArray[np.float64]: ...  # deprecated alias of latitude
    @property
    def lon(self) -> npt.NDArray[np.float64]: ...  # deprecated alias of longitude
    def density(self, latitude: npt.ArrayLike, longitude: npt.ArrayLike, height: npt.ArrayLike,
                workers: int | None = None) -> npt.NDArray[np.float64]: ...
    def vertical_tec(self, latitude: npt.ArrayLike, longitude: npt.ArrayLike, bottom: float = 85.0,
                     top: float = 20000.0) -> Tec: ...
    def slant_tec(self, receiver_latitude: npt.ArrayLike, receiver_longitude: npt.ArrayLike,
                  receiver_height: npt.ArrayLike, azimuth: npt.ArrayLike | None = None,
                  elevation: npt.ArrayLike | None = None, satellite: npt.ArrayLike | None = None,
                  top: float = 20000.0, workers: int | None = None) -> Tec: ...
    def to_xarray(self, heights: npt.ArrayLike, workers: int | None = None) -> Any: ...

class FieldSeries:
    fields: tuple[Field, ...]
    def __init__(self, sources: PathLike | Field | Sequence[PathLike | Field],
                 bottomside_ratio: float = 2.5) -> None: ...
    @property
    def epochs(self) -> npt.NDArray[np.datetime64]: ...
    def density(self, latitude: npt.ArrayLike, longitude: npt.ArrayLike, height: npt.ArrayLike,
                time: TimeLike, workers: int | None = None) -> npt.NDArray[np.float64]: ...
    def vertical_tec(self, latitude: npt.ArrayLike, longitude: npt.ArrayLike, time: TimeLike,
                     bottom: float = 85.0, top: float = 20000.0) -> Tec: ...
    def slant_tec(self, receiver_latitude: npt.ArrayLike, receiver_longitude: npt.ArrayLike,
                  receiver_height: npt.ArrayLike, time: TimeLike, azimuth: npt.ArrayLike | None = None,
                  elevation: npt.ArrayLike | None = None, satellite: npt.ArrayLike | None = None,
                  top: float = 20000.0, workers: int | None = None) -> Tec: ...
    def to_xarray(self, heights: npt.ArrayLike, times: TimeLike | None = None,
                  workers: int | None = None) -> Any: ...

class Orbits:
    files: tuple[str, ...]
    satellites: tuple[str, ...]
    epochs: npt.NDArray[np.datetime64]
    time_system: str
    positions: npt.NDArray[np.float64]
    def position(self, satellite: str, time: TimeLike) -> npt.NDArray[np.float64]: ...

def read_sp3(*paths: PathLike | Sequence[PathLike]) -> Orbits: ...

SOUNDING_VARIABLES: dict[str, tuple[str, str]]
STATISTICS_COLUMNS: dict[str, str]
DEFAULT_HEIGHT_BANDS: tuple[float | str, ...]

def read_soundings(path: PathLike) -> Any: ...
def sounding_statistics(ds: Any, height_bands: Sequence[float | str] | None = None) -> Any: ...
def sounding_statistics_text(table: Any) -> str: ...
def read_observations(path: PathLike) -> Any: ...
