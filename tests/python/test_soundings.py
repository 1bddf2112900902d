"""Sounding lines read as a Dataset and summarised by height band."""

import math
import re

import numpy as np
import pytest
import xarray as xr

import vprf

# The demo's first sounding written in both layouts (the default formats);
# layout B's F6.3 fields cannot hold the longitude and the height.
LINE_A = ("2017,03,16,12,00,15, 250,  0.33000E+02, -0.20000E+02,  0.50000E+03,  0.10000E+01,"
          "  0.92196E+05,  0.00000E+00,  0.00000E+00,  0.53591E+05,  0.23562E+00,  0.13240E+02,"
          "  0.72807E+01,  0.24427E+03,  0.80363E+02,  0.63229E+03,  0.40184E+04,  0.20280E+02")
LINE_B = ("2017,03,16,12,00,30,33.000, 0.000, 0.000, 0.000,******, 0.000, 0.000, 0.000,******,"
          " 0.000, 0.000, 0.000,  0.92196E+05,  0.00000E+00,  0.00000E+00,  0.00000E+00,"
          "  0.53591E+05,  0.23562E+00,  0.13240E+02,  0.72807E+01,  0.24427E+03,  0.80363E+02,"
          "  0.63229E+03,  0.40184E+04,  0.20280E+02")
PARAMETERS = [7.2807, 244.27, 80.363, 632.29, 4018.4, 20.280]


@pytest.mark.parametrize("line, time, longitude, height", [
    (LINE_A, "2017-03-16T12:00:15.250", -20.0, 500.0),
    (LINE_B, "2017-03-16T12:00:30", math.nan, math.nan),
])
def test_read_soundings_reads_either_layout(tmp_path, line, time, longitude, height):
    path = tmp_path / "D.dat"
    path.write_text(line + "\n" + line + "\n")
    ds = vprf.read_soundings(path)
    assert ds.sizes == {"sounding": 2}
    assert ds.time.values[0] == np.datetime64(time, "ms")
    expected = {"latitude": 33.0, "longitude": longitude, "height": height, "observed": 92196.0,
                "model": 53591.0, "log_ratio": 0.23562, "relative_difference": 13.240}
    expected.update(zip(vprf.STACK_LAYERS, PARAMETERS))
    for name, value in expected.items():
        np.testing.assert_array_equal(ds[name].values, [value, value], err_msg=name)
        assert ds[name].attrs["units"] == vprf.SOUNDING_VARIABLES[name][0]
    assert "profile_density" not in ds


def test_read_soundings_keeps_the_profile_listings(tmp_path):
    listing = "  8.5000E+01  8.4951E+03\n  9.0000E+01  8.4984E+03\n -8.5000E+01  8.4951E+03\n"
    path = tmp_path / "D.dat"
    path.write_text(LINE_A + "\n" + listing + LINE_A + "\n" + listing)
    ds = vprf.read_soundings(path)
    np.testing.assert_array_equal(ds.profile_height.values, [85.0, 90.0])
    np.testing.assert_array_equal(ds.profile_density.values, [[8495.1, 8498.4]] * 2)
    assert ds.profile_density.dims == ("sounding", "profile_height")


@pytest.mark.parametrize("text, message", [
    ("", "D.dat: no sounding line"),
    ("2017,03,16,12,00\n", "D.dat:1: not a sounding line (5 fields)"),
    ("  8.5000E+01  8.4951E+03\n", "D.dat:1: not a sounding line nor a listing line"),
    (LINE_A + "\n\n1 2 3\n", "D.dat:3: not a sounding line nor a listing line"),
    (LINE_A.replace("0.53591E+05", "0.5x591E+05") + "\n",
     "D.dat:1: a field of the sounding line is no number"),
    (LINE_A + "\n" + LINE_B + "\n", "D.dat: sounding lines of both layouts"),
])
def test_read_soundings_refuses_other_files(tmp_path, text, message):
    path = tmp_path / "D.dat"
    path.write_text(text)
    with pytest.raises(vprf.InputError, match=re.escape(message)):
        vprf.read_soundings(path)


