#!/usr/bin/env python3
"""vprf-report: a run's results as a web page that opens from the file system.

usage: vprf-report RUN_DIR [--out DIR] [--log FILE]

RUN_DIR is a working directory vprf ran in (it holds the run report
VPRF.OUT), or a folder of runs: then every folder below it that holds a
VPRF.OUT is one run, its configuration the VPRF.INI beside it or, for a step
folder out/<step>/ as the demo keeps them, configs/<step>.ini of RUN_DIR
(whose job list and inputs are named from RUN_DIR). The outputs of each job
are found through the run's job list: moved into the step folder, or in the
working directory.

The report folder (default RUN_DIR/report) holds index.html, the data it
shows (data.js) and the plotting library with its licence: no server and no
network are needed to view it. It shows the configuration, jobs, counts,
convergence and console warnings (from the runs' console.log and --log), the
six maps of every grid stack through time with the stations, the profile at
a clicked node, the series per station, the soundings against the model and
slant against vertical TEC of vprf-stec tables (*.csv) in RUN_DIR.

Files are read with the vprf Python module and its readers of the
program's outputs (vprf.outputs). A folder that is no run, or an output that cannot be
read, stops the tool with one line on standard error and status 2; the
report is written to a temporary folder first and only then put in place,
so nothing half-written is left.
"""

import argparse
import json
import math
import os
import re
import shutil
import sys
import tempfile

# The release, the folder of the report's page files and the folder of the
# vprf Python module from the tool's own directory, written here when the
# build installs the tool; a checkout's copy reads the release from the
# project's CMakeLists.txt, takes the page files from tools/report and finds
# the module through PYTHONPATH.
VERSION = None
ASSETS_FROM_BIN = None
MODULE_FROM_BIN = None

PROG = os.path.basename(sys.argv[0]) or "vprf_report.py"
HERE = os.path.dirname(os.path.realpath(__file__))

# The tools' shared part (vprf_tools.py): beside the tool in a checkout,
# beside the vprf module when installed.
sys.path.insert(0, os.path.normpath(os.path.join(HERE, MODULE_FROM_BIN or "")))
import vprf_tools  # noqa: E402

# The plotting library, vendored from npm at this version with its licence.
LIBRARY = "uplot-1.6.32"
# The page's own files, copied beside index.html.
PAGE_FILES = ("index.html", "report.js", "report.css")
# Marks a folder as a report this tool wrote, which it may replace.
MARKER = ".vprf-report"


class RunError(Exception):
    """A folder that is no run, or an output that cannot be read."""


def assets_folder():
    if ASSETS_FROM_BIN:
        return os.path.normpath(os.path.join(HERE, ASSETS_FROM_BIN))
    return os.path.join(HERE, "report")


def release():
    return vprf_tools.version(VERSION, __file__)


def finite(value):
    """A number for JSON: None where it is not finite."""
    value = float(value)
    return value if math.isfinite(value) else None


def numbers(values):
    return [finite(v) for v in values]


# ---------------------------------------------------------------- console

# Kinds of console warnings, by the line that shows them.
WARNING_KINDS = (
    ("missing file", re.compile(r" NOT EXISTS\s*$")),
    ("foF2 or hmF2 beyond the fit's limits", re.compile(r"^\s*\d+\s+P[x0]VPR-err\s*$")),
    ("record adjusted: foF2", re.compile(r"Warning foF2; adjust profile")),
    ("record adjusted: hmF2", re.compile(r"Warning hmF2; adjust profile")),
    ("record adjusted: Hs", re.compile(r"Warning\s+Hs ; adjust profile")),
    ("record adjusted: tH", re.compile(r"Warning\s+tH ; adjust profile")),
    ("map stage stopped", re.compile(r"Errors INP2,OUT2:")),
    ("output file is an input file", re.compile(r"Output file is an input file")),
    ("no station table for the soundings", re.compile(r"No station table for the soundings")),
)
ROOT_SOLVER_LINE = re.compile(r"^\s*not converged \(\|misfit\| >= ")


