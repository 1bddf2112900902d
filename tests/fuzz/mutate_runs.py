#!/usr/bin/env python3
"""Runs the whole program many times on mutated copies of the demo working
directory and checks that bad input only ever ends a run the documented
ways: exit status 0 (a fault handled, or reported on standard output) or 2
(a fatal input, output or layout fault with its diagnostic on standard
error). A crash, a signal, any other status, a sanitizer report or a run
that does not end within the time limit is a failure; its directory is kept.

Each run copies a prepared base (the demo with its station tables and grid
files already made), picks one demo step (series, tables, maps, soundings,
direct) and applies one to three mutations: a number of the configuration
or of an input file replaced by an extreme (node counts 0, 1, 102, -5,
2147483647, NaN, Inf, ...), a layout or file-name line of the configuration
damaged, a grid header's node counts changed, a line dropped, doubled, cut
or replaced by junk, a file cut short, a job line changed.

Usage: mutate_runs.py --binary build/fuzz-asan/vprf [--runs 300] [--seed 1]
                      [--timeout 120] [--keep build/fuzz/program-failures]
The searches and the fine grids of the demo steps are made small in the base
so that a run under the sanitizers takes seconds; the mutations still reach
every field."""
import argparse
import os
import pathlib
import random
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = pathlib.Path(__file__).resolve().parents[2]
STEPS = ["series", "tables", "maps", "soundings", "direct"]
MODEL_FILES = ["VPRF.SFK", "VPRF.CF4", "VPRF.CF5", "VPRF.CF3", "VPRF.LAT", "VPRF.CF6"]
# Inputs each step reads besides the configuration and the model data.
STEP_INPUTS = {
    "series": ["tid/I201703150000.dat", "tec/T201703150000.dat", "jobs/series.inp"],
    "tables": ["tid/I201703150000.dat", "jobs/series.inp"],
    "maps": ["ion/I201703161200.dat", "tec/T201703161200.dat", "jobs/epochs.inp"],
    "soundings": ["grd/G201703161200.dat", "dmt/D201703161200.dat", "jobs/epochs.inp"],
    "direct": ["tid/I201703161200.dat", "tec/T201703161200.dat", "jobs/epochs.inp"],
}
EXTREMES = ["0", "1", "-1", "2", "-5", "41", "42", "101", "102", "999", "2147483647",
            "-2147483648", "2147483648", "99999999999", "1e308", "-1e308", "1e-320", "0.0",
            "-0.0", "NaN", "Inf", "-Infinity", "1.5", "12.75", "x", "*", "/", ",", "3*",
            "2*7", ""]
NODE_COUNTS = ["0", "1", "2", "41", "42", "101", "102", "-5", "2147483647", "-2147483648"]
JUNK_LINES = ["", "   ", "/", ",,,,", "x y z", "DSAA", "1 2 3", "9" * 400, "\t1\t2",
              "2017 3 15 0 0", "-1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1", "NaN " * 16]
BAD_LAYOUTS = ["", "(", ")", "(I5", "(1x,A)", "(2147483647/)", "(99999(1X))", "(Q)",
               "(1000000F1000000.999999)", "(5HABCDEFGH)", "(I5,:,A)", "(-2P,E12.4)",
               "(1X,2(I2:))", "(F0.0)", "(A)", "(I2147483648)", "(E12.4,E3.5)"]
BAD_NAMES = ["", "missing.file", "tid", ".", "/", "x" * 200, "VPRF.INI", "jobs/series.inp",
             "VPRF.OUT", "/dev/null", "no/such/dir/file"]
JOB_LINES = ["", "x", "tec/", "tec/T201703161200.dat   ", "TEC/T201703161200.dat",
             "tec/T201703150000.dat", "tec/T" + "9" * 200, "tec/T../VPRF.INI", "tec/T",
             "tec/Tjobs", "../../../../etc/passwd"]
SANITIZER_MARKS = ["AddressSanitizer", "runtime error:", "LeakSanitizer", "UndefinedBehaviorSanitizer"]


