"""Real data in: IONEX maps, GIRO exports and prepared working directories."""

import filecmp
import gzip
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import vprf
from conftest import DEMO, SOURCE

PREP_BINARY = Path(vprf.__file__).resolve().parents[2] / "vprf-prep"


def record(data: str, label: str) -> str:
    """A header or map record: data in columns 1-60, the label from column 61."""
    return f"{data:<60}{label}\n"


# TEC (0.1 TECU) of two maps at 00:00 and 02:00, rows by latitude; 9999 =
# no value at (5 N, 15 E).
ROWS = [
    {10.0: [100, 110, 120, 130, 140], 5.0: [200, 210, 220, 9999, 240], 0.0: [300, 310, 320, 330, 340]},
    {10.0: [150, 160, 170, 180, 190], 5.0: [250, 260, 270, 280, 290], 0.0: [350, 360, 370, 380, 390]},
]


def ionex_text(north_to_south: bool) -> str:
    """Two maps of three latitudes by five longitudes (0 to 20 E), rows in
    either order; the second map's equator row is written with exponent -2."""
    lat1, lat2, dlat = (10.0, 0.0, -5.0) if north_to_south else (0.0, 10.0, 5.0)
    t = record("     1.0            IONOSPHERE MAPS     GPS", "IONEX VERSION / TYPE")
    t += record("  2017     3    15     0     0     0", "EPOCH OF FIRST MAP")
    t += record("  2017     3    15     2     0     0", "EPOCH OF LAST MAP")
    t += record("  7200", "INTERVAL")
    t += record("     2", "# OF MAPS IN FILE")
    t += record("     2", "MAP DIMENSION")
    t += record("   450.0 450.0   0.0", "HGT1 / HGT2 / DHGT")
    t += record(f"{lat1:8.1f}{lat2:6.1f}{dlat:6.1f}", "LAT1 / LAT2 / DLAT")
    t += record("     0.0  20.0   5.0", "LON1 / LON2 / DLON")
    t += record("    -1", "EXPONENT")
    t += record("", "END OF HEADER")
    for number, rows in enumerate(ROWS, start=1):
        t += record(f"{number:6d}", "START OF TEC MAP")
        t += record(f"  2017     3    15 {2 * (number - 1):5d}     0     0", "EPOCH OF CURRENT MAP")
        for lat in sorted(rows, reverse=north_to_south):
            values = rows[lat]
            if number == 2 and lat == 0.0:
                t += record("    -2", "EXPONENT")
                values = [10 * v for v in values]
            t += record(f"{lat:8.1f}   0.0  20.0   5.0 450.0", "LAT/LON1/LON2/DLON/H")
            t += "".join(f"{v:5d}" for v in values) + "\n"
            if number == 2 and lat == 0.0:
                t += record("    -1", "EXPONENT")
        t += record(f"{number:6d}", "END OF TEC MAP")
    return t + record("", "END OF FILE")


GIRO_TEXT = (
    "# Global Ionospheric Radio Observatory (GIRO)\n"
    "# Location: GEO 51.6N 358.7E, URSI-Code RL052 CHILTON\n"
    "#Time                     CS   foF2 QD   MUFD QD   hmF2 QD\n"
    "2017-03-15T00:00:00.000Z  90  3.325 //  10.20 //  268.0 //\n"
    "2017-03-15T00:07:30.500Z 999  3.400 //  10.40 //    --- //\n"
    "2017-03-15T00:15:00.000Z  -1    --- //  10.50 //  270.5 //\n"
)


@pytest.fixture
def ionex_file(tmp_path):
    path = tmp_path / "small.17I"
    path.write_text(ionex_text(north_to_south=True))
    return path


@pytest.fixture(scope="module")
def demo_formats(tmp_path_factory):
    """The demo's TEC maps as two IONEX files and its station records as
    GIRO exports."""
    out = tmp_path_factory.mktemp("formats")
    subprocess.run([sys.executable, SOURCE / "tools" / "write_real_formats.py", DEMO, out], check=True)
    return sorted((out / "ionex").iterdir()), sorted((out / "giro").iterdir())


