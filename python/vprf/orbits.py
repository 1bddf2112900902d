"""Satellite orbits from SP3 precise orbit files."""

from __future__ import annotations

import os
from typing import Sequence

import numpy as np

from . import _core
from ._times import datetimes, seconds_since_2000
from ._typing import PathLike, TimeLike


class Orbits:
    """Satellite orbits of SP3-c/-d files on one time line.

    satellites: names as the files give them ("G01", "R24", ...), sorted;
    epochs: datetime64[s] in the files' time system (time_system, GPS in IGS
    products; not converted to UTC); positions: ECEF metres [epoch,
    satellite, 3], NaN where a file gives no value.
    """

    def __init__(self, core: _core.Orbits, files: Sequence[str]) -> None:
        self._core = core
        self.files = tuple(files)
        self.satellites = tuple(core.satellites)
        self.epochs = datetimes(np.asarray(core.epochs), "s")
        self.time_system = core.time_system
        self.positions = core.positions
        self.positions.setflags(write=False)

    def position(self, satellite: str, time: TimeLike) -> np.ndarray:
        """ECEF position (metres, shape time's + (3,)) of a satellite: at an
        epoch the file's value, between epochs the 9th-order Lagrange
        polynomial through ten epochs around the time, never across a gap
        of the epochs (a step longer than the files' interval). NaN where a
        position used has no value, in a gap and where fewer than ten
        epochs lie between two gaps. Raises ValueError for an unknown
        satellite or a time outside the epochs."""
        t = np.asarray(seconds_since_2000(time), dtype=np.float64)
        values, status = self._core.position(str(satellite), np.ascontiguousarray(t.reshape(-1)))
        if (status == 1).any():
            raise ValueError(f"a time lies outside the orbits' span {self.epochs[0]} to {self.epochs[-1]}")
        return values.reshape(t.shape + (3,))

    def __repr__(self) -> str:
        return (f"vprf.Orbits({len(self.satellites)} satellites, {len(self.epochs)} epochs "
                f"{self.epochs[0]} to {self.epochs[-1]})")


def read_sp3(*paths: PathLike | Sequence[PathLike]) -> Orbits:
    """Reads SP3-c and SP3-d precise orbit files (P records; EP and V
    records passed over) and merges them in time order. Each argument is a
    path or a sequence of paths. Raises FileNotFoundError for a missing
    file, InputError with "FILE:LINE: what is wrong" for a malformed one."""
    names = []
    for group in paths:
        for value in ([group] if isinstance(group, (str, bytes, os.PathLike)) else group):
            name = os.fsdecode(os.fspath(value))
            if not os.path.isfile(name):
                raise FileNotFoundError(f"SP3 file does not exist: {name!r}")
            names.append(name)
    if not names:
        raise TypeError("read_sp3 needs at least one SP3 file")
    return Orbits(_core.read_sp3([os.fsencode(name) for name in names]), names)
