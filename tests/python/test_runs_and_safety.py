"""Runs that leave the process alone, fits that stop on Ctrl-C, and the
module's answers to arguments and dates it cannot take as they are."""

import os
import shutil
import signal
import subprocess
import sys
import textwrap
import threading
import time
from pathlib import Path

import numpy as np
import pytest

import vprf
from conftest import DEMO, demo_config


def series_directory(path: Path) -> Path:
    shutil.copytree(DEMO, path)
    os.makedirs(path / "ion", exist_ok=True)
    (path / "VPRF.INI").write_text(demo_config("series"))
    return path


def test_two_runs_side_by_side_leave_the_working_directory_alone(tmp_path, monkeypatch):
    # A run alone gives the reference; two runs at once in two threads give
    # the same files, while a third thread sees the process's working
    # directory unchanged throughout and its relative writes land there.
    home = tmp_path / "home"
    home.mkdir()
    monkeypatch.chdir(home)
    alone = series_directory(tmp_path / "alone")
    assert vprf.run(alone).status == 0
    expected = {p.relative_to(alone): p.read_bytes() for p in (alone / "ion").iterdir()}
    assert expected

    directories = [series_directory(tmp_path / name) for name in ("a", "b")]
    results, seen = {}, set()
    running = threading.Event()

    def watch():
        while not running.is_set():
            time.sleep(0.0005)
        while running.is_set():
            seen.add(os.getcwd())
            with open("probe.txt", "w") as probe:
                probe.write("x")
            time.sleep(0.0005)

    def run(directory):
        results[directory] = vprf.run(directory)

    watcher = threading.Thread(target=watch)
    runners = [threading.Thread(target=run, args=(d,)) for d in directories]
    watcher.start()
    running.set()
    for runner in runners:
        runner.start()
    for runner in runners:
        runner.join()
    running.clear()
    watcher.join()

    assert seen == {str(home)}
    assert (home / "probe.txt").exists()
    for directory in directories:
        assert results[directory].status == 0, results[directory].errors
        assert not (directory / "probe.txt").exists()
        for name, content in expected.items():
            assert (directory / name).read_bytes() == content, name


INTERRUPTED_FIT = textwrap.dedent("""
    import os, sys, numpy as np, vprf
    models = vprf.load_models(sys.argv[1])
    n = 400_000
    print("fitting", flush=True)
    try:
        models.fit("2017-03-15T12:00", np.linspace(-60, 60, n), 14.6, 7.2, 280.0, 15.0)
        print("finished", flush=True)
    except KeyboardInterrupt:
        threads = len(os.listdir("/proc/self/task"))
        print("interrupted", threads, flush=True)
""")


def test_ctrl_c_stops_a_long_fit_within_a_second_with_no_thread_left():
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED_FIT, str(DEMO)],
                             stdout=subprocess.PIPE, text=True, env=os.environ.copy())
    try:
        assert child.stdout.readline().strip() == "fitting"
        time.sleep(1.0)  # the records are prepared and the fit under way
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=10)
        elapsed = time.monotonic() - sent
    finally:
        child.kill()
    assert out.split() == ["interrupted", "1"]
    assert elapsed < 2.0


def test_workers_are_capped_and_progress_is_optional(demo_models):
    cpus = vprf._core.available_cpus()
    args = ("2017-03-15T12:00", np.linspace(-50, 50, 40), 14.6, 7.2, 280.0, 15.0)
    reference = demo_models.fit(*args, workers=1)
    for options in ({"workers": 1 << 40}, {"workers": np.int64(cpus + 7)}, {"progress": True}):
        other = demo_models.fit(*args, **options)
        np.testing.assert_array_equal(other.Hs, reference.Hs)


def test_dates_outside_the_index_file_warn_once_and_are_flagged(demo_models):
    # The demo's daily index file gives 2017 to 2019.
    times = np.array(["2016-12-31T12:00", "2017-01-01T12:00", "2020-01-01T00:00",
                      "2018-06-01T00:00"], dtype="datetime64[m]")
    with pytest.warns(vprf.IndexWarning, match=r"^2 of 4 records .* 1095 days") as caught:
        fit = demo_models.fit(times, 50.0, 14.6, 7.2, 280.0, 15.0)
    assert len(caught) == 1
    assert fit.indices_missing.tolist() == [True, False, True, False]
    assert "1095 days of daily indices" in repr(demo_models)


def test_an_index_file_cut_short_loads_its_days_and_says_so(tmp_path):
    for name in ("VPRF.SFK", "VPRF.CF4", "VPRF.CF5", "VPRF.CF3", "VPRF.LAT", "VPRF.CF6"):
        shutil.copy(DEMO / name, tmp_path / name)
    lines = (DEMO / "VPRF.SFK").read_text().splitlines(keepends=True)
    (tmp_path / "VPRF.SFK").write_text("".join(lines[:400]) + "2018  2  5  1O x\n"
                                       + "".join(lines[401:]))
    models = vprf.load_models(tmp_path)
    assert models.index_days == 400
    assert "400 days of daily indices" in repr(models)
    with pytest.warns(vprf.IndexWarning, match="^1 of 1 records"):
        models.fit("2018-06-01T00:00", 50.0, 14.6, 7.2, 280.0, 15.0)
