# Type stub of the vprf package for editors and type checkers.
import datetime
import os
from typing import Any, Mapping, Sequence, Union

import numpy as np
import numpy.typing as npt

PathLike = Union[str, bytes, os.PathLike]
TimeLike = Union[np.datetime64, datetime.datetime, datetime.date, str,
                 npt.ArrayLike]

STACK_LAYERS: tuple[str, str, str, str, str, str]
PRINTED_HEIGHTS: npt.NDArray[np.float64]

class InputError(RuntimeError):
    """A model data, configuration or grid file the program refuses, or an
    output that cannot be written; the message is the program's diagnostic."""

class Models:
    @property
    def config(self) -> dict[str, float | int]: ...
    @property
    def load_report(self) -> str: ...
    def fit(
        self,
        time: TimeLike,
        latitude: npt.ArrayLike,
        longitude: npt.ArrayLike,
        foF2: npt.ArrayLike,
        hmF2: npt.ArrayLike,
        tec: npt.ArrayLike,
        magnetic_latitude: npt.ArrayLike | None = None,
        workers: int | None = None,
    ) -> Fit: ...

class Fit:
    bottomside_ratio: float
    hs: npt.NDArray[np.float64]
    tH: npt.NDArray[np.float64]
    nT: npt.NDArray[np.float64]
    hp: npt.NDArray[np.float64]
    misfit: npt.NDArray[np.float64]
    status: npt.NDArray[np.int32]
    ut: npt.NDArray[np.float64]
    foF2: npt.NDArray[np.float64]
    hmF2: npt.NDArray[np.float64]
    magnetic_latitude: npt.NDArray[np.float64]
    longitude: npt.NDArray[np.float64]
    tec: npt.NDArray[np.float64]
    def __len__(self) -> int: ...
    def density(self, heights: npt.ArrayLike) -> npt.NDArray[np.float64]: ...

class Grid:
    lon: npt.NDArray[np.float64]
    lat: npt.NDArray[np.float64]
    layers: dict[str, npt.NDArray[np.float64]]
    @property
    def is_stack(self) -> bool: ...
    # Layers by name: values (a single grid) or foF2, hmF2, Hs, tH, Hp, TEC.
    def __getattr__(self, name: str) -> npt.NDArray[np.float64]: ...
    def to_xarray(self) -> Any: ...

class RunResult:
    status: int
    console: str
    errors: str

def load_models(
    directory: PathLike, config: PathLike | Mapping[str, float | int] | None = None
) -> Models: ...
def density(
    heights: npt.ArrayLike,
    foF2: npt.ArrayLike,
    hmF2: npt.ArrayLike,
    hs: npt.ArrayLike,
    tH: npt.ArrayLike,
    hp: npt.ArrayLike,
    bottomside_ratio: float = 2.5,
) -> npt.NDArray[np.float64]: ...
def read_grid(path: PathLike) -> Grid: ...
def write_grid(
    path: PathLike,
    lon: npt.ArrayLike,
    lat: npt.ArrayLike,
    values_or_layers: npt.ArrayLike | Sequence[npt.ArrayLike] | Mapping[str, npt.ArrayLike],
    row_format: str | None = None,
) -> None: ...
def run(directory: PathLike) -> RunResult: ...
