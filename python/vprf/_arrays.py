"""Arguments of the package's functions as numpy arrays: finite numbers,
broadcast together and flattened; and the number of threads to use."""

from __future__ import annotations

import numpy as np

from . import _core


def floats(value, name: str) -> np.ndarray:
    try:
        array = np.asarray(value, dtype=np.float64)
    except (TypeError, ValueError) as error:
        raise TypeError(f"{name} must be numbers: {error}") from None
    if not np.isfinite(array).all():
        raise ValueError(f"{name} holds NaN or infinite values")
    return array


def broadcast(named: dict[str, np.ndarray]) -> tuple[tuple[int, ...], dict[str, np.ndarray]]:
    """The arrays broadcast together and flattened, with their common shape."""
    try:
        arrays = np.broadcast_arrays(*named.values())
    except ValueError:
        shapes = ", ".join(f"{k} {np.shape(v)}" for k, v in named.items())
        raise ValueError(f"shapes do not broadcast together: {shapes}") from None
    shape = arrays[0].shape
    if arrays[0].size == 0:
        raise ValueError("no records: the arrays are empty")
    flat = {k: np.ascontiguousarray(a).reshape(-1) for k, a in zip(named, arrays)}
    return shape, flat


def workers(value) -> int:
    """Threads for a fit or a field: None is every CPU the process may use
    (its affinity mask); more than that is capped to it, as more threads
    would only add memory and switching; below 1 refused."""
    cpus = _core.available_cpus()
    if value is None:
        return cpus
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"workers must be an integer, not {type(value).__name__}")
    if value < 1:
        raise ValueError(f"workers must be at least 1, not {value}")
    return int(min(value, cpus))
