# Type stub of vprf._core, the compiled part of the package (python/src).
# Arguments arrive already checked, broadcast and flattened by the pure
# Python modules; arrays are 1-D unless said otherwise.
from typing import Any, Callable

import numpy as np
import numpy.typing as npt

Floats = npt.NDArray[np.float64]
Ints = npt.NDArray[np.int32]

version: str
bundled_models_from_package: str
printed_heights: Floats

class InputError(RuntimeError): ...

class Models:
    @property
    def config(self) -> dict[str, float | int]: ...
    @property
    def load_report(self) -> str: ...
    @property
    def index_days(self) -> int: ...
    @property
    def solver(self) -> str: ...
    def fit(self, year: Ints, month: Ints, day: Ints, hour: Ints, minute: Ints, latitude: Floats,
            longitude: Floats, foF2: Floats, hmF2: Floats, tec: Floats, magnetic_latitude: Floats | None,
            workers: int, solver: str | None, progress: Callable[[int], None] | None) -> dict[str, np.ndarray]: ...

def load_models(directory: str, config_file: str | None, config_values: dict[str, float | int] | None,
                solver: str) -> Models: ...
def available_cpus() -> int: ...
def fit_flag_names() -> list[tuple[int, str, str]]: ...
def density(heights: Floats, foF2: Floats, hmF2: Floats, hs: Floats, tH: Floats, hp: Floats,
            bottomside_ratio: float) -> Floats: ...

# Grid files: the node axes (longitude, latitude) as the reader names them,
# layers [latitude, longitude].
def read_grid(path: str | bytes) -> tuple[Floats, Floats, list[Floats]]: ...
def write_grid(path: str | bytes, lon: Floats, lat: Floats, layers: list[Floats], row_format: str | None) -> None: ...
def grid_end_lines(path: str | bytes) -> list[int]: ...

# Runs: status, console and error text.
def run(directory: str) -> tuple[int, bytes, bytes]: ...
def read_run_config(path: str | bytes) -> dict[str, Any]: ...
def job_files(line: bytes, run_mode: int) -> dict[str, bytes]: ...

class TecMaps:
    lat1: float
    dlat: float
    lat_count: int
    lon1: float
    dlon: float
    lon_count: int
    epochs: Floats  # seconds since 2000
    tec: Floats  # [map, row, column], NaN = no value
    # TEC and the status of each value (vprf::TecStatus).
    def interpolate(self, latitude: Floats, longitude: Floats, time: Floats,
                    time_interpolation: str) -> tuple[Floats, Ints]: ...

# The maps and the readers' warnings.
def read_ionex(paths: list[str]) -> tuple[TecMaps, list[str]]: ...
def read_giro(path: str) -> dict[str, Any]: ...
def read_observations(path: str) -> dict[str, Any]: ...

class PrepOptions:
    ionex_files: list[str]
    giro_files: list[str]
    sounding_files: list[str]
    sounding_window_minutes: float | None
    out_dir: str
    layout: str  # "automatic", "maps" or "series"; any other name raises ValueError
    from_: float | None  # seconds since 2000
    to: float | None
    every_minutes: int
    box: tuple[float, float, float, float] | None  # west, east, south, north
    fine_nx: int | None
    fine_ny: int | None
    time_interpolation: str  # "rotated", "linear" or "nearest"; any other name raises ValueError
    min_confidence: int
    models_dir: str
    models_bundled: bool
    indices_file: str
    force: bool
    def __init__(self) -> None: ...

def prepare(options: PrepOptions) -> dict[str, Any]: ...

# TEC as (total, above 1000 km, reason); slant TEC adds azimuth and elevation.
class Field:
    epoch: float
    epochs: list[float]
    bottomside_ratio: float
    lon: list[float]
    lat: list[float]
    def density(self, latitude: Floats, longitude: Floats, height: Floats, time: Floats,
                workers: int) -> Floats: ...
    def vertical_tec(self, latitude: Floats, longitude: Floats, time: Floats, bottom: float,
                     top: float) -> tuple[Floats, Floats, Ints]: ...
    def slant_tec(self, latitude: Floats, longitude: Floats, height: Floats, azimuth: Floats | None,
                  elevation: Floats | None, satellite: Floats | None, time: Floats, top: float,
                  workers: int) -> tuple[Floats, Floats, Ints, Floats, Floats]: ...
    # Densities [height, latitude, longitude].
    def cube(self, time: float, heights: Floats, latitudes: Floats, longitudes: Floats,
             workers: int) -> Floats: ...

def field_from_file(path: str, bottomside_ratio: float, epoch: float) -> Field: ...
def field_from_stack(lon: Floats, lat: Floats, layers: list[Floats], bottomside_ratio: float,
                     epoch: float) -> Field: ...
def field_series(fields: list[Field]) -> Field: ...
def tec_reason(code: int) -> str: ...

class Orbits:
    satellites: list[str]
    epochs: list[float]
    time_system: str
    positions: Floats  # [epoch, satellite, xyz], metres
    # Positions (n, 3) and the status of each (0 ok, 1 outside the span,
    # 2 no value, 3 in or next to a gap).
    def position(self, satellite: str, time: Floats) -> tuple[Floats, Ints]: ...

def read_sp3(paths: list[str]) -> Orbits: ...

# Year, month, day, hour and minute of whole minutes since 2000.
def civil_minutes(minutes: npt.NDArray[np.int64]) -> dict[str, Ints]: ...
