"""Grid files, in-process runs, times and the module's errors."""

import datetime as dt
import os
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

import vprf
from conftest import DEMO, SOURCE, demo_config

# Two 3 x 2 grids of a stack, then four more with the same header: a row
# continued on a second line, a header with commas.
STACK_HEADER = "DSAA\n    3    2\n    -30.000    50.000\n     30.000,    72.500\n 1 6\n"


def stack_text():
    rows = []
    for k in range(6):
        rows.append(STACK_HEADER + f" {k}.25 1.5\n 2.5\n {k}.75 4.5 5.5\n")
    return "".join(rows)


def test_read_grid_of_a_demo_tec_map():
    grid = vprf.read_grid(DEMO / "tec" / "T201703150000.dat")
    assert not grid.is_stack
    assert grid.values.shape == (23, 21)
    assert (grid.longitude[0], grid.longitude[-1], grid.latitude[0], grid.latitude[-1]) == \
        (-40.0, 60.0, 25.0, 80.0)
    # The axes in double precision from the stored ends: round steps stay round.
    np.testing.assert_array_equal(grid.longitude, np.arange(-40.0, 61.0, 5.0))
    np.testing.assert_array_equal(grid.latitude, 25.0 + 2.5 * np.arange(23))
    # The first row of values in the file is the southernmost latitude.
    first_row = (DEMO / "tec" / "T201703150000.dat").read_text().splitlines()[5]
    np.testing.assert_array_equal(grid.values[0, :10], [float(v) for v in first_row.split()])
    latitude_map = vprf.read_grid(DEMO / "VPRF.LAT")
    assert latitude_map.values.shape == (19, 37)


def test_read_grid_of_a_stack(tmp_path):
    path = tmp_path / "stack.dat"
    path.write_text(stack_text())
    grid = vprf.read_grid(path)
    assert grid.is_stack and list(grid.layers) == list(vprf.STACK_LAYERS)
    np.testing.assert_array_equal(grid.longitude, [-30.0, 10.0, 50.0])
    np.testing.assert_array_equal(grid.latitude, [30.0, 72.5])
    np.testing.assert_array_equal(grid.foF2, [[0.25, 1.5, 2.5], [0.75, 4.5, 5.5]])
    assert grid.TEC[1, 0] == 5.75


def test_write_grid_reads_back(tmp_path):
    lon = np.linspace(-30.0, 50.0, 5)
    lat = np.linspace(30.0, 72.5, 4)
    values = np.arange(20.0).reshape(4, 5) * 1.25
    single = tmp_path / "single.dat"
    vprf.write_grid(single, lon, lat, values)
    back = vprf.read_grid(single)
    np.testing.assert_array_equal(back.values, np.round(values, 2))
    np.testing.assert_array_equal(back.longitude, lon)
    assert single.read_text().splitlines()[:5] == [
        "DSAA", "     5    4", "    -30.000    50.000", "     30.000    72.500",
        "   0.00000E+00  0.23750E+02"]

    layers = {name: values + k for k, name in enumerate(vprf.STACK_LAYERS)}
    stack = tmp_path / "stack.dat"
    vprf.write_grid(stack, lon, lat, layers, row_format="(1x,5E16.8)")
    back = vprf.read_grid(stack)
    for name in vprf.STACK_LAYERS:
        np.testing.assert_array_equal(getattr(back, name), layers[name])
    vprf.write_grid(stack, lon, lat, [layers[name] for name in vprf.STACK_LAYERS])
    assert vprf.read_grid(stack).is_stack


def test_tec_maps_are_in_tecu_and_stored_in_tenths(tmp_path):
    stored = vprf.read_grid(DEMO / "tec" / "T201703150000.dat")
    tec_map = vprf.read_tec_map(DEMO / "tec" / "T201703150000.dat")
    assert list(tec_map.layers) == ["TEC"] and not tec_map.is_stack
    np.testing.assert_array_equal(tec_map.TEC, stored.values / 10.0)
    assert tec_map.to_xarray()["TEC"].attrs["units"] == "TECU"
    vprf.write_tec_map(tmp_path / "T.dat", tec_map.longitude, tec_map.latitude, tec_map.TEC)
    np.testing.assert_array_equal(vprf.read_grid(tmp_path / "T.dat").values, stored.values)
    np.testing.assert_array_equal(vprf.read_tec_map(tmp_path / "T.dat").TEC, tec_map.TEC)
    stack = tmp_path / "stack.dat"
    stack.write_text(stack_text())
    with pytest.raises(ValueError, match="stack of six grids, not a TEC map"):
        vprf.read_tec_map(stack)