@pytest.mark.parametrize("north_to_south", [True, False])
def test_read_ionex_gives_ascending_axes_whatever_the_file_order(tmp_path, north_to_south):
    path = tmp_path / "maps.17I"
    path.write_text(ionex_text(north_to_south))
    maps = vprf.read_ionex(path)
    assert maps.epochs.dtype == np.dtype("datetime64[s]")
    np.testing.assert_array_equal(
        maps.epochs, np.array(["2017-03-15T00:00:00", "2017-03-15T02:00:00"], "datetime64[s]"))
    np.testing.assert_array_equal(maps.latitude, [0.0, 5.0, 10.0])
    np.testing.assert_array_equal(maps.longitude, [0.0, 5.0, 10.0, 15.0, 20.0])
    expected = np.array([[ROWS[m][lat] for lat in (0.0, 5.0, 10.0)] for m in (0, 1)], float) / 10
    expected[expected == 999.9] = np.nan
    assert maps.TEC.shape == (2, 3, 5)
    np.testing.assert_allclose(maps.TEC, expected, rtol=1e-15)  # NaN where 9999
    assert np.isnan(maps.TEC[0, 1, 3]) and not np.isnan(maps.TEC[1, 1, 3])
    assert maps.warnings == ()


def test_every_object_names_its_axes_latitude_and_longitude(ionex_file):
    """Maps, grids and fields name their axes and xarray coordinates latitude
    and longitude (CF); lat and lon still give the axes with a warning."""
    pytest.importorskip("xarray")
    maps = vprf.read_ionex(ionex_file)
    grid = vprf.read_grid(DEMO / "tec" / "T201703150000.dat")
    stack = vprf.Grid(grid.longitude, grid.latitude, dict.fromkeys(vprf.STACK_LAYERS, grid.values))
    field = vprf.Field(stack)
    for item, dataset in ((maps, maps.to_xarray()), (grid, grid.to_xarray()),
                          (field, field.to_xarray([300.0]))):
        name = type(item).__name__
        for axis, old, units in (("latitude", "lat", "degrees_north"),
                                 ("longitude", "lon", "degrees_east")):
            np.testing.assert_array_equal(dataset[axis], getattr(item, axis), err_msg=name)
            assert dataset[axis].attrs == {"units": units, "standard_name": axis}, name
            assert old not in dataset.coords, name
            with pytest.warns(DeprecationWarning, match=f"{name}.{old} is deprecated; "
                                                        f"use {name}.{axis}"):
                assert np.array_equal(getattr(item, old), getattr(item, axis)), name


def test_tec_at_interpolates_between_maps_and_refuses_outside(ionex_file):
    maps = vprf.read_ionex(ionex_file)
    mid = np.datetime64("2017-03-15T01:00")
    # Bilinear in the cell (0..5 N, 0..5 E), then halfway in time.
    first = (30 + 31 + 20 + 21) / 4
    second = (35 + 36 + 25 + 26) / 4
    assert maps.tec_at(2.5, 2.5, mid, "linear") == pytest.approx((first + second) / 2, rel=1e-14)
    assert maps.tec_at(2.5, 2.5, mid, "nearest") == pytest.approx(first, rel=1e-14)
    # At an epoch the map itself; arrays broadcast; a 9999 node gives NaN.
    values = maps.tec_at([[0.0], [7.5]], [5.0, 15.0], "2017-03-15T00:00")
    assert values.shape == (2, 2)
    assert values[0, 0] == pytest.approx(31.0, rel=1e-14)
    assert np.isnan(values[1, 1])
    assert np.isnan(maps.tec_at(5.0, 15.0, mid, "linear"))
    with pytest.raises(ValueError, match="outside the maps' time span"):
        maps.tec_at(5.0, 5.0, "2017-03-15T02:01", "linear")
    with pytest.raises(ValueError, match="outside the maps$"):
        maps.tec_at(12.5, 5.0, mid, "linear")
    with pytest.raises(ValueError, match="rotated, linear or nearest"):
        maps.tec_at(5.0, 5.0, mid, "cubic")