def console_summary(paths):
    """Warnings grouped by kind (count and first line) and the root-solver
    count lines of captured console output."""
    kinds, root_lines = {}, []
    for path in paths:
        with open(path, encoding="latin-1") as stream:
            for line in stream:
                line = line.rstrip("\r\n")
                if ROOT_SOLVER_LINE.match(line):
                    root_lines.append(line.strip())
                    continue
                for kind, pattern in WARNING_KINDS:
                    if pattern.search(line):
                        entry = kinds.setdefault(kind, {"kind": kind, "count": 0, "example": line.strip()})
                        entry["count"] += 1
                        break
    order = [kind for kind, _ in WARNING_KINDS]
    return sorted(kinds.values(), key=lambda entry: order.index(entry["kind"])), root_lines


# ---------------------------------------------------------------- runs

class Run:
    """One run: its folder (run report, console log, moved outputs), the
    working directory its job list and outputs are named from, and its
    configuration file."""

    def __init__(self, name, folder, work, config_path):
        self.name, self.folder, self.work, self.config_path = name, folder, work, config_path


def folders(run_dir):
    """RUN_DIR and the folders below it, three levels deep, in name order,
    each with its file names."""
    for folder, subfolders, files in os.walk(run_dir):
        subfolders.sort()
        if os.path.relpath(folder, run_dir).count(os.sep) >= 2:
            subfolders[:] = []
        yield folder, sorted(files)


def find_runs(run_dir):
    """The runs of RUN_DIR: every folder below it (three levels deep) that
    holds a run report, else RUN_DIR itself when it holds one (a working
    directory whose outputs were moved into step folders keeps the report
    of its last step, which its step folder holds too)."""
    runs = []
    for folder, files in folders(run_dir):
        if folder == run_dir or "VPRF.OUT" not in files:
            continue
        name = os.path.relpath(folder, run_dir)
        if os.path.isfile(os.path.join(folder, "VPRF.INI")):
            runs.append(Run(name, folder, folder, os.path.join(folder, "VPRF.INI")))
        else:
            # A step folder of the demo: its configuration is kept apart.
            config = os.path.join(run_dir, "configs", os.path.basename(folder) + ".ini")
            runs.append(Run(name, folder, run_dir, config))
    if not runs and os.path.isfile(os.path.join(run_dir, "VPRF.OUT")):
        runs.append(Run(os.path.basename(os.path.abspath(run_dir)), run_dir, run_dir,
                        os.path.join(run_dir, "VPRF.INI")))
    if not runs:
        raise RunError(f"{run_dir}: no run here (no run report VPRF.OUT in it or in the folders below it)")
    return runs


def job_lines(run, config):
    """The run's job lines, from the job list its configuration names."""
    slot = config["slots"][1].rstrip() or "VPRF.INP"
    path = os.path.join(run.work, slot)
    if not os.path.isfile(path):
        return []
    with open(path, encoding="latin-1") as stream:
        return [line.rstrip("\r\n") for line in stream if line.strip()]


def located(run, name):
    """A job's file: moved into the run's step folder, else as named from
    the working directory (where a later step may have written another file
    of that name); None when neither exists."""
    places = [os.path.join(run.work, name)]
    if run.folder != run.work:
        places.insert(0, os.path.join(run.folder, os.path.basename(name)))
    for path in places:
        if os.path.isfile(path):
            return path
    return None


def first_lines(path, count):
    with open(path, encoding="latin-1") as stream:
        return [stream.readline().rstrip("\r\n") for _ in range(count)]


# ---------------------------------------------------------------- readers

