"""vprf.Field, vprf.FieldSeries and vprf.read_sp3: the contract of the
field's Python interface."""

import numpy as np
import pytest

import vprf
from conftest import DEMO

LON = np.linspace(-10.0, 30.0, 5)
LAT = np.linspace(35.0, 65.0, 4)


def sloped_layers(scale=1.0):
    i, j = np.meshgrid(np.arange(5.0), np.arange(4.0))
    return [scale * (6.0 + 0.3 * i - 0.2 * j), 260.0 + 7.0 * i + 5.0 * j, 40.0 + 2.0 * i + j,
            700.0 + 11.0 * i + 3.0 * j, 600.0 + 23.0 * i - 9.0 * j, 20.0 + i + j]


@pytest.fixture()
def stack(tmp_path):
    path = tmp_path / "G201703161200.dat"
    vprf.write_grid(path, LON, LAT, sloped_layers())
    return path


def test_density_at_nodes_is_vprf_density_bit_for_bit(stack):
    field = vprf.Field(stack)
    grid = vprf.read_grid(stack)
    assert field.epoch == np.datetime64("2017-03-16T12:00:00")
    lat, lon = np.meshgrid(field.latitude, field.longitude, indexing="ij")
    heights = vprf.PRINTED_HEIGHTS
    values = field.density(lat[..., None], lon[..., None], heights)
    assert values.shape == (4, 5, heights.size)
    expected = vprf.density(heights, grid.foF2, grid.hmF2, grid.Hs, grid.tH, grid.Hp)
    np.testing.assert_array_equal(values, expected)
    # The same field from the Grid in memory, on the Grid's own axes (double
    # precision from the stored ends, within 1e-6 degrees of the program's).
    in_memory = vprf.Field(grid)
    np.testing.assert_allclose(in_memory.latitude, field.latitude, rtol=0, atol=1e-6)
    np.testing.assert_allclose(in_memory.longitude, field.longitude, rtol=0, atol=1e-6)
    lat, lon = np.meshgrid(in_memory.latitude, in_memory.longitude, indexing="ij")
    np.testing.assert_array_equal(in_memory.density(lat[..., None], lon[..., None], heights), expected)


def test_a_stack_read_with_or_without_a_time_is_on_the_readers_nodes(stack, tmp_path):
    # Field(path, time=) reads the file as Field(path) does: the same nodes
    # (fractions formed in single precision: 45.0000000x, where read_grid
    # names the node 45.0), so the same densities bit for bit; only the epoch
    # differs.
    named = vprf.Field(stack)
    timed = vprf.Field(stack, time="2017-03-16T13:30")
    np.testing.assert_array_equal(timed.latitude, named.latitude)
    np.testing.assert_array_equal(timed.longitude, named.longitude)
    assert named.latitude[1] != vprf.read_grid(stack).latitude[1] == 45.0
    assert (named.epoch, timed.epoch) == (np.datetime64("2017-03-16T12:00:00"), np.datetime64("2017-03-16T13:30:00"))
    lat, lon = np.meshgrid(np.linspace(35.0, 65.0, 7), np.linspace(-10.0, 30.0, 9), indexing="ij")
    np.testing.assert_array_equal(timed.density(lat[..., None], lon[..., None], [150.0, 400.0, 2000.0]),
                                  named.density(lat[..., None], lon[..., None], [150.0, 400.0, 2000.0]))
    single = tmp_path / "T.dat"
    vprf.write_grid(single, LON, LAT, sloped_layers()[0])
    for time in (None, "2017-03-16T13:30"):
        with pytest.raises(ValueError, match="is a single grid, not a stack of six"):
            vprf.Field(single, time=time)


def test_no_value_outside_the_box_and_heights(stack):
    field = vprf.Field(stack)
    values = field.density([50.0, 66.0, 50.0, 50.0], [10.0, 10.0, 31.0, 10.0], [300.0, 300.0, 300.0, 84.0])
    assert np.isfinite(values[0]) and np.isnan(values[1:]).all()
    tec = field.vertical_tec([50.0, 70.0], 10.0)
    assert tec.reason.tolist() == [0, 2]
    assert np.isnan(tec.total[1]) and tec.total[0] > tec.above_1000km[0] > 0.0
    assert vprf.TEC_REASONS[2] == "leaves the box"