def test_axes_select_by_round_coordinates(tmp_path):
    # -30..-20 in five steps: single-precision fractions give -27.99999997.
    xr = pytest.importorskip("xarray")
    lon, lat = np.linspace(-30.0, -20.0, 6), np.linspace(0.1, 0.7, 7)
    vprf.write_grid(tmp_path / "g.dat", lon, lat, np.ones((7, 6)))
    data = vprf.read_grid(tmp_path / "g.dat").to_xarray()
    assert isinstance(data, xr.Dataset)
    assert float(data["values"].sel(longitude=-28.0, latitude=0.3)) == 1.0
    np.testing.assert_array_equal(data["latitude"], [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7])


def test_grid_to_xarray():
    xr = pytest.importorskip("xarray")
    data = vprf.read_grid(DEMO / "tec" / "T201703150000.dat").to_xarray()
    assert isinstance(data, xr.Dataset)
    assert data["values"].dims == ("latitude", "longitude")
    assert data["latitude"].attrs["units"] == "degrees_north"
    first_value = (DEMO / "tec" / "T201703150000.dat").read_text().splitlines()[5].split()[0]
    assert float(data["values"].sel(latitude=25.0, longitude=-40.0)) == float(first_value)


def test_write_grid_failures_raise(tmp_path):
    lon, lat, values = [0.0, 1.0], [0.0, 1.0], np.zeros((2, 2))
    with pytest.raises(vprf.InputError, match="Cannot write grid file"):
        vprf.write_grid(tmp_path / "missing" / "g.dat", lon, lat, values)
    if os.path.exists("/dev/full"):
        with pytest.raises(vprf.InputError, match="No space left"):
            vprf.write_grid("/dev/full", lon, lat, values)


def test_run_gives_status_console_and_files(tmp_path):
    work = tmp_path / "run"
    shutil.copytree(DEMO, work)
    os.makedirs(work / "ion")
    (work / "VPRF.INI").write_text(demo_config("series"))
    before = os.getcwd()
    result = vprf.run(work)
    assert os.getcwd() == before
    assert result.status == 0 and result.errors == ""
    lines = result.console.splitlines()
    assert lines[0].split() == ["0", "1095", "VPRF.SFK"]
    assert "vprf demo step 'series' (mode 100): station series -> output lines and printed profiles" in lines
    assert (work / "ion" / "I201703150000.dat").stat().st_size > 0
    program = SOURCE / "build" / "release" / "vprf"
    if program.exists():
        done = subprocess.run([str(program)], cwd=work, capture_output=True, text=True)
        assert (done.returncode, done.stdout) == (result.status, result.console)

    # A malformed configuration: status 2 and the program's diagnostic.
    (work / "VPRF.INI").write_text("1e-16 2.2 x\n")
    bad = vprf.run(work)
    assert bad.status == 2
    assert "VPRF.INI" in bad.errors and "item 3" in bad.errors


def test_load_models_errors(tmp_path):
    for name in ("VPRF.SFK", "VPRF.CF4", "VPRF.CF5", "VPRF.CF3", "VPRF.LAT", "VPRF.CF6"):
        shutil.copy(DEMO / name, tmp_path / name)
    (tmp_path / "VPRF.CF3").unlink()
    with pytest.raises(vprf.InputError, match=r"(?s)NOT EXISTS.*2000 .*VPRF\.CF3"):
        vprf.load_models(tmp_path)
    shutil.copy(DEMO / "VPRF.CF3", tmp_path / "VPRF.CF3")
    (tmp_path / "VPRF.CF5").write_text("0 1 0 1\nbad\n")
    with pytest.raises(vprf.InputError, match=r"VPRF\.CF5"):
        vprf.load_models(tmp_path)
    assert issubclass(vprf.InputError, RuntimeError)


@pytest.mark.parametrize("time", [
    np.datetime64("2017-03-15T12:30:45.5"),
    np.datetime64("2017-03-15T12:30", "m"),
    "2017-03-15T12:30:59Z",
    "2017-03-15T14:30:10+02:00",
    dt.datetime(2017, 3, 15, 12, 30, 1),
    dt.datetime(2017, 3, 15, 7, 30, tzinfo=dt.timezone(dt.timedelta(hours=-5))),
])
def test_times_of_every_kind_give_the_same_record(demo_models, time):
    fit = demo_models.fit(time, 50.0, 14.6, 7.2, 280.0, 15.0)
    assert fit.ut == 12.5
    reference = demo_models.fit("2017-03-15T12:30", 50.0, 14.6, 7.2, 280.0, 15.0)
    assert fit.Hs == reference.Hs


def _fit(**changes):
    args = {"time": "2017-03-15T12:00", "latitude": 50.0, "longitude": 14.6, "foF2": 7.2,
            "hmF2": 280.0, "TEC": 15.0}
    args.update(changes)
    return lambda models: models.fit(**args)


