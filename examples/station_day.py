"""A station series with the vprf Python module: fit three days of foF2, hmF2
and TEC held in numpy arrays, plot Hs, tH and two profiles, then open a TEC map as
an xarray Dataset (in TECU) and plot it.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/station_day.py [output folder]

Pictures go to the output folder (default: example-out).
"""

import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import vprf  # noqa: E402

SOURCE = Path(__file__).resolve().parents[1]
DEMO = SOURCE / "demo"


def main(output: Path) -> None:
    output.mkdir(parents=True, exist_ok=True)
    models = vprf.load_models(DEMO)

    # One station's three-hourly records from the demo series: year month day hour minute,
    # latitude, longitude, foF2, hmF2, a carried value, TEC, a carried value.
    rows = np.loadtxt(DEMO / "tid" / "I201703150000.dat")
    station = rows[(rows[:, 5] == 50.0) & (rows[:, 6] == 14.6)]
    time = np.array([f"{int(r[0]):04d}-{int(r[1]):02d}-{int(r[2]):02d}T{int(r[3]):02d}:"
                     f"{int(r[4]):02d}" for r in station], dtype="datetime64[m]")
    foF2, hmF2, tec = station[:, 7], station[:, 8], station[:, 10]

    fit = models.fit(time, 50.0, 14.6, foF2, hmF2, tec)
    print(f"{len(fit)} records fitted; Hs {fit.Hs.min():.1f} to {fit.Hs.max():.1f} km, "
          f"largest TEC misfit {fit.misfit.max():.2e} TECU")

    figure, (scale, profile) = plt.subplots(1, 2, figsize=(11, 4.5))
    hours = (time - time[0]) / np.timedelta64(1, "h")
    scale.plot(hours, fit.Hs, "o-", label="Hs")
    scale.plot(hours, fit.Hp / 10.0, "s-", label="Hp / 10")
    scale.set_xlabel(f"hours since {time[0]} UT")
    scale.set_ylabel("scale height (km)")
    scale.set_title("Station 50.0 N 14.6 E")
    scale.legend()

    heights = np.geomspace(90.0, 20000.0, 400)
    densities = fit.density(heights)
    for k in (np.argmin(fit.ut), np.argmin(np.abs(fit.ut - 12.0))):
        profile.semilogx(densities[k], heights, label=f"{time[k]} UT")
    profile.set_yscale("log")
    profile.set_xlim(1e1, 2e6)
    profile.set_xlabel("electron density (cm$^{-3}$)")
    profile.set_ylabel("height (km)")
    profile.legend()
    figure.tight_layout()
    figure.savefig(output / "station_day.png", dpi=90)

    grid = vprf.read_tec_map(DEMO / "tec" / "T201703150000.dat")
    try:
        data = grid.to_xarray()
    except ImportError:
        print("xarray not installed: the TEC map is drawn from the arrays")
        values = grid.TEC
    else:
        values = data["TEC"]
    figure, axes = plt.subplots(figsize=(6, 4.5))
    mesh = axes.pcolormesh(grid.longitude, grid.latitude, np.asarray(values), shading="nearest")
    figure.colorbar(mesh, label="TEC (TECU)")
    axes.set_xlabel("longitude (deg)")
    axes.set_ylabel("latitude (deg)")
    axes.set_title("TEC map 2017-03-15 00:00 UT")
    figure.savefig(output / "tec_map.png", dpi=90)
    print(f"pictures in {output}")


if __name__ == "__main__":
    main(Path(sys.argv[1]) if len(sys.argv) > 1 else Path("example-out"))
