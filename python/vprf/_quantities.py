"""The quantities of fits, grids and Datasets: one spelling, unit and long
name for each, used wherever the package names them."""

from __future__ import annotations

import numpy as np

# Every quantity a fit gives, in the order of a fit's Dataset: units (empty
# for flags and counts), long name and type.
FIT_VARIABLES = {
    "Hs": ("km", "topside scale height", np.float64),
    "tH": ("km", "transition height", np.float64),
    "nT": ("cm-3", "F2-layer electron density at the transition height", np.float64),
    "Hp": ("km", "plasmaspheric scale height", np.float64),
    "misfit": ("TECU", "|modelled - measured TEC|", np.float64),
    "TEC": ("TECU", "TEC fitted (measured, at least 0.7)", np.float64),
    "TEC_model": ("TECU", "TEC of the fitted profile", np.float64),
    "status": ("", "fit status (see vprf.status_flags)", np.int32),
    "converged": ("", "misfit below 0.01 TECU, tH and Hp within the profile", np.bool_),
    "indices_missing": ("", "date not in the daily index file (indices taken as 0)", np.bool_),
    "flags": ("", "limits and fallbacks the fit met (bits, see vprf.FIT_FLAGS)", np.uint32),
    "magnetic_latitude": ("degrees_north", "magnetic latitude used", np.float64),
    "longitude": ("degrees_east", "longitude used", np.float64),
    "ut": ("h", "universal time", np.float64),
    "foF2": ("MHz", "F2-layer critical frequency after the peak limits", np.float64),
    "hmF2": ("km", "F2-layer peak height after the peak limits", np.float64),
}

#: Names of the six layers of a grid stack, in file order (the spelling of
#: these quantities everywhere in the module; their units as a fit's).
STACK_LAYERS = ("foF2", "hmF2", "Hs", "tH", "Hp", "TEC")
#: Layers of a grid stack's fit diagnostics (grd/G....fit.dat): the modelled
#: minus the layer's TEC (TECU), converged (1/0) and the fit's flags (FIT_FLAGS bits).
DIAGNOSTIC_LAYERS = ("misfit", "converged", "flags")

# Attributes of the latitude and longitude coordinates of every Dataset.
LATITUDE = {"units": "degrees_north", "standard_name": "latitude"}
LONGITUDE = {"units": "degrees_east", "standard_name": "longitude"}

# Units of the layers of a stack, and their names as the maps of a stack
# are titled.
LAYER_UNITS = {name: FIT_VARIABLES[name][0] for name in STACK_LAYERS}
LAYER_TITLES = {"foF2": "F2 critical frequency", "hmF2": "F2 peak height", "Hs": "topside scale height",
                "tH": "transition height", "Hp": "plasmasphere scale height", "TEC": "total electron content"}