def _field(south=35.0, north=65.0):
    """A field of a stack of six uniform 2 x 2 grids over 0..10 E and
    south..north, written as text (write_grid keeps to -90..90)."""
    text = "".join(f"DSAA\n 2 2\n 0 10\n {south} {north}\n {v} {v}\n {v} {v}\n {v} {v}\n"
                   for v in (7.0, 280.0, 40.0, 800.0, 700.0, 20.0))
    with open("G201703161200.dat", "w") as stream:
        stream.write(text)
    return vprf.Field("G201703161200.dat")


@pytest.mark.parametrize("call, error, message", [
    (_fit(latitude=[1.0, 2.0], foF2=[1.0, 2.0, 3.0]), ValueError, "do not broadcast"),
    (_fit(TEC=np.nan), ValueError, "TEC holds NaN"),
    (_fit(hmF2=[280.0, np.inf]), ValueError, "hmF2 holds NaN or infinite"),
    (_fit(magnetic_latitude=np.nan), ValueError, "magnetic_latitude"),
    (_fit(latitude=[]), ValueError, "no records"),
    (_fit(time="2017-13-45T00:00"), ValueError, "invalid time"),
    (_fit(time=np.datetime64("NaT")), ValueError, "NaT"),
    (_fit(time=1489579200), TypeError, "time must be"),
    (_fit(time=[dt.datetime(2017, 3, 15), 5]), TypeError, "invalid time"),
    (_fit(foF2="seven"), TypeError, "foF2 must be numbers"),
    (lambda m: m.fit("2017-03-15", 50, 14, 7, 280, 15, workers=0), ValueError, "workers"),
    (lambda m: m.fit("2017-03-15", 50, 14, 7, 280, 15, workers=-3), ValueError, "at least 1"),
    (lambda m: m.fit("2017-03-15", 50, 14, 7, 280, 15, workers=2.5), TypeError, "workers"),
    (lambda m: m.fit("2017-03-15", 50, 14, 7, 280, 15, workers=True), TypeError, "workers"),
    (lambda m: m.fit("2017-03-15", 50, 14, 7, 280, 15, progress="yes"), TypeError, "progress"),
    (lambda m: m.fit("2017-03-15", 50, 14, 7, 280, 15, tec=15), TypeError, "not both"),
    (_fit(latitude=95.0), ValueError, "latitude 95 outside -90..90"),
    (_fit(latitude=[0.0, -1000.0]), ValueError, "record 1: latitude -1000 outside"),
    (_fit(longitude=1e400), ValueError, "longitude holds NaN or infinite"),
    (lambda m: vprf.density([[1.0]], 7, 280, 40, 800, 700), ValueError, "heights must be 1-D"),
    (lambda m: vprf.density([100.0], 7, 280, np.nan, 800, 700), ValueError, "Hs holds NaN"),
    (lambda m: vprf.density([100.0], 7, 280, 40, 800, 700, bottomside_ratio=0), ValueError,
     "bottomside_ratio must be finite and > 0, not 0"),
    (lambda m: vprf.density([100.0], 7, 280, [40, -40], 800, 700), ValueError, "Hs must be > 0 km, not -40"),
    (lambda m: vprf.density([100.0], 7, 280, 40, 800, 0.0), ValueError, "Hp must be > 0 km, not 0"),
    (lambda m: vprf.load_models("/nonexistent/vprf"), FileNotFoundError, "does not exist"),
    (lambda m: vprf.load_models(DEMO, "/nonexistent/VPRF.INI"), FileNotFoundError, "VPRF.INI"),
    (lambda m: vprf.load_models(DEMO, {"bottomside": 3}), ValueError, "unknown configuration"),
    (lambda m: vprf.load_models(DEMO, {"searchStep": float("nan")}), ValueError,
     "searchStep must be finite and > 0, not nan"),
    (lambda m: vprf.load_models(DEMO, 3), TypeError, "config must be a path"),
    (lambda m: vprf.load_models(DEMO, {"bottomsideRatio": 0}), ValueError,
     "bottomsideRatio must be finite and > 0, not 0"),
    (lambda m: vprf.load_models(DEMO, {"bottomsideRatio": -2.5}), ValueError, "bottomsideRatio"),
    (lambda m: vprf.load_models(DEMO, {"tecUnitFactor": 0.0}), ValueError, "tecUnitFactor"),
    (lambda m: vprf.load_models(DEMO, {"searchRounds": 5000}), ValueError,
     "searchRounds must be 0..1000, not 5000"),
    (lambda m: vprf.load_models(DEMO, {"searchStepsMax": -1}), ValueError, "searchStepsMax"),
    (lambda m: vprf.load_models(DEMO, {"searchStepsMax": 2**40}), ValueError, "32-bit"),
    (lambda m: vprf.load_models(DEMO, {"searchRounds": 19.0}), TypeError,
     "searchRounds must be an integer, not float"),
    (lambda m: vprf.load_models(DEMO, {"bottomsideRatio": "2.5"}), TypeError,
     "bottomsideRatio must be a number, not str"),
    (lambda m: vprf.load_models(DEMO, {"auxMode": True}), TypeError, "auxMode must be a number"),
    (lambda m: vprf.run("/nonexistent/vprf"), FileNotFoundError, "does not exist"),
    (lambda m: vprf.read_grid("/nonexistent/g.dat"), FileNotFoundError, "does not exist"),
    (lambda m: vprf.read_grid(DEMO / "VPRF.CF4"), vprf.InputError, "VPRF.CF4"),
    (lambda m: vprf.write_grid("g.dat", [0, 1], [0, 1], np.zeros((3, 2))), ValueError, "shape"),
    (lambda m: vprf.write_grid("g.dat", [0, 1, 3], [0, 1], np.zeros((2, 3))), ValueError,
     "evenly spaced"),
    (lambda m: vprf.write_grid("g.dat", [0, 1], [0, 1], [np.zeros((2, 2))] * 2), ValueError,
     "one layer or a stack of six"),
    (lambda m: vprf.write_grid("g.dat", [0, 1], [0, 1], np.zeros((2, 2)), row_format="(1x,Q)"),
     ValueError, "row format"),
    (lambda m: vprf.write_grid("g.dat", [0, 1], [0, 1], [[0, 1], [123456.5, 2]]), ValueError,
     r"grid value 123456.5 does not fit the row format \(1x,25F8.2\)"),
    (lambda m: vprf.write_grid("g.dat", [0, 1], [0, 1], [[0, 1], [-10.5, 2]], row_format="(25F4.1)"),
     ValueError, r"grid value -10.5 does not fit the row format \(25F4.1\)"),
    (lambda m: vprf.write_tec_map("g.dat", [0, 1], [0, 1], [[0, 1], [20000.0, 2]]), ValueError,
     "grid value 200000 does not fit"),
    (lambda m: vprf.write_grid("g.dat", [0, 1e308], [0, 1], np.zeros((2, 2))), ValueError,
     "a longitude lies outside -360..360"),
    (lambda m: vprf.write_grid("g.dat", [0, 1], [-100, 100], np.zeros((2, 2))), ValueError,
     "a latitude lies outside -90..90"),
    (lambda m: _field(-100.0, 100.0), ValueError, "latitudes must lie within -90..90"),
    (lambda m: vprf.read_sp3(DEMO / "sp3" / "synthetic.sp3").position("G01", np.datetime64(2**62, "s")),
     ValueError, "the year 146138514283 lies outside 1..9999"),
    (lambda m: _field().slant_tec(50.0, 5.0, 0.0, satellite=[1.7e308] * 3), ValueError,
     "a satellite lies beyond 100000 km of the Earth's centre"),
    (lambda m: _field().slant_tec(50.0, 5.0, -1e9, azimuth=0.0, elevation=45.0), ValueError,
     "a receiver height lies outside -10..100000 km"),
])
def test_bad_arguments_raise(demo_models, tmp_path, monkeypatch, call, error, message):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(error, match=message):
        call(demo_models)
    assert not (tmp_path / "g.dat").exists()