def read_stack(vprf, path):
    """A grid stack as the page draws it: nodes, the six layers row by row
    (south to north) and the epoch from the file name. The nodes are those
    of the stack's field (vprf.Field), where its density is the profile of
    the node's values: the page draws that profile at a clicked node."""
    try:
        grid = vprf.read_grid(path)
        if not grid.is_stack:
            raise RunError(f"{path}: one grid, not a stack of six (foF2 hmF2 Hs tH Hp TEC)")
        field = vprf.Field(path)
    except vprf.InputError as fault:
        raise RunError(str(fault)) from None
    return {
        "file": os.path.basename(path),
        "epoch": vprf.outputs.epoch_label(path),
        "lon": numbers(field.longitude),
        "lat": numbers(field.latitude),
        "layers": {name: numbers(grid.layers[name].reshape(-1)) for name in vprf.STACK_LAYERS}
        | fit_layers(vprf, path),
    }


def fit_layers(vprf, path):
    """The misfit (TECU, signed) and converged (1 or 0) layers of the fit
    diagnostics written beside a stack (G….fit.dat), where the run wrote
    them and the vprf module reads them; else none."""
    fit = re.sub(r"\.dat$", ".fit.dat", path)
    if not hasattr(vprf, "DIAGNOSTIC_LAYERS") or fit == path or not os.path.isfile(fit):
        return {}
    try:
        grid = vprf.read_grid(fit)
    except vprf.InputError as fault:
        raise RunError(str(fault)) from None
    return {name: numbers(grid.layers[name].reshape(-1)) for name in ("misfit", "converged")}


def stations(vprf, source):
    """The stations (longitude, latitude) of a map job's input: none when
    the input is gone or holds no stations (a grid stack)."""
    try:
        return [[lon, lat] for lon, lat in vprf.outputs.read_stations(source)] if source else []
    except vprf.outputs.InputError:
        return []


def station_key(lat, lon):
    return f"{lat:.2f}°N {lon:.2f}°E"


def read_series(vprf, path):
    """Record lines of a series output grouped by station (latitude and
    longitude): time and the fitted values of each record."""
    stations = {}
    for record in vprf.outputs.read_record_lines(path):
        fields = record.fields
        if len(fields) < 17 or not all(vprf.outputs.is_integer(v) for v in fields[:5]):
            continue
        lat, lon = record.value(2), record.value(3)
        series = stations.setdefault(station_key(lat, lon), {
            "station": station_key(lat, lon), "lat": lat, "lon": lon, "time": [],
            "foF2": [], "hmF2": [], "Hs": [], "tH": [], "Hp": [], "TEC": [], "misfit": []})
        y, mo, d, h, mi = (int(v) for v in fields[:5])
        series["time"].append(f"{y:04d}-{mo:02d}-{d:02d}T{h:02d}:{mi:02d}:00Z")
        for name, k in (("foF2", 4), ("hmF2", 5), ("Hs", 6), ("tH", 7), ("Hp", 8), ("TEC", 9), ("misfit", 12)):
            series[name].append(finite(record.value(k)))
    return list(stations.values())


def read_soundings(vprf, path):
    """Sounding lines of a sounding output (vprf.read_soundings): place,
    height, observed and model density, and the statistics of the
    comparison by height band (vprf.sounding_statistics)."""
    try:
        data = vprf.read_soundings(path)
    except vprf.InputError as fault:
        raise RunError(str(fault)) from None
    sounding = {"file": os.path.basename(path), "epoch": vprf.outputs.epoch_label(path),
                "statistics": table_of(vprf.sounding_statistics(data))}
    for key, name in (("lat", "latitude"), ("lon", "longitude"), ("height", "height"), ("observed", "observed"),
                      ("model", "model")):
        sounding[key] = numbers(data[name].values)
    return sounding


def table_of(frame):
    """A table (pandas DataFrame, or an xarray Dataset) as column names and
    rows of numbers or text, its index as the first columns."""
    if hasattr(frame, "to_dataframe"):
        frame = frame.to_dataframe()
    frame = frame.reset_index()

    def cell(value):
        kind = getattr(value, "dtype", None)
        kind = kind.kind if kind is not None else {int: "i", float: "f"}.get(type(value), "O")
        if kind in "iu":
            return int(value)
        return finite(value) if kind == "f" else str(value)

    return {"columns": [str(name) for name in frame.columns],
            "rows": [[cell(value) for value in row] for row in frame.itertuples(index=False)]}


