"""Two-layer profiles: the density of given parameters at any heights, and
the heights of the program's printed profile."""

from __future__ import annotations

import numpy as np

from . import _core
from ._arguments import renamed_argument as _renamed_argument
from ._arrays import broadcast as _broadcast, floats as _floats
from ._typing import ArrayLike


#: The 343 heights (km) of the printed profile, from the core: 90, 95..495
#: step 5, 500..990 step 10, 1000..1980 step 20, 2000..4950 step 50,
#: 5000..9900 step 100, 10000..20000 step 200.
PRINTED_HEIGHTS = np.array(_core.printed_heights, dtype=float)
PRINTED_HEIGHTS.setflags(write=False)


def density(heights: ArrayLike, foF2: ArrayLike, hmF2: ArrayLike, Hs: ArrayLike | None = None,
            tH: ArrayLike | None = None, Hp: ArrayLike | None = None, bottomside_ratio: float = 2.5, *,
            hs: ArrayLike | None = None, hp: ArrayLike | None = None) -> np.ndarray:
    """Density (electrons per cm^3) of two-layer profiles at the heights.

    heights: km, 1-D or a scalar. foF2 (MHz), hmF2, Hs, tH, Hp (km)
    broadcast together to the records' shape; the result has that shape
    + (len(heights),) for 1-D heights, so (records, heights) for 1-D
    records, and the records' shape for a scalar height. Below hmF2 the F2
    layer's scale height is bottomside_ratio * Hs. Equal to the program's
    printed profile before formatting (floored at 1e-71). hs=, hp=:
    deprecated spellings of Hs and Hp. Raises ValueError for a
    bottomside_ratio, Hs or Hp that is not above 0.
    """
    Hs = _renamed_argument(Hs, hs, "Hs", "hs")
    Hp = _renamed_argument(Hp, hp, "Hp", "hp")
    if Hs is None or tH is None or Hp is None:
        raise TypeError("density() needs Hs, tH and Hp")
    h = _floats(heights, "heights")
    if h.ndim > 1:
        raise ValueError("heights must be 1-D or a scalar")
    scalar = h.ndim == 0
    h = np.ascontiguousarray(h.reshape(-1))
    ratio = float(_floats(bottomside_ratio, "bottomside_ratio"))
    if not ratio > 0.0:
        raise ValueError(f"bottomside_ratio must be finite and > 0, not {ratio:g}")
    named = {"foF2": _floats(foF2, "foF2"), "hmF2": _floats(hmF2, "hmF2"),
             "Hs": _floats(Hs, "Hs"), "tH": _floats(tH, "tH"), "Hp": _floats(Hp, "Hp")}
    shape, flat = _broadcast(named)
    # Scale heights are lengths: zero or below gives no profile.
    for name in ("Hs", "Hp"):
        if flat[name].size and not (flat[name] > 0.0).all():
            raise ValueError(f"{name} must be > 0 km, not {flat[name][~(flat[name] > 0.0)][0]:g}")
    values = _core.density(h, flat["foF2"], flat["hmF2"], flat["Hs"], flat["tH"], flat["Hp"],
                           ratio)
    return values.reshape(shape) if scalar else values.reshape(shape + (h.size,))