def test_file_names_that_are_not_utf8(tmp_path):
    """Names in any bytes, as the commands take them: written, read and
    named in messages (the bytes kept as the file system's escapes)."""
    grid = tmp_path / os.fsdecode(b"grid\xff.dat")
    vprf.write_grid(grid, [0.0, 1.0], [0.0, 1.0], np.ones((2, 2)))
    assert vprf.read_grid(grid).longitude.tolist() == [0.0, 1.0]
    assert vprf.grid_end_lines(grid) == [7]
    stack = tmp_path / os.fsdecode(b"stack\xfe.dat")
    vprf.write_grid(stack, [0.0, 10.0], [40.0, 50.0], [np.full((2, 2), v) for v in (7, 280, 40, 800, 700, 20)])
    assert np.isfinite(vprf.Field(stack).density(45.0, 5.0, 300.0))
    orbits = tmp_path / os.fsdecode(b"orbits\xfd.sp3")
    shutil.copy(DEMO / "sp3" / "synthetic.sp3", orbits)
    assert vprf.read_sp3(orbits).satellites[0] == "G01"
    bad = tmp_path / os.fsdecode(b"bad\xff.dat")
    bad.write_text("DSAA\n")
    with pytest.raises(vprf.InputError) as error:
        vprf.read_grid(bad)
    assert os.fsdecode(b"bad\xff.dat") in str(error.value)
