"""Types of the package's arguments, for its annotations."""

from __future__ import annotations

import datetime
import os
from typing import Any, Literal, Union

import numpy as np
import numpy.typing as npt

#: A file or directory name.
PathLike = Union[str, bytes, os.PathLike]
#: Instants: datetime64, datetime, date, ISO 8601 strings, or arrays of them.
TimeLike = Union[np.datetime64, datetime.datetime, datetime.date, str, npt.ArrayLike]
#: The fit's ways to find the topside scale height.
Solver = Literal["search", "root"]
#: Numbers or arrays of them, as numpy converts them.
ArrayLike = npt.ArrayLike
Floats = npt.NDArray[np.float64]
#: An xarray Dataset or DataArray, or a pandas DataFrame (optional packages).
Labelled = Any
