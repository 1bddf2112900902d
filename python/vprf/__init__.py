"""vprf: vertical electron-density profiles of the ionosphere and
plasmasphere from foF2, hmF2 and TEC, for numpy.

The profile is the sum of two Chapman layers, the F2 layer and a
plasmaspheric layer above the transition height tH; the topside scale
height Hs is searched until the profile's content matches the measured TEC
(load_models(..., solver="root") solves for it instead; Fit.converged tells
which fits reached their TEC).
The fits, densities, grid files and runs are those of the batch program
``vprf``, computed by the same code::

    import vprf
    models = vprf.load_models("demo")
    fit = models.fit("2017-03-15T12:00", 50.0, 14.6, foF2=7.2, hmF2=280.0, TEC=15.0)
    fit.Hs, fit.tH, fit.Hp                      # km
    fit.density([100.0, 300.0, 1000.0])         # electrons per cm^3

Every quantity has one spelling in fits, grids and Datasets: foF2 (MHz),
hmF2, Hs, tH, Hp (km), nT (electrons per cm^3) and TEC (TEC units, TECU);
the fit's lowercase hs, hp and tec remain as deprecated aliases.

xarray and Dask: Models.fit_dataset fits the variables of a Dataset
(Dask-backed ones stay lazy and compute on any scheduler); Fit.to_xarray
and Fit.density(..., as_xarray=True) give labelled results.

Real data in: read_ionex (IONEX global ionosphere maps), read_giro (GIRO
DIDBase ionosonde exports) and prepare (the working directory vprf-prep
writes from them)::

    maps = vprf.read_ionex("CODG0740.17I", "CODG0750.17I")
    station = vprf.read_giro("RL052.txt")
    vprf.prepare(ionex=["CODG0740.17I"], giro=["RL052.txt"], out="work")
    vprf.run("work").status                     # 0

The comparison of observed densities with the model (sounding lines of
the run modes 3, 13, 23, 33) as a Dataset, and its accuracy by height::

    ds = vprf.read_soundings("dat/D201703161200.dat")
    vprf.sounding_statistics(ds)                # bias, rms of log10(o/m) by band

The density as a field of grid stacks (docs/field.md): Field and
FieldSeries (density anywhere, vertical and slant TEC, cubes as xarray)
and read_sp3 (satellite orbits)::

    field = vprf.Field("grd/G201703161200.dat")
    field.density(50.0, 14.6, [200.0, 300.0])   # electrons per cm^3
    field.slant_tec(50.0, 14.6, 0.2, azimuth=120.0, elevation=35.0).total
    orbits = vprf.read_sp3("igs19401.sp3")
    orbits.position("G01", "2017-03-16T12:00")  # ECEF metres

Functions: load_models, density, status_flags, read_grid, write_grid,
read_tec_map, write_tec_map, run, read_ionex, read_giro, prepare, read_sp3,
read_observations, read_soundings, sounding_statistics, sounding_statistics_text,
and for tools that lay out runs or cut grid files read_run_config,
job_files and grid_end_lines;
classes Field, FieldSeries, Orbits. Errors: InputError (a RuntimeError) for
model data, configuration, grid, IONEX or GIRO files the program refuses,
with its diagnostic ("FILE:LINE: what is wrong"); ValueError, TypeError and
FileNotFoundError for bad arguments. Warnings: IndexWarning for records on
dates the daily index file does not give.
"""

from __future__ import annotations

from ._core import InputError
from ._core import version as __version__
from ._quantities import DIAGNOSTIC_LAYERS, STACK_LAYERS
# The time conversions, as the package's namespace has always offered them.
from ._times import datetimes, record_times, seconds_since_2000  # noqa: F401
from .field import PER_M3_PER_CM3, TEC_REASONS, Field, FieldSeries, Tec
from .fit import (FIT_FLAGS, STATUS_FLAGS, Fit, IndexWarning, Models, fit_flags, load_models,
                  status_flags)
from .giro import GiroStation, read_giro
from .grid import Grid, grid_end_lines, read_grid, read_tec_map, write_grid, write_tec_map
from .ionex import IonexMaps, read_ionex
from .orbits import Orbits, read_sp3
from .prep import PrepSummary, prepare
from .profile import PRINTED_HEIGHTS, density
from .runs import RunResult, job_files, read_run_config, run
from .soundings import (DEFAULT_HEIGHT_BANDS, SOUNDING_VARIABLES, STATISTICS_COLUMNS,
                        read_observations, read_soundings, sounding_statistics,
                        sounding_statistics_text)

__all__ = [
    "__version__",
    "InputError",
    "IndexWarning",
    "Models",
    "Fit",
    "Grid",
    "RunResult",
    "load_models",
    "density",
    "status_flags",
    "fit_flags",
    "FIT_FLAGS",
    "read_grid",
    "write_grid",
    "read_tec_map",
    "write_tec_map",
    "run",
    "read_run_config",
    "job_files",
    "grid_end_lines",
    "IonexMaps",
    "GiroStation",
    "PrepSummary",
    "read_ionex",
    "read_giro",
    "prepare",
    "STACK_LAYERS",
    "DIAGNOSTIC_LAYERS",
    "STATUS_FLAGS",
    "PRINTED_HEIGHTS",
    "Field",
    "FieldSeries",
    "Tec",
    "TEC_REASONS",
    "PER_M3_PER_CM3",
    "Orbits",
    "read_sp3",
    "read_soundings",
    "read_observations",
    "sounding_statistics",
    "sounding_statistics_text",
    "SOUNDING_VARIABLES",
    "STATISTICS_COLUMNS",
    "DEFAULT_HEIGHT_BANDS",
]