def comparison(height, hmF2, log_ratio, relative_difference):
    return xr.Dataset({"height": ("sounding", height), "hmF2": ("sounding", hmF2),
                       "log_ratio": ("sounding", log_ratio),
                       "relative_difference": ("sounding", relative_difference)})


def test_sounding_statistics_by_default_bands():
    # Two below their peak (one at 600 km under a 700 km peak), three between
    # the peak and 500 km, none from 500 to 1000 km, one above, and one whose
    # observed density was 0 (left out).
    ds = comparison(height=[150.0, 600.0, 300.0, 400.0, 499.0, 1000.0, 200.0],
                    hmF2=[250.0, 700.0, 250.0, 250.0, 250.0, 250.0, 250.0],
                    log_ratio=[0.1, 0.3, -0.2, 0.0, 0.2, 0.5, -math.inf],
                    relative_difference=[10.0, 20.0, -4.0, 0.0, 8.0, 30.0, -50.0])
    table = vprf.sounding_statistics(ds)
    assert list(table.index) == ["below hmF2", "hmF2-500 km", "500-1000 km", "above 1000 km", "all"]
    assert list(table.columns) == list(vprf.STATISTICS_COLUMNS)
    assert list(table["count"]) == [2, 3, 0, 1, 6]
    expected_bias = [0.2, 0.0, math.nan, 0.5, 0.9 / 6]
    expected_rms = [math.sqrt(0.05), math.sqrt(0.08 / 3), math.nan, 0.5, math.sqrt(0.43 / 6)]
    expected_median = [15.0, 0.0, math.nan, 30.0, 9.0]
    expected_spread = [5.0, 6.0, math.nan, 0.0, 17.5 - 2.0]
    np.testing.assert_allclose(table["log_ratio_bias"], expected_bias, rtol=1e-12, atol=1e-15)
    np.testing.assert_allclose(table["log_ratio_rms"], expected_rms, rtol=1e-12)
    np.testing.assert_allclose(table["relative_difference_median"], expected_median, rtol=1e-12)
    np.testing.assert_allclose(table["relative_difference_spread"], expected_spread, rtol=1e-12)


def test_sounding_statistics_takes_fixed_bands_without_a_peak():
    ds = comparison([100.0, 300.0, 800.0], [np.nan] * 3, [0.1, 0.2, 0.4], [1.0, 2.0, 4.0])
    ds = ds.drop_vars("hmF2")
    table = vprf.sounding_statistics(ds, height_bands=[0, 250, 1000])
    assert list(table.index) == ["0-250 km", "250-1000 km", "all"]
    assert list(table["count"]) == [1, 2, 3]


@pytest.mark.parametrize("bands, error, message", [
    ([500.0], ValueError, "at least two edges"),
    ([0.0, "foF2"], ValueError, "'hmF2', not 'foF2'"),
    ([1000.0, 500.0], ValueError, "must increase"),
    ([0.0, None], TypeError, "not None"),
])
def test_sounding_statistics_refuses_bad_bands(bands, error, message):
    ds = comparison([100.0], [250.0], [0.1], [1.0])
    with pytest.raises(error, match=message):
        vprf.sounding_statistics(ds, height_bands=bands)


def test_sounding_statistics_text_shows_every_band():
    ds = comparison([150.0, 300.0], [250.0, 250.0], [0.1, -0.25], [5.0, -15.0])
    text = vprf.sounding_statistics_text(vprf.sounding_statistics(ds))
    assert text == (
        "band           count    bias     rms  median  spread\n"
        "                          log10(o/m)      rel. diff.\n"
        "below hmF2         1   0.100   0.100   5.000   0.000\n"
        "hmF2-500 km        1  -0.250   0.250 -15.000   0.000\n"
        "500-1000 km        0       -       -       -       -\n"
        "above 1000 km      0       -       -       -       -\n"
        "all                2  -0.075   0.190  -5.000  10.000\n")
