"""Times of station records: anything numpy, Python or ISO 8601 calls a time,
turned into the year, month, day, hour and minute a station series holds."""

from __future__ import annotations

import datetime as _dt

import numpy as np

from . import _core

_UTC = _dt.timezone.utc


def _one_time(value) -> np.datetime64:
    """One element of an object or string array as a naive UTC datetime64."""
    if isinstance(value, np.datetime64):
        return value
    if isinstance(value, bytes):
        value = value.decode("ascii", "replace")
    if isinstance(value, str):
        text = value.strip()
        try:
            value = _dt.datetime.fromisoformat(text)
        except ValueError:
            try:
                return np.datetime64(text)
            except ValueError:
                raise ValueError(f"invalid time {text!r}: not an ISO 8601 date and time") from None
    if isinstance(value, _dt.datetime):
        if value.tzinfo is not None:
            value = value.astimezone(_UTC).replace(tzinfo=None)
        return np.datetime64(value, "us")
    if isinstance(value, _dt.date):
        return np.datetime64(value, "D")
    raise TypeError(
        f"invalid time {value!r}: expected numpy datetime64, datetime or an ISO 8601 string"
    )


#: The origin of the library's instants (seconds since 2000-01-01 00:00 UTC).
EPOCH_2000 = np.datetime64("2000-01-01T00:00:00", "us")


def _utc_times(time) -> np.ndarray:
    """UTC times as a datetime64 array of time's shape."""
    array = np.asarray(time)
    if array.dtype.kind == "M":
        return array
    if array.dtype.kind in "OUS":
        flat = [_one_time(v) for v in array.ravel()]
        return np.array(flat, dtype="datetime64[us]").reshape(array.shape) if flat else \
            np.empty(array.shape, dtype="datetime64[us]")
    raise TypeError(
        f"time must be numpy datetime64, datetime objects or ISO 8601 strings, not {array.dtype}"
    )


def seconds_since_2000(time) -> np.ndarray:
    """UTC times as float seconds since 2000-01-01 00:00 (microseconds kept).
    Raises ValueError for NaT or a year outside 1..9999 (beyond, microseconds
    since 2000 would not fit 64 bits), TypeError for values that are not
    times."""
    times = _utc_times(time)
    if np.isnat(times).any():
        raise ValueError("invalid time: NaT")
    # Years are the coarsest unit: the conversion cannot overflow.
    years = times.astype("datetime64[Y]").astype(np.int64) + 1970
    if times.size and ((years < 1) | (years > 9999)).any():
        raise ValueError(f"invalid time: the year {years[(years < 1) | (years > 9999)].flat[0]} lies "
                         "outside 1..9999")
    return (times.astype("datetime64[us]") - EPOCH_2000).astype(np.int64) / 1e6


def datetimes(seconds, unit: str) -> np.ndarray:
    """Seconds since 2000-01-01 00:00 UTC as datetime64 of the unit ("s", "ms")."""
    per_second = {"s": 1, "ms": 1000}[unit]
    counts = np.rint(np.asarray(seconds, dtype=np.float64) * per_second).astype(np.int64)
    return EPOCH_2000.astype(f"datetime64[{unit}]") + counts.astype(f"timedelta64[{unit}]")


def record_times(time) -> dict[str, np.ndarray]:
    """Year, month, day, hour and minute (int32 arrays of time's shape) of
    UTC times, by the library's calendar. Seconds and fractions are dropped,
    as a station series has none: the time is floored to its minute. Raises
    ValueError for NaT, an unreadable string or a year outside 1-9999,
    TypeError for values that are not times."""
    times = _utc_times(time)
    if np.isnat(times).any():
        raise ValueError("invalid time: NaT")
    minutes = (times.astype("datetime64[m]") - EPOCH_2000.astype("datetime64[m]")).astype(np.int64)
    fields = _core.civil_minutes(minutes.ravel())
    return {name: values.reshape(times.shape) for name, values in fields.items()}