def misfit_distribution(values):
    """Counts of |misfit| (TEC units) by decade, the last bin at 0.01
    (converged below it)."""
    bins = [("< 0.001", 0.001), ("0.001 to 0.01", 0.01), ("0.01 to 0.1", 0.1), ("0.1 to 1", 1.0),
            (">= 1", math.inf)]
    counts = [0] * len(bins)
    for value in values:
        if value is None:
            continue
        for k, (_, top) in enumerate(bins):
            if abs(value) < top:
                counts[k] += 1
                break
    return [[label, count] for (label, _), count in zip(bins, counts)]


# ---------------------------------------------------------------- report

def collect(vprf, run_dir, logs):
    """Everything the page shows, as one JSON-ready dict."""
    runs = find_runs(run_dir)
    report = {"title": f"vprf run {os.path.basename(os.path.abspath(run_dir))}", "version": release(),
              "heights": [85.0] + [float(h) for h in vprf.PRINTED_HEIGHTS], "bottomsideRatio": 2.5,
              "units": {name: vprf.outputs.UNITS[name] for name in (*vprf.STACK_LAYERS, "misfit")},
              "runs": [], "maps": [], "series": [], "soundings": [], "stec": [],
              "counts": {"jobs": 0, "records": 0, "soundings": 0, "nodes": 0, "stacks": 0}}
    consoles = [os.path.realpath(path) for path in logs]
    for run in runs:
        config = None
        if os.path.isfile(run.config_path):
            try:
                config = vprf.read_run_config(run.config_path)
            except vprf.InputError as fault:
                raise RunError(str(fault)) from None
        with open(os.path.join(run.folder, "VPRF.OUT"), encoding="latin-1") as stream:
            summaries = [line.rstrip("\r\n") for line in stream if line.strip()]
        lines = job_lines(run, config) if config else []
        entry = {"name": run.name, "config": None, "jobs": [], "misfits": None, "nodesConverged": None}
        if config:
            entry["config"] = {"file": os.path.relpath(run.config_path, run_dir), "mode": config["run_mode"],
                               "digits": list(config["digits"]), "mapSwitch": config["map_switch"],
                               "lines": first_lines(run.config_path, 3)}
        # The run's console: its console.log, and the --log files when it
        # is the only run.
        own = [os.path.join(run.folder, "console.log")]
        own = [path for path in own if os.path.isfile(path)] + (list(logs) if len(runs) == 1 else [])
        own = list(dict.fromkeys(os.path.realpath(path) for path in own))
        consoles += own
        warnings, root_lines = console_summary(own)
        entry["warnings"], entry["rootSolver"] = warnings, root_lines
        entry["solver"] = "root" if root_lines else ("search" if own else "not known")
        maps = {"run": run.name, "stacks": []}
        misfits = []
        for k, summary in enumerate(summaries):
            fields = summary.split()
            if len(fields) >= 3 and all(vprf.outputs.is_integer(v) for v in fields):
                report["counts"]["jobs"] += 1
                report["counts"]["records"] += int(fields[1])
                report["counts"]["soundings"] += int(fields[2])
            line = lines[k] if k < len(lines) else ""
            job = {"line": line, "summary": summary, "output": None}
            entry["jobs"].append(job)
            if not line or not config:
                continue
            names = vprf.job_files(line, config["run_mode"])
            output = located(run, names["output"])
            if output is None:
                continue
            job["output"] = os.path.relpath(output, run_dir)
            units = config["digits"][2]
            if units == 0:
                for series in read_series(vprf, output):
                    series["run"] = run.name
                    misfits += series["misfit"]
                    report["series"].append(series)
            elif units == 2:
                stack = read_stack(vprf, output)
                stack["stations"] = stations(vprf, located(run, names["input"]))
                maps["stacks"].append(stack)
                if "converged" in stack["layers"]:
                    flags = [v for v in stack["layers"]["converged"] if v is not None]
                    counted = entry["nodesConverged"] = entry["nodesConverged"] or [0, 0]
                    counted[0] += sum(1 for v in flags if v == 1)
                    counted[1] += len(flags)
                report["counts"]["nodes"] += len(stack["lon"]) * len(stack["lat"])
                report["counts"]["stacks"] += 1
            elif units == 3:
                soundings = read_soundings(vprf, output)
                soundings["run"] = run.name
                report["soundings"].append(soundings)
        if misfits:
            entry["misfits"] = misfit_distribution(misfits)
        if maps["stacks"]:
            report["maps"].append(maps)
        report["runs"].append(entry)
    # A run's own console.log may also be given with --log: counted once.
    report["warnings"], report["rootSolver"] = console_summary(list(dict.fromkeys(consoles)))
    for folder, files in folders(run_dir):
        for name in files:
            if name.endswith(".csv"):
                path = os.path.join(folder, name)
                try:
                    rows = vprf.outputs.read_stec_rows(path)
                except vprf.outputs.InputError:
                    continue  # a table of another kind
                report["stec"].append({"file": os.path.relpath(path, run_dir),
                                       "elevation": [r[0] for r in rows], "slant": [r[1] for r in rows],
                                       "vertical": [r[2] for r in rows]})
    return report


