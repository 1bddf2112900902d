"""Runs of the batch program in a working directory, and the reading of a
run's configuration and job files for tools that lay out runs. (Named in
the plural so that the module does not shadow the package's function
run.)"""

from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Any

from . import _core
from ._arguments import existing_directory as _existing_directory, path as _path
from ._typing import PathLike


@dataclass(frozen=True)
class RunResult:
    """What a run of the batch program gives: status 0, or 2 after a fatal
    input, output or layout fault; console: the text it prints on standard
    output; errors: its diagnostic on standard error (empty for status 0)."""

    status: int
    console: str
    errors: str


def run(directory: PathLike) -> RunResult:
    """Runs the batch program in a working directory (its VPRF.INI, model
    data, job list and job files), in this process, writing the files the
    program writes. Every file name of the run is taken relative to the
    directory; the process's working directory is left alone, so runs of
    other directories may go on side by side in other threads. Raises
    FileNotFoundError when the directory does not exist."""
    folder = _existing_directory(directory, "working directory")
    status, console, errors = _core.run(folder)
    return RunResult(status, console.decode("utf-8", "replace"), errors.decode("utf-8", "replace"))


def _latin1(text: bytes) -> str:
    return text.decode("latin-1")


def read_run_config(path: PathLike) -> dict[str, Any]:
    """Reads a run's configuration file (VPRF.INI) as the program does, for
    tools that lay out runs. Returns a dict: "exists" (False: the file is
    absent and the values are the built-in ones, as the run keeps them),
    "run_mode" and its "digits" (hundreds, tens, units; truncated toward
    zero, units with the mode's sign), "map_switch", "slots" and
    "built_in_slots" (the 32 text fields, slot k at index k - 1, each 128
    characters blank-padded; one character per byte, latin-1) and
    "first_slot_line" (the file's line holding slot 1, from 1; 0 when
    absent). Raises InputError (with the reader's diagnostic) for a
    malformed file."""
    values = _core.read_run_config(os.fsencode(_path(path, "path")))
    for key in ("slots", "built_in_slots"):
        values[key] = [_latin1(text) for text in values[key]]
    values["digits"] = tuple(values["digits"])
    return values


def job_files(job_line: str | bytes, run_mode: int) -> dict[str, str]:
    """The files the program derives from a job line under a run mode: its
    first five characters replaced by a directory and a kind letter chosen
    by the mode's tens digit (input) and units digit (output). Returns a
    dict of names (str, one character per byte, latin-1): "input",
    "tec_map" and "sounding" as opened (cut to the job line's length
    without trailing blanks) and "input_slot", "tec_map_slot" and
    "sounding_slot" as tested for existence (the whole name without
    trailing blanks), and "output" as opened. job_line: str (latin-1) or
    bytes, without its line end."""
    line = job_line.encode("latin-1") if isinstance(job_line, str) else bytes(job_line)
    return {key: _latin1(name) for key, name in _core.job_files(line, int(run_mode)).items()}
