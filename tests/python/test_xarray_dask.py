"""Fits of xarray Datasets, in memory, lazily with Dask and on a local
cluster of worker processes, and the fit's own xarray forms."""

import pickle
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import vprf
from conftest import DEMO

xr = pytest.importorskip("xarray")

# A cheap search, so that tens of thousands of records fit in a fraction of
# a second; the comparisons are bit for bit whatever the settings.
QUICK = {"searchRounds": 1, "searchStepsMax": 5}


@pytest.fixture(scope="module")
def quick_models():
    return vprf.load_models(DEMO, QUICK)


def stations(hours: int, count: int) -> "xr.Dataset":
    """Hourly records of a row of stations: time and station dimensions,
    the stations' places as coordinates, values over both."""
    rng = np.random.default_rng(7)
    time = np.datetime64("2017-03-15T00:00") + np.arange(hours).astype("timedelta64[h]")
    shape = (hours, count)
    return xr.Dataset(
        {"foF2": (("time", "station"), rng.uniform(3.0, 12.0, shape)),
         "hmF2": (("time", "station"), rng.uniform(220.0, 380.0, shape)),
         "TEC": (("time", "station"), rng.uniform(2.0, 60.0, shape))},
        coords={"time": time, "station": np.arange(count),
                "latitude": ("station", np.linspace(-70.0, 70.0, count)),
                "longitude": ("station", np.linspace(-180.0, 179.0, count))})


def fit_of_arrays(models, ds):
    """Models.fit on the Dataset's arrays broadcast by hand."""
    shape = ds["foF2"].shape
    return models.fit(ds["time"].values[:, None], ds["latitude"].values, ds["longitude"].values,
                      ds["foF2"].values.reshape(shape), ds["hmF2"].values, ds["TEC"].values)


def assert_same_fit(result, fit):
    for name in ("Hs", "tH", "nT", "Hp", "misfit", "TEC", "TEC_model", "converged", "status",
                 "indices_missing"):
        np.testing.assert_array_equal(result[name].values, getattr(fit, name), err_msg=name)


def test_fit_dataset_in_memory_equals_models_fit(demo_models):
    ds = stations(6, 4)
    result = demo_models.fit_dataset(ds)
    assert result["Hs"].dims == ("time", "station")
    for name in ("time", "station", "latitude", "longitude"):
        np.testing.assert_array_equal(result[name], ds[name])
    assert result["Hs"].attrs == {"units": "km", "long_name": "topside scale height"}
    assert result["TEC"].attrs["units"] == "TECU"
    assert_same_fit(result, fit_of_arrays(demo_models, ds))
    # Variables named otherwise, and a scalar for one of them.
    renamed = ds.rename({"foF2": "fo", "TEC": "vtec"})
    again = demo_models.fit_dataset(renamed, foF2="fo", TEC="vtec", hmF2=300.0)
    np.testing.assert_array_equal(
        again["Hs"], demo_models.fit_dataset(ds.assign(hmF2=ds["hmF2"] * 0 + 300.0))["Hs"])
    with pytest.raises(ValueError, match="no variable 'nope'"):
        demo_models.fit_dataset(ds, foF2="nope")
    # The solver passed on, its modelled TEC and convergence among the variables.
    rooted = demo_models.fit_dataset(ds, solver="root")
    fit = demo_models.fit(ds["time"].values[:, None], ds["latitude"].values,
                          ds["longitude"].values, ds["foF2"].values, ds["hmF2"].values,
                          ds["TEC"].values, solver="root")
    assert_same_fit(rooted, fit)
    for name in ("TEC_model", "converged"):
        np.testing.assert_array_equal(rooted[name].values, getattr(fit, name), err_msg=name)
    assert rooted["converged"].sum() > result["converged"].sum()


def test_dask_inputs_stay_lazy_and_compute_the_same(quick_models):
    pytest.importorskip("dask")
    ds = stations(48, 25)
    lazy = quick_models.fit_dataset(ds.chunk({"time": 12, "station": 10}))
    assert lazy["Hs"].chunks is not None  # nothing fitted yet
    assert_same_fit(lazy.compute(scheduler="threads"), fit_of_arrays(quick_models, ds))


def test_local_cluster_of_two_processes_gives_the_in_process_fit(quick_models):
    distributed = pytest.importorskip("distributed")
    import dask
    # Workers forked by a fork server (started clean, without this process's
    # threads) start faster than spawned ones and cannot inherit a held lock.
    ds = stations(240, 100)  # 24 000 records
    expected = quick_models.fit_dataset(ds)
    with dask.config.set({"distributed.worker.multiprocessing-method": "forkserver"}), \
            distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        result = quick_models.fit_dataset(ds.chunk({"time": 60, "station": 50})).compute()
        assert len(client.scheduler_info()["workers"]) == 2
    for name in expected.data_vars:
        np.testing.assert_array_equal(result[name].values, expected[name].values, err_msg=name)


def test_models_pickle_by_directory_and_configuration(quick_models, tmp_path):
    again = pickle.loads(pickle.dumps(quick_models))
    assert again is quick_models  # this process has them loaded already
    args = ("2017-03-15T12:00", 50.0, 14.6, 7.2, 280.0, 15.0)
    script = textwrap.dedent("""
        import pickle, sys
        models = pickle.loads(sys.stdin.buffer.read())
        assert pickle.loads(pickle.dumps(models)) is models  # loaded once
        fit = models.fit(*%r)
        sys.stdout.write(repr((models.config, float(fit.Hs))))
    """ % (args,))
    out = subprocess.run([sys.executable, "-c", script], input=pickle.dumps(quick_models),
                         capture_output=True, check=True).stdout.decode()
    assert out == repr((quick_models.config, float(quick_models.fit(*args).Hs)))


def test_fit_to_xarray_and_density_with_a_height_coordinate(demo_models):
    fit = demo_models.fit("2017-03-15T12:00", [50.0, 40.0, 30.0], 14.6, 7.2, 280.0, 15.0)
    data = fit.to_xarray()
    assert data["Hs"].dims == ("record",) and data["nT"].attrs["units"] == "cm-3"
    np.testing.assert_array_equal(data["Hp"], fit.Hp)
    assert data.attrs["bottomside_ratio"] == 2.5
    profile = fit.density([100.0, 300.0, 1000.0], as_xarray=True)
    assert profile.dims == ("record", "height") and profile.attrs["units"] == "cm-3"
    np.testing.assert_array_equal(profile.sel(height=300.0), fit.density(300.0))
    named = fit.density(300.0, as_xarray=True, dims="station")
    assert named.dims == ("station",)
    with pytest.raises(ValueError, match="dims names 2 dimensions"):
        fit.to_xarray(dims=("a", "b"))
