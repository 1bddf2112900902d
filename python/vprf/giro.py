"""GIRO DIDBase exports of ionosonde characteristics."""

from __future__ import annotations

import os
from dataclasses import dataclass

import numpy as np

from . import _core
from ._arguments import existing_file as _existing_file
from ._times import datetimes
from ._typing import PathLike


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


def read_giro(path: PathLike) -> GiroStation:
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