def test_read_ionex_merges_the_demo_files_as_the_demo_maps(demo_formats):
    ionex, _ = demo_formats
    maps = vprf.read_ionex(*ionex)
    grid = vprf.read_tec_map(DEMO / "tec" / "T201703150000.dat")
    assert len(maps.epochs) == 3 and maps.epochs[0] == np.datetime64("2017-03-15T00:00")
    np.testing.assert_array_equal(maps.latitude, grid.latitude)
    np.testing.assert_array_equal(maps.longitude, grid.longitude)
    # Both in TECU; the IONEX file rounds the map's tenths to whole TECU tenths.
    assert np.abs(maps.TEC[0] - grid.TEC).max() <= 0.05 + 1e-9


def test_read_giro(tmp_path):
    path = tmp_path / "RL052.txt"
    path.write_text(GIRO_TEXT)
    station = vprf.read_giro(path)
    assert (station.name, station.code, station.latitude) == ("CHILTON", "RL052", 51.6)
    assert station.longitude == pytest.approx(-1.3, abs=1e-9)
    assert len(station) == 3 and not station.no_data
    np.testing.assert_array_equal(station.time, np.array(
        ["2017-03-15T00:00:00", "2017-03-15T00:07:30.500", "2017-03-15T00:15:00"], "datetime64[ms]"))
    np.testing.assert_array_equal(station.cs, [90, 999, -1])
    np.testing.assert_array_equal(station.foF2, [3.325, 3.4, np.nan])
    np.testing.assert_array_equal(station.hmF2, [268.0, np.nan, 270.5])

    (tmp_path / "empty.txt").write_text("ERROR: no data found\n")
    empty = vprf.read_giro(tmp_path / "empty.txt")
    assert empty.no_data and empty.no_data_reason == "ERROR: no data found" and len(empty) == 0
    (tmp_path / "reply.txt").write_text("# STATUS: ERROR (No measurement data found)\n")
    assert vprf.read_giro(tmp_path / "reply.txt").no_data
    (tmp_path / "blank.txt").write_text("")
    assert vprf.read_giro(tmp_path / "blank.txt").no_data_reason == "an empty file"

    # Today's station line and column header, gzip-compressed.
    today = GIRO_TEXT.replace("# Location: GEO 51.6N 358.7E, URSI-Code RL052 CHILTON",
                              "# Location: GEO ( 51.6 N   358.7 E ), URSI-Code RL052, CHILTON")
    (tmp_path / "today.txt.gz").write_bytes(gzip.compress(today.replace("#Time", "# Time").encode()))
    again = vprf.read_giro(tmp_path / "today.txt.gz")
    assert (again.code, again.name, again.latitude) == ("RL052", "CHILTON", 51.6)
    np.testing.assert_array_equal(again.time, station.time)


@pytest.mark.parametrize("reader, name, text, line", [
    (vprf.read_ionex, "bad.17I", ionex_text(True).replace("  210  220 9999", "  21O  220 9999"),
     "bad.17I:17: '21O' is not an integer value"),
    (vprf.read_ionex, "bad.17I",
     ionex_text(True).replace(record("     2", "MAP DIMENSION"), record("     3", "MAP DIMENSION")),
     "bad.17I:6: 3-D maps (MAP DIMENSION 3) are not read; use a file of 2-D maps"),
    (vprf.read_giro, "bad.txt", GIRO_TEXT.replace("3.400", "3.4O0"),
     "bad.txt:5: '3.4O0' is not a number in column foF2"),
], ids=["IONEX value", "IONEX 3-D", "GIRO value"])
def test_bad_lines_raise_input_error_with_the_readers_message(tmp_path, monkeypatch, reader, name,
                                                               text, line):
    monkeypatch.chdir(tmp_path)
    Path(name).write_text(text)
    with pytest.raises(vprf.InputError) as raised:
        reader(name)
    assert str(raised.value) == line
    with pytest.raises(FileNotFoundError):
        reader("missing" + name)


