"""Arguments of the package's functions as numpy arrays: finite numbers,
broadcast together and flattened."""

from __future__ import annotations

import numpy as np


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