def run(binary, directory, timeout):
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0:exitcode=99"
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1:exitcode=98"
    try:
        done = subprocess.run([str(binary)], cwd=directory, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                              env=env)
    except subprocess.TimeoutExpired:
        return None, b"", b""
    return done.returncode, done.stdout, done.stderr


def small_config(text):
    """The demo configuration with a short search and a small fine grid."""
    lines = text.split("\n")
    first = lines[0].split()
    first[9], first[10] = "5", "2"  # searchStepsMax, searchRounds
    lines[0] = " ".join(first)
    third = lines[2].split()
    third[2], third[3] = "11", "12"  # fine nx, ny
    lines[2] = " ".join(third)
    return "\n".join(lines)


def prepare_base(binary, base):
    shutil.copytree(SOURCE / "demo", base, dirs_exist_ok=True)
    for folder in ["ion", "grd", "dat"]:
        (base / folder).mkdir(exist_ok=True)
    for step in STEPS:
        path = base / "configs" / f"{step}.ini"
        path.write_text(small_config(path.read_text()))
    for step in ["tables", "maps"]:
        shutil.copy(base / "configs" / f"{step}.ini", base / "VPRF.INI")
        status, _, err = run(binary, base, 1200)
        if status != 0:
            sys.exit(f"base step {step} failed ({status}): {err.decode(errors='replace')}")
    for leftover in ["VPRF.INI", "VPRF.OUT"]:
        (base / leftover).unlink(missing_ok=True)


NUMBER = re.compile(rb"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eEdD][-+]?\d+)?")


def replace_number(data, rng):
    matches = list(NUMBER.finditer(data))
    if not matches:
        return data, "no number"
    # The first lines (headers, configuration groups) decide the most: favour them.
    m = matches[min(int(rng.expovariate(1 / 12)), len(matches) - 1)] if rng.random() < 0.6 \
        else rng.choice(matches)
    value = rng.choice(EXTREMES).encode()
    return data[: m.start()] + value + data[m.end():], f"number {m.group().decode()} -> {value.decode()!r}"


def change_lines(data, rng):
    lines = data.split(b"\n")
    if not lines:
        return data, "empty"
    i = rng.randrange(len(lines))
    kind = rng.choice(["drop", "double", "junk", "cut", "crlf", "swap"])
    if kind == "drop":
        del lines[i]
    elif kind == "double":
        lines.insert(i, lines[i])
    elif kind == "junk":
        lines[i] = rng.choice(JUNK_LINES).encode()
    elif kind == "cut":
        lines[i] = lines[i][: rng.randrange(len(lines[i]) + 1)]
    elif kind == "crlf":
        lines = [line + b"\r" for line in lines]
    else:
        j = rng.randrange(len(lines))
        lines[i], lines[j] = lines[j], lines[i]
    return b"\n".join(lines), f"line {i + 1} {kind}"


def truncate(data, rng):
    at = rng.randrange(len(data) + 1) if data else 0
    return data[:at], f"cut at byte {at}"


def grid_header(data, rng):
    lines = data.split(b"\n")
    if len(lines) < 2 or not lines[0].startswith(b"DSAA"):
        return replace_number(data, rng)
    counts = lines[1].split()
    if len(counts) < 2:
        return replace_number(data, rng)
    k = rng.randrange(2)
    counts[k] = rng.choice(NODE_COUNTS).encode()
    lines[1] = b" ".join(counts)
    return b"\n".join(lines), f"grid counts -> {lines[1].decode()}"


def config_text(data, rng):
    """Damages one of the 32 text lines of the configuration (lines 4-35)."""
    lines = data.split(b"\n")
    slot = rng.choice([7, 8, 9, 10, 2, 3, 5, 11, 12, 13, 14, 16, 21, 32])
    index = 3 + slot - 1
    if index >= len(lines):
        return change_lines(data, rng)
    if slot in (7, 8, 9, 10):
        value = rng.choice(BAD_LAYOUTS + [mutate_layout(lines[index].decode(errors="replace"), rng)])
    elif slot >= 21:
        value = rng.choice(["", "x" * 300, "banner"])
    else:
        value = rng.choice(BAD_NAMES)
    lines[index] = value.encode()
    return b"\n".join(lines), f"slot {slot} -> {value[:60]!r}"


