"""Microseconds per record (wall clock, and CPU time of all threads) of
vprf.Models.fit against the batch program on the same 3000 station records,
with one worker and with every CPU the process may use: the program run in-process (vprf.run) and as its own process
(build/release/vprf, when built), both including their model data loading
and text input and output, as a user would run them.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_fit_timing.py [repeats]
"""

import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import vprf

SOURCE = Path(__file__).resolve().parents[1]
DEMO = SOURCE / "demo"
RECORDS = 3000


def working_directory(folder: Path) -> np.ndarray:
    """The demo series in mode 0 over the demo's records repeated to RECORDS."""
    for name in ("VPRF.SFK", "VPRF.CF4", "VPRF.CF5", "VPRF.CF3", "VPRF.LAT", "VPRF.CF6"):
        shutil.copy(DEMO / name, folder / name)
    for sub in ("tid", "tec", "ion", "jobs"):
        (folder / sub).mkdir()
    config = (DEMO / "configs" / "series.ini").read_text().replace(" 19 100 0 ", " 19 0 0 ", 1)
    (folder / "VPRF.INI").write_text(config)
    (folder / "jobs" / "series.inp").write_text("tec/T201703150000.dat\n")
    shutil.copy(DEMO / "tec" / "T201703150000.dat", folder / "tec")
    lines = []
    for path in sorted((DEMO / "tid").iterdir()):
        lines += path.read_text().splitlines()
    chosen = [lines[k % len(lines)] for k in range(RECORDS)]
    (folder / "tid" / "I201703150000.dat").write_text("\n".join(chosen) + "\n")
    return np.loadtxt(chosen)


def best(seconds_of, repeats: int) -> tuple[float, float]:
    """The shortest wall-clock time and the shortest CPU time of the runs."""
    runs = [seconds_of() for _ in range(repeats)]
    return min(r[0] for r in runs), min(r[1] for r in runs)


def cpu_seconds() -> float:
    """CPU time of this process and its finished children, every thread."""
    own = resource.getrusage(resource.RUSAGE_SELF)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime


def timed(call):
    def seconds():
        start, start_cpu = time.perf_counter(), cpu_seconds()
        call()
        return time.perf_counter() - start, cpu_seconds() - start_cpu
    return seconds


def per_record(name: str, seconds: tuple[float, float]) -> str:
    wall, cpu = seconds
    return f"{name} {1e6 * wall / RECORDS:6.1f} ({1e6 * cpu / RECORDS:6.1f} CPU)"


def main(repeats: int) -> None:
    allowed = sorted(os.sched_getaffinity(0))
    with tempfile.TemporaryDirectory() as temporary:
        folder = Path(temporary)
        rows = working_directory(folder)
        times = np.array([f"{int(r[0]):04d}-{int(r[1]):02d}-{int(r[2]):02d}T{int(r[3]):02d}:"
                          f"{int(r[4]):02d}" for r in rows], dtype="datetime64[m]")
        models = vprf.load_models(folder)
        program = SOURCE / "build" / "release" / "vprf"
        print(f"{RECORDS} records, best of {repeats}, load average {os.getloadavg()[0]:.2f}")
        for workers in sorted({1, len(allowed)}):
            # The program takes as many workers as CPUs it may use.
            os.sched_setaffinity(0, allowed[:workers])
            fit = best(timed(lambda: models.fit(times, rows[:, 5], rows[:, 6], rows[:, 7],
                                                rows[:, 8], rows[:, 10], workers=workers)),
                       repeats)
            load_and_fit = best(timed(lambda: vprf.load_models(folder).fit(
                times, rows[:, 5], rows[:, 6], rows[:, 7], rows[:, 8], rows[:, 10],
                workers=workers)), repeats)
            in_process = best(timed(lambda: vprf.run(folder)), repeats)
            line = (f"workers {workers}, us/record: " + per_record("Models.fit", fit) + ", "
                    + per_record("load_models + fit", load_and_fit) + ", "
                    + per_record("vprf.run", in_process))
            if program.exists():
                process = best(timed(lambda: subprocess.run([str(program)], cwd=folder,
                                                            stdout=subprocess.DEVNULL,
                                                            check=True)), repeats)
                line += ", " + per_record("program", process)
            print(line)
        os.sched_setaffinity(0, allowed)


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 5)
