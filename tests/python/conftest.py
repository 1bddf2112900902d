"""Shared fixtures of the Python module's tests: the demo folder and the demo
station series run by the program with every value at full precision."""

import os
import shutil
from pathlib import Path

import numpy as np
import pytest

import vprf

SOURCE = Path(__file__).resolve().parents[2]
DEMO = SOURCE / "demo"

# Stamp and all 30 values of a record line, each with 17 significant digits.
FULL_PRECISION_LAYOUT = "(i4,4(1h,,i2.2),30(1h,,1pe25.16))"


@pytest.fixture(scope="session")
def demo_models():
    return vprf.load_models(DEMO)


def demo_config(step: str, record_layout: str | None = None) -> str:
    """The demo configuration of a step, with the record layout replaced."""
    lines = (DEMO / "configs" / f"{step}.ini").read_text().splitlines()
    if record_layout is not None:
        lines[3 + 8] = record_layout  # text slot 9, after the three numeric groups
    return "\n".join(lines) + "\n"


@pytest.fixture(scope="session")
def demo_series(tmp_path_factory):
    """The demo's series step (output lines with printed profiles) run in a
    copy of demo/ with the full-precision record layout: the records read,
    the output lines' values and the printed profiles' text."""
    work = tmp_path_factory.mktemp("series")
    shutil.copytree(DEMO, work, dirs_exist_ok=True)
    os.makedirs(work / "ion", exist_ok=True)
    (work / "VPRF.INI").write_text(demo_config("series", FULL_PRECISION_LAYOUT))
    result = vprf.run(work)
    assert result.status == 0, result.errors

    job = (DEMO / "jobs" / "series.inp").read_text().split()[0]  # tec/T<stamp>.dat
    stamp = Path(job).stem[1:]
    records = np.loadtxt(DEMO / "tid" / f"I{stamp}.dat")
    lines = (work / "ion" / f"I{stamp}.dat").read_text().splitlines()
    outputs, profiles = [], []
    for line in lines:
        fields = line.split(",")
        if len(fields) == 35:
            outputs.append([float(f) for f in fields])
            profiles.append([])
        else:
            profiles[-1].append(line)
    return {"records": records, "outputs": np.array(outputs), "profiles": profiles,
            "result": result, "work": work}