def prep_arguments(ionex, giro, out):
    """The demo's real-data step: its two map epochs 12 h apart on its box,
    with a small fine grid to keep the run short."""
    box = (DEMO / "configs" / "direct.ini").read_text().splitlines()[1].split()[:4]
    return dict(ionex=ionex, giro=giro, out=out, from_="2017-03-16T12:00",
                to=np.datetime64("2017-03-17T00:00"), every=720, box=[float(v) for v in box],
                nodes=(9, 9), time_interpolation="linear", models=DEMO)


def test_prepare_writes_what_the_command_writes_and_vprf_runs_it(demo_formats, tmp_path,
                                                                   monkeypatch):
    ionex, giro = demo_formats
    monkeypatch.chdir(tmp_path)
    options = prep_arguments(ionex, giro, "work")
    command = [str(PREP_BINARY)]
    for name in ionex:
        command += ["--ionex", str(name)]
    for name in giro:
        command += ["--giro", str(name)]
    command += ["--out", "work", "--from", "2017-03-16T12:00", "--to", "2017-03-17T00:00",
                "--every", "720", "--box", *map(repr, options["box"]), "--nodes", "9", "9",
                "--time-interpolation", "linear", "--models", str(DEMO)]
    by_command = subprocess.run(command, capture_output=True, text=True)
    assert by_command.returncode == 0, by_command.stderr
    Path("work").rename("by-command")

    summary = vprf.prepare(**options)
    assert summary.progress + summary.text == by_command.stdout
    assert summary.messages == by_command.stderr
    assert (summary.stations, summary.epochs_written, summary.records_used) == (12, 2, 24)
    assert summary.text.startswith("vprf-prep: summary\n  stations: 12\n")
    files = sorted(p.relative_to("work") for p in Path("work").rglob("*") if p.is_file())
    assert files == sorted(p.relative_to("by-command") for p in Path("by-command").rglob("*")
                           if p.is_file())
    _, mismatch, errors = filecmp.cmpfiles("work", "by-command", files, shallow=False)
    assert mismatch == [] and errors == []

    result = vprf.run("work")
    assert result.status == 0, result.errors
    assert len(list(Path("work", "grd").iterdir())) == 2

    # An existing non-empty directory is refused and left as it was.
    with pytest.raises(vprf.InputError, match="not empty"):
        vprf.prepare(**options)
    assert vprf.prepare(**options, force=True).epochs_written == 2


def test_prepare_takes_the_published_indices_and_counts_the_dates_they_miss(demo_formats, tmp_path):
    """The demo's two epochs, 2017-03-16 12:00 and 2017-03-17 00:00, with an
    index file that gives only the first day: VPRF.SFK holds that day, the
    second epoch and its records are counted and the day is named."""
    ionex, giro = demo_formats
    indices = tmp_path / "Kp_ap_Ap_SN_F107.txt"
    indices.write_text(
        "#YYY MM DD  days  days_m  Bsr dB    Kp1    Kp2    Kp3    Kp4    Kp5    Kp6    Kp7    Kp8  ap1  ap2  ap3"
        "  ap4  ap5  ap6  ap7  ap8    Ap  SN F10.7obs F10.7adj D\n"
        "2017 03 16 31121 31121.5 2503 26  1.000  1.333  0.667  0.333  0.667  1.000  2.000  2.333    4    5    3"
        "    2    3    4    7    9     5  11    74.1    72.2 2\n")
    with pytest.warns(UserWarning, match=r"gives no complete day for 1 of 2 dates of the span \(2017-03-17\)"):
        summary = vprf.prepare(**prep_arguments(ionex, giro, tmp_path / "work"), indices=indices)
    assert (tmp_path / "work" / "VPRF.SFK").read_text() == "2017  3 16 10 13  7  3  7 10 20 23   741\n"
    assert (summary.records_on_missing_dates, summary.epochs_on_missing_dates) == (12, 1)
    assert ("  on dates VPRF.SFK does not give (activity indices taken as 0): 12 of the records written, "
            "1 map epochs with all their nodes\n") in summary.text
    with pytest.raises(FileNotFoundError, match="index file"):
        vprf.prepare(**prep_arguments(ionex, giro, tmp_path / "none"), indices=tmp_path / "missing.txt")


