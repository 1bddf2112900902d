"""Checks of the arguments the package's functions take: paths, names,
integers, renamed arguments, and the optional xarray import."""

from __future__ import annotations

import os
import warnings
from typing import Any

import numpy as np


def path(value, what: str) -> str:
    """A path as str; names that are not UTF-8 keep their bytes as the file
    system's surrogate escapes, and go to the core as os.fsencode(path)."""
    if not isinstance(value, (str, bytes, os.PathLike)):
        raise TypeError(f"{what} must be a path (str or os.PathLike), not {type(value).__name__}")
    return os.fsdecode(os.fspath(value))


def existing_file(value, what: str) -> str:
    """A path that names an existing file (FileNotFoundError else)."""
    name = path(value, what)
    if not os.path.isfile(name):
        raise FileNotFoundError(f"{what} does not exist: {name!r}")
    return name


def paths(values, what: str) -> list[str]:
    """One path or a sequence of paths as a list of existing files."""
    if isinstance(values, (str, bytes, os.PathLike)):
        values = [values]
    try:
        return [existing_file(v, what) for v in values]
    except TypeError:
        raise TypeError(f"{what} must be a path or a sequence of paths") from None


def existing_directory(value, what: str) -> str:
    """A path that names an existing directory (FileNotFoundError else)."""
    name = path(value, what)
    if not os.path.isdir(name):
        raise FileNotFoundError(f"{what} does not exist: {name!r}")
    return name


def require_xarray(what: str):
    """The xarray module, or ImportError naming what needs it."""
    try:
        import xarray as xr
    except ImportError:
        raise ImportError(f"{what} needs xarray (Debian: python3-xarray)") from None
    return xr


def renamed_argument(value, old_value, name: str, old_name: str):
    """The value of an argument given by its name or its deprecated one."""
    if old_value is None:
        return value
    if value is not None:
        raise TypeError(f"give {name} or {old_name} (deprecated), not both")
    warnings.warn(f"the argument {old_name} is deprecated; call it {name}", DeprecationWarning,
                  stacklevel=3)
    return old_value


def deprecated_alias(owner: str, old: str, new: str) -> property:
    """A read-only attribute old that gives the attribute new with a
    DeprecationWarning (for names kept one release after a rename)."""
    def get(self) -> Any:
        warnings.warn(f"{owner}.{old} is deprecated; use {owner}.{new}", DeprecationWarning,
                      stacklevel=2)
        return getattr(self, new)
    return property(get, doc=f"Deprecated alias of {new}.")


def integer(value, name: str) -> int:
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name} must be an integer")
    return int(value)


def string(value, name: str) -> str:
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a string")
    return value