def test_slant_tec_by_direction_and_to_a_satellite(stack):
    field = vprf.Field(stack)
    vertical = field.vertical_tec(50.0, 10.0)
    up = field.slant_tec(50.0, 10.0, 0.0, azimuth=0.0, elevation=[90.0, 89.0, -5.0])
    assert up.total.shape == (3,)
    assert up.total[0] == pytest.approx(vertical.total, rel=1e-9)
    assert up.above_1000km[0] == pytest.approx(vertical.above_1000km, rel=1e-9)
    assert up.total[1] > up.total[0]
    assert up.reason.tolist() == [0, 0, 1]
    # A satellite straight overhead (ECEF metres) sees the vertical TEC.
    a, e2 = 6378137.0, 6.69437999014e-3
    phi, lam, h = np.radians(50.0), np.radians(10.0), 20200e3
    n = a / np.sqrt(1 - e2 * np.sin(phi) ** 2)
    above = [(n + h) * np.cos(phi) * np.cos(lam), (n + h) * np.cos(phi) * np.sin(lam),
             (n * (1 - e2) + h) * np.sin(phi)]
    seen = field.slant_tec(50.0, 10.0, 0.0, satellite=[above, above])
    assert seen.total.shape == (2,)
    assert seen.total[0] == pytest.approx(vertical.total, rel=1e-9)
    assert seen.elevation[0] == pytest.approx(90.0, abs=1e-5)
    with pytest.raises(TypeError):
        field.slant_tec(50.0, 10.0, 0.0, azimuth=0.0)
    with pytest.raises(ValueError):
        field.slant_tec(50.0, 10.0, 0.0, satellite=[1.0, 2.0])


def test_series_interpolates_in_time(tmp_path):
    first, second = tmp_path / "G201703161200.dat", tmp_path / "G201703161300.dat"
    vprf.write_grid(first, LON, LAT, sloped_layers())
    vprf.write_grid(second, LON, LAT, sloped_layers(1.2))
    series = vprf.FieldSeries([second, first])
    assert series.epochs.tolist() == [np.datetime64("2017-03-16T12:00"), np.datetime64("2017-03-16T13:00")]
    heights = [150.0, 300.0, 900.0]
    np.testing.assert_array_equal(series.density(50.0, 10.0, heights, "2017-03-16T12:00"),
                                  vprf.Field(first).density(50.0, 10.0, heights))
    half = series.density(50.0, 10.0, 300.0, "2017-03-16T12:30")
    assert vprf.Field(first).density(50.0, 10.0, 300.0) < half < vprf.Field(second).density(50.0, 10.0, 300.0)
    outside = series.vertical_tec(50.0, 10.0, "2017-03-16T14:00")
    assert outside.reason == 4 and np.isnan(outside.total)
    with pytest.raises(ValueError, match="epoch"):
        vprf.FieldSeries([vprf.write_grid(tmp_path / "maps.dat", LON, LAT, sloped_layers()) or tmp_path / "maps.dat"])


def test_to_xarray_holds_the_density_per_cubic_metre(stack):
    field = vprf.Field(stack)
    heights = [100.0, 250.0, 2000.0]
    ds = field.to_xarray(heights)
    density = ds["electron_density"]
    assert density.dims == ("height", "latitude", "longitude")
    assert density.attrs["units"] == "m-3"
    lat, lon = np.meshgrid(field.latitude, field.longitude, indexing="ij")
    np.testing.assert_array_equal(density.values[1], field.density(lat, lon, 250.0) * vprf.PER_M3_PER_CM3)


def test_read_sp3_positions_and_errors(tmp_path):
    orbits = vprf.read_sp3(DEMO / "sp3" / "synthetic.sp3")
    assert orbits.satellites[:2] == ("G01", "G02")
    assert orbits.epochs.dtype == np.dtype("datetime64[s]")
    assert orbits.epochs[0] == np.datetime64("2017-03-16T11:00")
    assert orbits.positions.shape == (57, 8, 3)
    np.testing.assert_array_equal(orbits.position("G01", orbits.epochs[3]), orbits.positions[3, 0])
    between = orbits.position("G02", ["2017-03-16T12:07:30", "2017-03-16T18:00:10"])
    assert between.shape == (2, 3)
    assert np.linalg.norm(between, axis=-1) == pytest.approx(26560e3, rel=1e-6)
    with pytest.raises(ValueError, match="span"):
        orbits.position("G01", "2017-03-17T02:00")
    with pytest.raises(ValueError, match="G33"):
        orbits.position("G33", "2017-03-16T12:00")
    with pytest.raises(FileNotFoundError):
        vprf.read_sp3(tmp_path / "none.sp3")
    bad = tmp_path / "bad.sp3"
    bad.write_text("#cP2017 13 16  0  0  0.00000000      3 ORBIT\n")
    with pytest.raises(vprf.InputError, match=r"bad.sp3:1: .* is not a valid start time"):
        vprf.read_sp3(bad)