def test_prepare_counts_and_names_files_without_data(demo_formats, tmp_path):
    ionex, giro = demo_formats
    empty = tmp_path / "PQ052.txt"
    empty.write_text("# STATUS: ERROR (No measurement data found)\n")
    options = prep_arguments(ionex, [*giro, empty], tmp_path / "work")
    with pytest.warns(UserWarning, match="PQ052.txt: no data"):
        summary = vprf.prepare(**options)
    assert summary.stations == 12 and summary.no_data_files == (str(empty),)
    assert f"  files without data: 1 ({empty})\n" in summary.text
    with pytest.raises(vprf.InputError, match=r"no --giro file holds data \(.*PQ052.txt\)"):
        vprf.prepare(**prep_arguments(ionex, [empty], tmp_path / "none"))
    assert not (tmp_path / "none").exists()


def test_prepare_without_models_copies_the_bundled_set_with_a_warning(demo_formats, tmp_path):
    ionex, giro = demo_formats
    with pytest.warns(UserWarning, match="bundled SYNTHETIC model set"):
        summary = vprf.prepare(ionex=ionex, giro=giro[0], out=tmp_path / "one", layout="series")
    assert summary.stations == 1 and "no --models given" in summary.messages
    assert (tmp_path / "one" / "VPRF.SFK").read_bytes() == (DEMO / "VPRF.SFK").read_bytes()


def test_prepare_leaves_nothing_after_a_bad_file(demo_formats, tmp_path):
    ionex, _ = demo_formats
    bad = tmp_path / "bad.txt"
    bad.write_text(GIRO_TEXT.replace("3.400", "3.4O0"))
    with pytest.raises(vprf.InputError) as raised:
        vprf.prepare(**prep_arguments(ionex, bad, tmp_path / "work"))
    assert str(raised.value) == f"{bad}:5: '3.4O0' is not a number in column foF2"
    assert not (tmp_path / "work").exists()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["bad.txt"]


@pytest.mark.parametrize("change, error, message", [
    ({"layout": "grid"}, ValueError,
     "vprf-prep: --layout is maps or series, not 'grid' (vprf-prep --help lists the options)"),
    ({"every": 0}, ValueError, "vprf-prep: --every needs at least 1 minute"),
    ({"box": (10.0, 0.0, 0.0, 10.0)}, ValueError, "needs WEST < EAST and SOUTH < NORTH"),
    ({"box": (0.0, 10.0, -95.0, 10.0)}, ValueError, "outside longitudes -180..180"),
    ({"nodes": (1, 9)}, ValueError, "--nodes NX NY must lie between 2 and 101"),
    ({"from_": "2017-03-16T12:00", "to": "2017-03-16T06:00"}, ValueError, "is after --to"),
    ({"time_interpolation": "cubic"}, ValueError, "rotated, linear or nearest, not 'cubic'"),
    ({"from_": "2017-03-16T12:00:30"}, ValueError, "from_ must be a whole minute"),
    ({"to": "noon"}, ValueError, "invalid time 'noon'"),
    ({"box": (1.0, 2.0, 3.0)}, ValueError, "box is (west, east, south, north)"),
    ({"nodes": (9, 9, 9)}, ValueError, "nodes is (nx, ny)"),
    ({"every": 1.5}, TypeError, "every must be an integer"),
    ({"min_confidence": "70"}, TypeError, "min_confidence must be an integer"),
    ({"layout": 2}, TypeError, "layout must be a string"),
    ({"out": None}, TypeError, "out must be a path"),
    ({"ionex": []}, ValueError, "at least one --ionex FILE is required"),
    ({"giro": []}, ValueError, "at least one --giro FILE is required"),
    ({"ionex": "missing.17I"}, FileNotFoundError, "IONEX file does not exist: 'missing.17I'"),
    ({"giro": ["missing.txt"]}, FileNotFoundError, "GIRO file does not exist: 'missing.txt'"),
    ({"models": "nowhere"}, FileNotFoundError, "models directory does not exist: 'nowhere'"),
])
def test_prepare_refuses_bad_arguments(demo_formats, tmp_path, change, error, message):
    ionex, giro = demo_formats
    options = prep_arguments(ionex, giro, tmp_path / "work")
    options.update(change)
    with pytest.raises(error) as raised:
        vprf.prepare(**options)
    assert message in str(raised.value)
    assert not (tmp_path / "work").exists()


