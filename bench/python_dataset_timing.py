"""Models.fit_dataset against Models.fit, a Dask LocalCluster against the
same fit in this process, and the peak memory of a chunked fit of a million
records.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_dataset_timing.py \
        [--records 100000] [--cluster-records 20000] [--stream-records 1000000]

1. fit_dataset on an in-memory Dataset of --records records against
   Models.fit on the same arrays (wall clock, best of --repeats), with a
   short search (searchRounds 1, searchStepsMax 5) so that the module's own
   work around the fits weighs as much as it ever does.
2. The same Dataset in chunks (--cluster-records records, the program's
   search settings) on a LocalCluster of two single-threaded worker
   processes against fit_dataset in this process on every CPU (the
   threaded scheduler), in turns, best of two; the cluster is started and
   warmed up (modules imported, model data loaded) by a small fit before
   timing.
3. The peak resident memory of a fresh process fitting --stream-records
   records made and reduced block by block (Dask arrays, the threaded
   scheduler, the short search): the records never all exist at once.
"""

import argparse
import resource
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

import vprf

DEMO = Path(__file__).resolve().parents[1] / "demo"
QUICK = {"searchRounds": 1, "searchStepsMax": 5}


def stations(records: int, chunks=None):
    """Hourly records of 100 stations from 2017-03-15 on, as a Dataset."""
    import xarray as xr
    count = 100
    hours = records // count
    rng = np.random.default_rng(1)
    shape = (hours, count)
    time_axis = np.datetime64("2017-03-15T00:00") + np.arange(hours).astype("timedelta64[h]")
    ds = xr.Dataset(
        {"foF2": (("time", "station"), rng.uniform(3.0, 12.0, shape)),
         "hmF2": (("time", "station"), rng.uniform(220.0, 380.0, shape)),
         "TEC": (("time", "station"), rng.uniform(2.0, 60.0, shape))},
        coords={"time": time_axis, "latitude": ("station", np.linspace(-70.0, 70.0, count)),
                "longitude": ("station", np.linspace(-180.0, 179.0, count))})
    return ds.chunk(chunks) if chunks else ds


def best(call, repeats: int) -> float:
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def dataset_against_arrays(records: int, repeats: int) -> None:
    models = vprf.load_models(DEMO, QUICK)
    ds = stations(records)
    arrays = (ds["time"].values[:, None], ds["latitude"].values, ds["longitude"].values,
              ds["foF2"].values, ds["hmF2"].values, ds["TEC"].values)
    direct = best(lambda: models.fit(*arrays), repeats)
    through = best(lambda: models.fit_dataset(ds), repeats)
    print(f"{ds['foF2'].size} records in memory: Models.fit {direct:.3f} s, "
          f"fit_dataset {through:.3f} s, ratio {through / direct:.3f}")


def cluster_against_process(records: int, repeats: int) -> None:
    import dask
    import distributed
    models = vprf.load_models(DEMO)
    lazy = models.fit_dataset(stations(records, {"time": 50, "station": 50}))
    with dask.config.set({"distributed.worker.multiprocessing-method": "spawn"}), \
            distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                     dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        # Workers started, their modules imported and the model data loaded
        # before timing: a small fit computed there first.
        models.fit_dataset(stations(200, {"time": 1, "station": 50})).compute()
        # In turns, so that a load of the machine weighs on both alike.
        local, remote = [], []
        for _ in range(repeats):
            start = time.perf_counter()
            in_process = lazy.compute(scheduler="threads")
            local.append(time.perf_counter() - start)
            start = time.perf_counter()
            on_cluster = client.compute(lazy, sync=True)
            remote.append(time.perf_counter() - start)
    same = all(np.array_equal(on_cluster[n].values, in_process[n].values)
               for n in in_process.data_vars)
    print(f"{records} records in blocks of 2500 (program's search), best of {repeats}: in this "
          f"process {min(local):.2f} s, LocalCluster 2 x 1 thread {min(remote):.2f} s, ratio "
          f"{min(remote) / min(local):.3f}, bit for bit {'yes' if same else 'NO'}")


def streamed_fit(records: int) -> None:
    """Run in a fresh process: a fit of records made and reduced block by block."""
    import dask.array as da
    import xarray as xr
    models = vprf.load_models(DEMO, QUICK)
    block = 100_000
    shape, chunks = (records,), (block,)
    base = np.datetime64("2017-03-15T00:00", "m")
    minutes = da.arange(records, chunks=chunks) % (3 * 1440)
    ds = xr.Dataset({
        "time": ("record", base + minutes.astype("timedelta64[m]")),
        "latitude": ("record", da.random.uniform(-70.0, 70.0, shape, chunks=chunks)),
        "longitude": ("record", da.random.uniform(-180.0, 180.0, shape, chunks=chunks)),
        "foF2": ("record", da.random.uniform(3.0, 12.0, shape, chunks=chunks)),
        "hmF2": ("record", da.random.uniform(220.0, 380.0, shape, chunks=chunks)),
        "TEC": ("record", da.random.uniform(2.0, 60.0, shape, chunks=chunks)),
    })
    start = time.perf_counter()
    mean = float(models.fit_dataset(ds)["Hs"].mean().compute(scheduler="threads"))
    seconds = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print(f"{records} records in blocks of {block}: {seconds:.1f} s, mean Hs {mean:.2f} km, "
          f"peak RSS {peak:.0f} MB")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--records", type=int, default=100_000)
    parser.add_argument("--cluster-records", type=int, default=20_000)
    parser.add_argument("--stream-records", type=int, default=1_000_000)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--parts", default="dataset,cluster,stream",
                        help="which of dataset, cluster, stream to run")
    parser.add_argument("--stream-child", action="store_true", help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.stream_child:
        streamed_fit(options.stream_records)
        return
    print(f"vprf {vprf.__version__}, {vprf._core.available_cpus()} CPUs")
    parts = options.parts.split(",")
    if "dataset" in parts:
        dataset_against_arrays(options.records, options.repeats)
    if "cluster" in parts:
        cluster_against_process(options.cluster_records, min(options.repeats, 2))
    if "stream" in parts:
        subprocess.run([sys.executable, __file__, "--stream-child", "--stream-records",
                        str(options.stream_records)], check=True)


if __name__ == "__main__":
    main()