def command(name):
    """A command of the build tree beside the package (build/<preset>/)."""
    from pathlib import Path
    program = Path(vprf.__file__).resolve().parents[2] / name
    if not program.is_file():
        pytest.skip(f"{name} is not built")
    return str(program)


@pytest.mark.filterwarnings("ignore:numpy.ndarray size changed")
def test_cube_file_opens_in_xarray_and_equals_to_xarray(stack, tmp_path):
    import subprocess
    xr = pytest.importorskip("xarray")
    out = tmp_path / "cube.nc"
    done = subprocess.run([command("vprf-cube"), "--grid", str(stack), "--heights", "100:400:50,", "--out", str(out)],
                          capture_output=True, text=True)
    assert done.returncode == 2 and "is not a number" in done.stderr and not out.exists()
    subprocess.run([command("vprf-cube"), "--grid", str(stack), "--heights", "100:400:50", "--out", str(out)],
                   check=True, capture_output=True)
    with xr.open_dataset(out) as ds:
        assert ds.attrs["Conventions"] == "CF-1.8"
        assert str(stack) in ds.attrs["source_files"]
        density = ds["electron_density"]
        assert density.dims == ("time", "height", "latitude", "longitude")
        assert density.attrs["units"] == "m-3" and density.attrs["long_name"] == "electron density"
        assert ds["latitude"].attrs["units"] == "degrees_north"
        assert ds["time"].values[0] == np.datetime64("2017-03-16T12:00", "ns")
        # Single precision, deflated, one chunk per time; coordinates double.
        assert density.dtype == np.float32 and density.encoding["zlib"]
        assert density.encoding["chunksizes"] == (1,) + density.shape[1:]
        assert ds["latitude"].dtype == np.float64
        memory = vprf.Field(stack).to_xarray(ds["height"].values)
        np.testing.assert_array_equal(density.values[0], memory["electron_density"].values.astype(np.float32))
        # The nodes named as the stack's header gives them (as read_grid does),
        # the values those of the program's nodes.
        np.testing.assert_array_equal(ds["latitude"].values, vprf.read_grid(stack).latitude)
        np.testing.assert_allclose(ds["latitude"].values, memory["latitude"].values, rtol=0, atol=1e-5)
        series = vprf.FieldSeries([stack]).to_xarray(ds["height"].values)
        np.testing.assert_array_equal(density.values, series["electron_density"].values.astype(np.float32))
        # The vertical TEC of each node's profile, 85 to 20000 km.
        tec = ds["vertical_tec"]
        assert tec.dims == ("time", "latitude", "longitude") and tec.attrs["units"] == "TECU"
        lat, lon = np.meshgrid(ds["latitude"].values, ds["longitude"].values, indexing="ij")
        expected = vprf.Field(stack).vertical_tec(lat, lon).total
        np.testing.assert_array_equal(tec.values[0], expected.astype(np.float32))


def write_diagnostics(path, lon, lat, layers):
    """A stack's fit diagnostics: three grids in the layout vprf writes."""
    text = ""
    for layer in layers:
        layer = np.asarray(layer, dtype=np.float64)
        text += (f"DSAA\n {lon.size:5d}{lat.size:5d}\n {lon[0]:10.3f}{lon[-1]:10.3f}\n"
                 f" {lat[0]:10.3f}{lat[-1]:10.3f}\n {layer.min():13.5E}{layer.max():13.5E}\n")
        for row in layer:
            text += " " + "".join(f"{v:12.5f}" for v in row) + "\n"
    path.write_text(text)