def test_version_is_the_programs():
    project = (SOURCE / "CMakeLists.txt").read_text()
    assert f"project(vprf VERSION {vprf.__version__} " in project


REAL_PROFILE = SOURCE / "tests" / "realdata" / "data" / "ionPrf_C006.2008.319.07.40.G28.nc"


def test_read_observations_gives_the_levels_netcdf4_reads():
    netCDF4 = pytest.importorskip("netCDF4")
    ds = vprf.read_observations(REAL_PROFILE)
    with netCDF4.Dataset(REAL_PROFILE) as f:
        # Masked where the file marks a value missing (fill, valid range).
        read = {name: np.ma.filled(f[name][:].astype(np.float64), np.nan)
                for name in ("MSL_alt", "GEO_lat", "GEO_lon", "ELEC_dens")}
    kept = (read["ELEC_dens"] > 0) & (read["MSL_alt"] >= 85) & (read["MSL_alt"] <= 20000)
    for ours, theirs in (("height", "MSL_alt"), ("latitude", "GEO_lat"), ("longitude", "GEO_lon"),
                         ("density", "ELEC_dens")):
        np.testing.assert_array_equal(ds[ours].values, read[theirs][kept], err_msg=ours)
    assert ds.time.values[0] == np.datetime64("2008-11-14T07:41:13", "ms")
    assert (ds.attrs["points_read"], ds.attrs["left_out_density_not_positive"], ds.sizes["point"]) == \
        (419, 22, 397)


def test_prepare_with_soundings_compares_them_with_the_maps(demo_formats, tmp_path):
    """SYNTHETIC occultations and radar-like points (the demo's) and the real
    profile, far from the demo's box, through prepare, run mode 3 and the
    statistics: every point is written or counted, every point written is
    compared."""
    ionex, giro = demo_formats
    observations = tmp_path / "observations"
    subprocess.run([sys.executable, SOURCE / "tools" / "make_synthetic_occultations.py", observations],
                   check=True)
    files = sorted(observations.iterdir()) + [REAL_PROFILE]
    summary = vprf.prepare(**prep_arguments(ionex, giro, tmp_path / "work"), soundings=files)
    s = summary.soundings
    left_out = sum(s["left_out"].values())
    assert s["points_read"] == s["points_written"] + left_out
    # The real profile (397 points kept) and the synthetic one over Asia (117)
    # lie outside the box, the one a day later (117) near no epoch; the
    # bottoms of the real (22 levels) and of four synthetic profiles (3
    # each) are noise, the other synthetic bottoms below 85 km.
    assert s["left_out"] == {"missing": 0, "off_the_globe": 0, "density_not_positive": 22 + 4 * 3,
                             "density_too_large": 0, "height_outside": 11, "outside_box": 397 + 117,
                             "near_no_epoch": 117}
    assert [(str(epoch), points, profiles) for epoch, points, profiles in s["per_epoch"]] == [
        ("2017-03-16T12:00:00", 396, 8), ("2017-03-17T00:00:00", 232, 2)]
    assert "sounding points read: " in summary.text

    result = vprf.run(tmp_path / "work")
    assert result.status == 0, result.errors
    compared = [vprf.read_soundings(path) for path in sorted((tmp_path / "work" / "dat").iterdir())]
    assert [ds.sizes["sounding"] for ds in compared] == [points for _, points, _ in s["per_epoch"]]
    table = vprf.sounding_statistics(compared[0])
    assert table.loc["all", "count"] == compared[0].sizes["sounding"]
    assert table["count"].iloc[:-1].sum() == table.loc["all", "count"]