def write_report(report, out):
    """Writes the report folder: into a temporary folder beside it first,
    which then replaces an earlier report there in one step."""
    out = os.path.abspath(out)
    if os.path.exists(out) and not os.path.isfile(os.path.join(out, MARKER)):
        if not os.path.isdir(out) or os.listdir(out):
            raise RunError(f"{out}: exists and is no report of {PROG}; not written over")
    parent = os.path.dirname(out)
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(prefix=".vprf-report-", dir=parent)
    try:
        assets = assets_folder()
        for name in PAGE_FILES:
            shutil.copyfile(os.path.join(assets, name), os.path.join(work, name))
        shutil.copytree(os.path.join(assets, LIBRARY), os.path.join(work, LIBRARY))
        text = json.dumps(report, separators=(",", ":"), ensure_ascii=False, allow_nan=False)
        with open(os.path.join(work, "data.js"), "w", encoding="utf-8") as stream:
            stream.write("window.VPRF_REPORT = " + text + ";\n")
        with open(os.path.join(work, MARKER), "w", encoding="utf-8") as stream:
            stream.write(f"vprf-report {release()}\n")
        os.chmod(work, 0o755)
        if os.path.exists(out):
            old = tempfile.mkdtemp(prefix=".vprf-report-old-", dir=parent)
            os.rename(out, os.path.join(old, "report"))
            os.rename(work, out)
            shutil.rmtree(old)
        else:
            os.rename(work, out)
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise
    return os.path.join(out, "index.html")


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog=PROG, description="A vprf run's results as a web page.")
    parser.add_argument("--version", action="version", version=f"{PROG} {release()}")
    parser.add_argument("run_dir", metavar="RUN_DIR", help="working directory of a run, or a folder of runs")
    parser.add_argument("--out", metavar="DIR", help="report folder (default RUN_DIR/report)")
    parser.add_argument("--log", metavar="FILE", action="append", default=[],
                        help="captured console output of the run (repeatable)")
    return parser.parse_args(argv)


def main(argv):
    args = parse_arguments(argv)
    try:
        if not os.path.isdir(args.run_dir):
            raise RunError(f"{args.run_dir}: no such directory")
        for log in args.log:
            if not os.path.isfile(log):
                raise RunError(f"{log}: no such console log")
        try:
            vprf = vprf_tools.vprf_module(vprf_tools.module_folder(MODULE_FROM_BIN, __file__))
        except vprf_tools.ModuleMissing as error:
            raise RunError(str(error)) from None
        report = collect(vprf, args.run_dir, args.log)
        index = write_report(report, args.out or os.path.join(args.run_dir, "report"))
    except (RunError, OSError) as error:
        print(f"{PROG}: {error}", file=sys.stderr)
        return 2
    print(index)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