@pytest.mark.filterwarnings("ignore:numpy.ndarray size changed")
def test_maps_file_holds_the_stacks_and_their_diagnostics_on_exact_coordinates(tmp_path):
    import subprocess
    xr = pytest.importorskip("xarray")
    stacks, grids = [], []
    misfit = np.arange(20.0).reshape(4, 5) / 1000.0 - 0.004
    converged = (np.abs(misfit) < 0.01).astype(float)
    flags = np.zeros((4, 5))
    flags[1, 2] = 4 + 512  # Hs on the map's limit and on the solver's
    for hour, scale in (("12", 1.0), ("13", 1.1)):
        path = tmp_path / f"G20170316{hour}00.dat"
        vprf.write_grid(path, LON, LAT, sloped_layers(scale))
        write_diagnostics(tmp_path / (path.stem + ".fit.dat"), LON, LAT, [misfit, converged, flags])
        stacks.append(path)
        grids.append(vprf.read_grid(path))
    out = tmp_path / "maps.nc"
    arguments = [command("vprf-cube"), "--maps", "--out", str(out)]
    for path in reversed(stacks):
        arguments += ["--grid", str(path)]
    subprocess.run(arguments, check=True, capture_output=True)
    with xr.open_dataset(out) as ds:
        assert ds.attrs["Conventions"] == "CF-1.8"
        assert list(ds["time"].values) == [np.datetime64("2017-03-16T12:00", "ns"),
                                           np.datetime64("2017-03-16T13:00", "ns")]
        np.testing.assert_array_equal(ds["latitude"].values, grids[0].latitude)
        np.testing.assert_array_equal(ds["longitude"].values, grids[0].longitude)
        for t, grid in enumerate(grids):
            for name in vprf.STACK_LAYERS:
                assert ds[name].dtype == np.float32 and ds[name].dims == ("time", "latitude", "longitude")
                np.testing.assert_array_equal(ds[name].values[t], getattr(grid, name).astype(np.float32))
            np.testing.assert_array_equal(ds["TEC_model"].values[t],
                                          (grid.TEC + vprf.read_grid(stacks[t].with_suffix(".fit.dat")).misfit)
                                          .astype(np.float32))
        # sel on the stack's own coordinates, exactly.
        node = ds.sel(latitude=grids[0].latitude[1], longitude=grids[0].longitude[2])
        assert node["Hs"].values[0] == np.float32(grids[0].Hs[1, 2])
        assert node["flags"].values.tolist() == [516, 516]
        assert ds["flags"].attrs["flag_masks"].tolist() == [bit for bit, _ in vprf.FIT_FLAGS.values()]
        assert ds["flags"].attrs["flag_meanings"].split() == list(vprf.FIT_FLAGS)
        decoded = vprf.fit_flags(ds["flags"].values)
        assert decoded["Hs_at_solver_limit"].sum() == 2 and decoded["plasma_fallback"].sum() == 0
        np.testing.assert_array_equal(ds["converged"].values[0], converged)
        assert ds["Hs"].encoding["zlib"] and ds["Hs"].encoding["chunksizes"] == (1, 4, 5)

    # Stacks of another box or grid are refused, with both named.
    other = tmp_path / "G201703161400.dat"
    vprf.write_grid(other, LON[:4], LAT, [layer[:, :4] for layer in sloped_layers()])
    done = subprocess.run(arguments + ["--grid", str(other)], capture_output=True, text=True)
    assert done.returncode == 2 and "covers another box or grid than" in done.stderr
    assert "4 x 4 nodes over -10..20 E, 35..65 N against 5 x 4 nodes over -10..30 E, 35..65 N" in done.stderr