def test_the_real_profile_against_maps_of_its_own_time_and_place(tmp_path):
    """The real COSMIC profile (2008-11-14 07:41, 71 N 59 E) against maps
    made for it from a small IONEX file and two ionosonde exports there: it
    reaches the 08:00 epoch whole and the statistics count every point."""
    t = record("     1.0            IONOSPHERE MAPS     GPS", "IONEX VERSION / TYPE")
    t += record("     2", "# OF MAPS IN FILE") + record("     2", "MAP DIMENSION")
    t += record("    85.0  60.0  -5.0", "LAT1 / LAT2 / DLAT") + record("    40.0  80.0   5.0", "LON1 / LON2 / DLON")
    t += record("    -1", "EXPONENT") + record("", "END OF HEADER")
    for number, hour in ((1, 7), (2, 9)):
        t += record(f"{number:6d}", "START OF TEC MAP")
        t += record(f"  2008    11    14 {hour:5d}     0     0", "EPOCH OF CURRENT MAP")
        for lat in (85.0, 80.0, 75.0, 70.0, 65.0, 60.0):
            t += record(f"{lat:8.1f}  40.0  80.0   5.0 450.0", "LAT/LON1/LON2/DLON/H")
            t += "".join(f"{60 + int(85 - lat) + 5 * k:5d}" for k in range(9)) + "\n"
        t += record(f"{number:6d}", "END OF TEC MAP")
    (tmp_path / "maps.08I").write_text(t + record("", "END OF FILE"))
    giro = []
    for code, lat, lon, fo in (("AA001", 69.6, 50.0, 4.0), ("BB002", 65.0, 66.0, 4.4)):
        lines = [f"# Location: GEO {lat}N {lon}E, URSI-Code {code} SYNTHETIC",
                 "#Time                     CS   foF2 QD   hmF2 QD"]
        lines += [f"2008-11-14T{h:02d}:{m:02d}:00.000Z  90  {fo:5.3f} //  215.0 //"
                  for h in (7, 8) for m in (0, 15, 30, 45)]
        giro.append(tmp_path / f"{code}.txt")
        giro[-1].write_text("\n".join(lines) + "\n")
    summary = vprf.prepare(ionex=[tmp_path / "maps.08I"], giro=giro, out=tmp_path / "work",
                           from_="2008-11-14T07:00", to="2008-11-14T08:00", every=60,
                           box=(45.0, 75.0, 62.5, 80.0), nodes=(7, 8), time_interpolation="linear",
                           models=DEMO, soundings=[REAL_PROFILE])
    assert [(str(e), points, profiles) for e, points, profiles in summary.soundings["per_epoch"]] == [
        ("2008-11-14T07:00:00", 0, 0), ("2008-11-14T08:00:00", 397, 1)]
    result = vprf.run(tmp_path / "work")
    assert result.status == 0, result.errors
    ds = vprf.read_soundings(tmp_path / "work" / "dat" / "D200811140800.dat")
    # Written back with five significant digits (E13.5).
    np.testing.assert_allclose(ds.observed.values, vprf.read_observations(REAL_PROFILE).density.values,
                               rtol=5e-5)
    table = vprf.sounding_statistics(ds)
    assert table.loc["all", "count"] == 397
    assert table["count"].iloc[:-1].sum() == 397