def mutate_layout(text, rng):
    text = text.rstrip() or "(I5)"
    i = rng.randrange(len(text))
    kind = rng.randrange(3)
    if kind == 0:
        return text[:i] + text[i + 1:]
    if kind == 1:
        return text[:i] + rng.choice("()/:,.PXHIFEA0123456789-") + text[i:]
    return re.sub(r"\d+", lambda m: rng.choice(["0", "1", "99", "2147483647", m.group()]), text, count=1)


def job_line(data, rng):
    lines = data.split(b"\n")
    i = rng.randrange(len(lines))
    value = rng.choice(JOB_LINES)
    lines[i] = value.encode()
    return b"\n".join(lines), f"job line {i + 1} -> {value[:40]!r}"


def mutate_once(directory, step, rng):
    inputs = STEP_INPUTS[step]
    choice = rng.random()
    if choice < 0.35:
        target = "VPRF.INI"
    elif choice < 0.6:
        target = rng.choice(MODEL_FILES)
    else:
        target = rng.choice(inputs)
    path = directory / target
    data = path.read_bytes()
    if target == "VPRF.INI":
        operation = rng.choice([replace_number, replace_number, config_text, config_text, change_lines])
    elif target.endswith(".inp"):
        operation = rng.choice([job_line, change_lines])
    elif target == "VPRF.LAT" or target.startswith(("grd/", "tec/")):
        operation = rng.choice([grid_header, grid_header, replace_number, change_lines, truncate])
    else:
        operation = rng.choice([replace_number, replace_number, change_lines, truncate])
    data, what = operation(data, rng)
    path.write_bytes(data)
    return f"{target}: {what}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runs", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--keep", default=str(SOURCE / "build" / "fuzz" / "program-failures"))
    args = parser.parse_args()
    binary = pathlib.Path(args.binary).resolve()
    keep = pathlib.Path(args.keep)
    rng = random.Random(args.seed)

    work = pathlib.Path(tempfile.mkdtemp(prefix="vprf_mutate_"))
    base = work / "base"
    prepare_base(binary, base)
    statuses = {}
    failures = 0
    for number in range(1, args.runs + 1):
        directory = work / "run"
        shutil.rmtree(directory, ignore_errors=True)
        shutil.copytree(base, directory)
        step = rng.choice(STEPS)
        shutil.copy(directory / "configs" / f"{step}.ini", directory / "VPRF.INI")
        changes = [mutate_once(directory, step, rng) for _ in range(rng.randint(1, 3))]
        status, out, err = run(binary, directory, args.timeout)
        statuses[status] = statuses.get(status, 0) + 1
        text = err.decode(errors="replace")
        reason = None
        if status is None:
            reason = f"no end within {args.timeout:g} s"
        elif status not in (0, 2):
            reason = f"exit status {status}"
        elif any(mark in text for mark in SANITIZER_MARKS):
            reason = "sanitizer report"
        elif status == 2 and not text.strip():
            reason = "status 2 without a diagnostic"
        if reason:
            failures += 1
            kept = keep / f"run{args.seed}-{number}"
            shutil.rmtree(kept, ignore_errors=True)
            shutil.copytree(directory, kept)
            (kept / "MUTATIONS.txt").write_text(f"step {step}\n" + "\n".join(changes) + "\n")
            (kept / "stderr.txt").write_bytes(err)
            print(f"run {number} FAILED ({reason}) step {step}: {'; '.join(changes)}", flush=True)
            print("   " + "\n   ".join(text.strip().splitlines()[:12]), flush=True)
        else:
            first = text.strip().splitlines()[0][:100] if text.strip() else ""
            print(f"run {number} status {status} step {step}: {'; '.join(changes)}"
                  + (f"  [{first}]" if first else ""), flush=True)
    shutil.rmtree(work, ignore_errors=True)
    print(f"{args.runs} runs: statuses {statuses}, {failures} failures")
    return 1 if failures else 0


sys.exit(main())