def test_stec_table(stack, tmp_path):
    import csv
    import subprocess
    out = tmp_path / "stec.csv"
    subprocess.run([command("vprf-stec"), "--grid", str(stack), "--sp3", str(DEMO / "sp3" / "synthetic.sp3"),
                    "--receiver", "50", "10", "0.2", "--min-elevation", "5", "--top", "2000", "--out", str(out)],
                   check=True, capture_output=True)
    rows = list(csv.DictReader(out.open()))
    assert rows and all(r["time"] == "2017-03-16T12:00" for r in rows)
    assert all(float(r["elevation"]) >= 5.0 for r in rows)
    field = vprf.Field(stack)
    orbits = vprf.read_sp3(DEMO / "sp3" / "synthetic.sp3")
    for r in rows:
        tec = field.slant_tec(50.0, 10.0, 0.2, satellite=orbits.position(r["satellite"], "2017-03-16T12:00"),
                              top=2000.0)
        assert r["reason"] == vprf.TEC_REASONS[int(tec.reason)]
        if tec.reason == 0:
            assert float(r["slant_tec"]) == pytest.approx(float(tec.total), abs=5e-5)
        # The vertical TEC at the pierce point, to the same top as the slant TEC.
        vertical = field.vertical_tec(float(r["pierce_latitude"]), float(r["pierce_longitude"]), top=2000.0)
        if vertical.reason == 0:
            assert float(r["vertical_tec"]) == pytest.approx(float(vertical.total), abs=5e-5)

    # --in-box: the part of each line of sight inside the box, up to the top
    # (then the whole slant TEC) or up to where it leaves the box, 20000 km
    # being far beyond this small box.
    boxed = tmp_path / "boxed.csv"
    subprocess.run([command("vprf-stec"), "--grid", str(stack), "--sp3", str(DEMO / "sp3" / "synthetic.sp3"),
                    "--receiver", "50", "10", "0.2", "--min-elevation", "5", "--in-box", "--out", str(boxed)],
                   check=True, capture_output=True)
    reasons = set()
    for r in csv.DictReader(boxed.open()):
        reasons.add(r["in_box_reason"])
        satellite = orbits.position(r["satellite"], "2017-03-16T12:00")
        top = float(r["in_box_top_km"])
        part = field.slant_tec(50.0, 10.0, 0.2, satellite=satellite, top=top)
        assert float(r["slant_tec_in_box"]) == pytest.approx(float(part.total), abs=5e-5)
        if r["reason"] == "complete":
            assert r["in_box_reason"] == "to the top" and r["slant_tec_in_box"] == r["slant_tec"]
        else:
            assert r["in_box_reason"] == "to where it leaves the box" and 85.0 < top < 20000.0
            # Where it ends, the line of sight leaves the box.
            exit_point = field.slant_tec(50.0, 10.0, 0.2, satellite=satellite, top=top + 50.0)
            assert exit_point.reason == 2
    assert reasons == {"to where it leaves the box"} or "to the top" in reasons

    # --orbit-offset: the satellites where the orbits have them half a
    # sidereal day later, over the same receiver at the stack's time.
    offset = 0.5 * 86164.0905
    later = tmp_path / "later.csv"
    subprocess.run([command("vprf-stec"), "--grid", str(stack), "--sp3", str(DEMO / "sp3" / "synthetic.sp3"),
                    "--receiver", "50", "10", "0.2", "--min-elevation", "5", "--top", "2000",
                    "--orbit-offset", "0.5", "--out", str(later)], check=True, capture_output=True)
    shifted = list(csv.DictReader(later.open()))
    assert shifted and all(r["time"] == "2017-03-16T12:00" for r in shifted)
    at = np.datetime64("2017-03-16T12:00", "ns") + np.timedelta64(int(round(offset * 1e9)), "ns")
    for r in shifted:
        tec = field.slant_tec(50.0, 10.0, 0.2, satellite=orbits.position(r["satellite"], at), top=2000.0)
        if tec.reason == 0:
            assert float(r["slant_tec"]) == pytest.approx(float(tec.total), abs=5e-5)
    done = subprocess.run([command("vprf-stec"), "--grid", str(stack), "--sp3", str(DEMO / "sp3" / "synthetic.sp3"),
                           "--receiver", "50", "10", "0.2", "--orbit-offset", "1"], capture_output=True, text=True)
    assert done.returncode == 2
    assert "(at 2017-03-17T11:56 to 2017-03-17T11:56 with --orbit-offset) are not inside the orbits' span" \
        in done.stderr


def test_ctrl_c_ends_a_long_call_between_blocks(stack):
    """SIGINT during a call of many lines of sight raises KeyboardInterrupt
    after the block at hand, not after the whole call (tens of seconds on
    one worker). Run in a child: the interrupt must not reach pytest."""
    import subprocess
    import sys
    script = (
        "import os, signal, threading, time, sys\n"
        "import numpy as np, vprf\n"
        f"field = vprf.Field({str(stack)!r})\n"
        "n = 400000\n"
        "threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT)).start()\n"
        "start = time.monotonic()\n"
        "try:\n"
        "    field.slant_tec(50.0, 10.0, 0.0, azimuth=np.zeros(n), elevation=np.full(n, 30.0), workers=1)\n"
        "except KeyboardInterrupt:\n"
        "    print(time.monotonic() - start)\n"
        "    sys.exit(0)\n"
        "sys.exit(1)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    assert float(done.stdout) < 10.0
