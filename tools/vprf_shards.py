#!/usr/bin/env python3
"""Runs one vprf job list as several independent shards and puts the pieces
back together into exactly what a single run over the whole list writes.

  vprf_shards.py split  SOURCE_DIR SHARD_ROOT --shards N
  vprf_shards.py run    SHARD_DIR [--vprf BINARY] [--solver search|root]
  vprf_shards.py gather SHARD_ROOT DEST_DIR [--console FILE]

split   reads SOURCE_DIR/VPRF.INI and the job list it names, cuts the list
        into N contiguous slices (sizes differ by at most one, job order kept)
        and makes SHARD_ROOT/shard-1 .. shard-N. Each shard is a working
        directory of its own: a copy of VPRF.INI, its slice of the job list
        under the configured name, the model data files and every input file
        its jobs read linked one by one (symbolic links to SOURCE_DIR, which is
        never written), and real directories for everything the run creates.
run     runs vprf in one shard; standard output, standard error and the exit
        status go to SHARD_DIR/.shard/. Installed as vprf-shards, the tool runs
        the vprf installed beside it unless --vprf names another. --solver
        is handed to vprf (every shard of a run must use the same one).
gather  copies every file the shards wrote into DEST_DIR under its relative
        name, joins the run reports and the consoles with the job numbers of
        one run over the whole list, and reports shards that failed and output
        files written by more than one shard. Exit status 1 on any problem.

split reads the configuration and names the job files with the program's
own reader, through the vprf Python module (Debian's python3 with
python3-numpy; an installed tool finds the module under its prefix, a
checkout's through PYTHONPATH=build/<preset>/python). Without it split
stops with exit status 2. run and gather need the Python standard library
only, so the shards themselves run wherever vprf and any python3 are.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

CONFIG_NAME = "VPRF.INI"
SLOT_WIDTH = 128
SHARD_META = ".shard"
MANIFEST = "manifest.json"
ROOT_MANIFEST = "shards.json"

# Text slots of the configuration that name files, with their built-in names.
JOB_LIST_SLOT = 2
REPORT_SLOT = 5
MODEL_SLOTS = (12, 11, 3, 13, 14, 16)  # SFK, CF4, CF5, CF3, LAT, CF6, load order
LAST_MODEL_SLOT = 16
BANNER_LINES = 6
# The line vprf --solver root adds to the banner, after its third line.
ROOT_BANNER_LINE = b"solver root: Hs solved where the profile content equals the TEC (--solver root)"

# The command's name: vprf-shards when installed, vprf_shards.py in a checkout.
PROG = os.path.basename(sys.argv[0]) or "vprf_shards.py"

# The release, and the folder of the vprf Python module from the tool's own
# directory, both written here when the build installs the tool; a checkout's
# copy reads the release from the project's CMakeLists.txt and finds the
# module through PYTHONPATH.
VERSION = None
MODULE_FROM_BIN = None

# The directory of the tool; an installed tool's vprf program lies beside it.
HERE = os.path.dirname(os.path.realpath(__file__))

# The tools' shared part (vprf_tools.py): beside the tool in a checkout,
# beside the vprf module when installed.
sys.path.insert(0, os.path.normpath(os.path.join(HERE, MODULE_FROM_BIN or "")))
import vprf_tools  # noqa: E402
from vprf_tools import write_file  # noqa: E402


def version():
    return vprf_tools.version(VERSION, __file__)


def installed_vprf():
    """The vprf program installed beside the tool, or None in a checkout."""
    beside = os.path.join(HERE, "vprf")
    return beside if VERSION and os.access(beside, os.X_OK) else None


class ShardError(Exception):
    """A fault that stops the tool with a message."""


# ---------------------------------------------------------------- text files

def text_lines(data):
    """Splits file bytes into lines as the program reads them: a line ends
    with LF, a CR before the LF belongs to the line end, a last line without
    LF still counts."""
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return [line[:-1] if line.endswith(b"\r") else line for line in lines]


def read_lines(path):
    with open(path, "rb") as stream:
        return text_lines(stream.read())


def write_lines(path, lines):
    write_file(path, lambda stream: stream.writelines(line + b"\n" for line in lines))


def copy_file(source, target):
    with open(source, "rb") as origin:
        write_file(target, lambda stream: shutil.copyfileobj(origin, stream))


def write_json(path, value):
    write_file(path, lambda stream: stream.write(json.dumps(value, indent=1).encode()))


# ------------------------------------------------------------- the vprf module

def vprf_module():
    """The vprf Python module, which reads the configuration and names the
    job files as the program does; only the splitter needs it. An installed
    tool finds it under its own prefix, a checkout's through PYTHONPATH
    (build/<preset>/python)."""
    try:
        return vprf_tools.vprf_module(vprf_tools.module_folder(MODULE_FROM_BIN, __file__), "split")
    except vprf_tools.ModuleMissing as error:
        raise ShardError(str(error)) from None


# ------------------------------------------------------------- configuration

class RunSetup:
    """What the splitter needs from the configuration, read by the program's
    own reader: the run mode, the map switch and the file names of the text
    slots."""

    def __init__(self, source, vprf):
        self.path = os.path.join(source, CONFIG_NAME)
        try:
            config = vprf.read_run_config(self.path)
        except vprf.InputError as fault:
            raise ShardError(str(fault)) from fault
        self.exists = config["exists"]
        self.run_mode = config["run_mode"]
        self.digits = config["digits"]
        self.map_switch = config["map_switch"]
        self.slots = config["slots"]
        self.built_in_slots = config["built_in_slots"]
        self.text_start = config["first_slot_line"] - 1
        self.raw_lines = []
        if self.exists:
            with open(self.path, "rb") as stream:
                self.raw_lines = stream.read().split(b"\n")

    def name(self, slot):
        """File name held by a slot, without trailing blanks."""
        return self.slots[slot - 1].rstrip(" ")

    def built_in_name(self, slot):
        return self.built_in_slots[slot - 1].rstrip(" ")

    def with_names(self, replacements):
        """The configuration file's bytes with the given text slots replaced
        (the bytes as read when there is nothing to replace)."""
        raw = list(self.raw_lines)
        for slot, text in replacements.items():
            index = self.text_start + slot - 1
            ending = b"\r" if raw[index].endswith(b"\r") else b""
            raw[index] = text.encode("latin-1") + ending
        return b"\n".join(raw)


# ------------------------------------------------------------------ job names

def job_files(vprf, line, run_mode):
    """Names a job reads and writes, as the program derives them from its job
    line: the inputs both as opened and as tested for existence, the output
    as opened."""
    files = vprf.job_files(line, run_mode)
    reads = {files[key] for key in ("input", "input_slot", "tec_map", "tec_map_slot",
                                    "sounding", "sounding_slot")}
    return {name for name in reads if name}, files["output"]


def inside(name):
    """The relative path of a name inside the working directory, or None for
    an absolute name; a name that climbs out of the directory is refused."""
    if os.path.isabs(name):
        return None
    path = os.path.normpath(name)
    if path == ".." or path.startswith(".." + os.sep):
        raise ShardError(f"'{name}' leaves the working directory; give it as an absolute path")
    return path


# ---------------------------------------------------------------------- split

class ShardBuilder:
    """Lays out one shard directory against the source directory."""

    def __init__(self, source, shard):
        self.source = source
        self.shard = shard
        self.created = []
        self.copied = []

    def make_parents(self, path):
        """Creates, as real directories, the ancestors of `path` that exist as
        directories in the source; a directory missing there stays missing so
        that a job fails in the shard as it would in one run."""
        parts = path.split(os.sep)[:-1]
        for depth in range(1, len(parts) + 1):
            ancestor = os.path.join(*parts[:depth])
            if not os.path.isdir(os.path.join(self.source, ancestor)):
                return
            target = os.path.join(self.shard, ancestor)
            if os.path.islink(target):
                raise ShardError(f"{target} is a link, cannot hold outputs")
            os.makedirs(target, exist_ok=True)

    def link_input(self, name):
        path = inside(name)
        if path is None or path == ".":
            return
        source = os.path.join(self.source, path)
        target = os.path.join(self.shard, path)
        self.make_parents(path)
        if os.path.isdir(source):
            os.makedirs(target, exist_ok=True)
        elif os.path.exists(source) and not os.path.lexists(target):
            os.symlink(os.path.abspath(source), target)

    def prepare_output(self, name):
        """Makes the output's directory; an output that is also a linked input
        is replaced by a copy so that nothing can write through the link."""
        path = inside(name)
        if path is None:
            raise ShardError(f"output '{name}' lies outside the working directory")
        self.make_parents(path)
        target = os.path.join(self.shard, path)
        if os.path.islink(target):
            os.unlink(target)
            copy_file(os.path.join(self.source, path), target)
            self.copied.append(path)

    def write_file(self, path, data):
        self.make_parents(path)
        directory = os.path.dirname(os.path.join(self.shard, path))
        os.makedirs(directory, exist_ok=True)
        write_file(os.path.join(self.shard, path), lambda stream: stream.write(data))
        self.created.append(path)


def contiguous_slices(count, shards):
    """Sizes of `shards` contiguous slices of `count` jobs; the first
    count mod shards slices take one job more."""
    base, extra = divmod(count, shards)
    return [base + (1 if k < extra else 0) for k in range(shards)]


def split(source, root, shards):
    if shards < 1:
        raise ShardError("the number of shards must be at least 1")
    source = os.path.abspath(source)
    vprf = vprf_module()
    setup = RunSetup(source, vprf)
    tens = setup.digits[1]

    replacements = {}
    job_list = inside(setup.name(JOB_LIST_SLOT))
    if job_list is None:
        job_list = setup.built_in_name(JOB_LIST_SLOT)
        replacements[JOB_LIST_SLOT] = job_list
    report = inside(setup.name(REPORT_SLOT))
    if report is None:
        report = setup.built_in_name(REPORT_SLOT)
        replacements[REPORT_SLOT] = report
    if replacements and not setup.exists:
        raise ShardError("cannot rename files without a configuration file")
    job_list_source = os.path.join(source, setup.name(JOB_LIST_SLOT))
    if not os.path.isfile(job_list_source):
        raise ShardError(f"job list {job_list_source} not found")
    jobs = read_lines(job_list_source)

    if os.path.exists(root) and os.listdir(root):
        raise ShardError(f"{root} exists and is not empty")
    os.makedirs(root, exist_ok=True)

    if tens == 3 and int(setup.map_switch) >= 0:
        print("note: grid-file input replaces the map box for later jobs of a run; "
              "see docs/scale-out.md before relying on sharded results", file=sys.stderr)

    writers = {}
    first = 1
    for index, size in enumerate(contiguous_slices(len(jobs), shards), start=1):
        shard = os.path.join(root, f"shard-{index}")
        os.makedirs(os.path.join(shard, SHARD_META))
        builder = ShardBuilder(source, shard)
        if setup.exists:
            builder.write_file(CONFIG_NAME, setup.with_names(replacements))
        slice_lines = jobs[first - 1:first - 1 + size]
        builder.write_file(job_list, b"".join(line + b"\n" for line in slice_lines))
        for slot in MODEL_SLOTS:
            builder.link_input(setup.name(slot))
        builder.make_parents(report)
        outputs = []
        for line in slice_lines:
            reads, output = job_files(vprf, line, setup.run_mode)
            for name in sorted(reads):
                builder.link_input(name)
            outputs.append(output)
        for output in outputs:
            if not output.strip():
                continue
            builder.prepare_output(output)
            path = inside(output)
            if path in writers and writers[path] != index:
                print(f"warning: {path} is written by shard {writers[path]} and shard {index}",
                      file=sys.stderr)
            writers[path] = index
        manifest = {
            "index": index, "first_job": first, "job_count": size, "source": source,
            "job_list": job_list, "report": report, "created": builder.created,
            "copied": builder.copied, "last_model_file": setup.name(LAST_MODEL_SLOT),
        }
        write_json(os.path.join(shard, SHARD_META, MANIFEST), manifest)
        last = first + size - 1
        print(f"shard-{index}: jobs {first}-{last}" if size else f"shard-{index}: no jobs")
        first += size

    write_json(os.path.join(root, ROOT_MANIFEST),
               {"shards": shards, "jobs": len(jobs), "source": source, "report": report})
    return 0


# ------------------------------------------------------------------------ run

def run(shard, vprf, solver):
    """Runs vprf in the shard (with --solver when one is given); keeps its
    console, diagnostics and status."""
    command = [os.path.abspath(vprf)] + (["--solver", solver] if solver else [])
    meta = os.path.join(shard, SHARD_META)
    if not os.path.isfile(os.path.join(meta, MANIFEST)):
        raise ShardError(f"{shard} is not a shard directory")
    with open(os.path.join(meta, "console.log"), "wb") as out, \
            open(os.path.join(meta, "console.err"), "wb") as err:
        status = subprocess.run(command, cwd=shard, stdout=out, stderr=err,
                                stdin=subprocess.DEVNULL, check=False).returncode
    write_file(os.path.join(meta, "exit-status"), lambda stream: stream.write(f"{status}\n".encode()))
    return 0 if status == 0 else 1


# --------------------------------------------------------------------- gather

FIELD = re.compile(rb"^ *-?[0-9]+$")


def summary_number(line):
    """The job number of a summary line (layout (1X,5I8) with four values),
    or None when the line is not one."""
    if len(line) != 33 or line[:1] != b" ":
        return None
    fields = [line[1 + 8 * k:9 + 8 * k] for k in range(4)]
    if not all(FIELD.match(field) or field == b"*" * 8 for field in fields):
        return None
    return int(fields[0]) if FIELD.match(fields[0]) else None


def renumber(lines, first, count):
    """Gives the shard's summary lines 1..count the numbers first..first+count-1
    of one run; other lines pass unchanged. Returns the lines and how many
    summary lines were found."""
    expected = 1
    result = []
    for line in lines:
        if expected <= count and summary_number(line) == expected:
            number = str(first + expected - 1).encode()
            line = b" " + (number.rjust(8) if len(number) <= 8 else b"*" * 8) + line[9:]
            expected += 1
        result.append(line)
    return result, expected - 1


def split_console(lines, last_model_file):
    """Cuts a completed shard console into the loading lines (up to the status
    line of the last model data file), the job lines and the banner."""
    marker = re.compile(rb"^ +-?[0-9]+ " + re.escape(last_model_file.encode("latin-1")) + rb"$")
    for index, line in enumerate(lines):
        if marker.match(line):
            head = index + 1
            break
    else:
        return None
    banner = BANNER_LINES + (1 if len(lines) >= 4 and lines[-4].rstrip(b"\r\n") == ROOT_BANNER_LINE else 0)
    if len(lines) - head < banner:
        return None
    return lines[:head], lines[head:len(lines) - banner], lines[len(lines) - banner:]


def shard_outputs(shard, manifest):
    """Relative paths of the files the run wrote in the shard: every regular
    file that is not a link, not made by the splitter (unless the run changed
    a copied input) and not the run report."""
    skip = set(manifest["created"]) | {manifest["report"]}
    copied = set(manifest["copied"])
    found = []
    for directory, subdirs, files in os.walk(shard):
        if os.path.abspath(directory) == os.path.abspath(shard):
            subdirs[:] = [name for name in subdirs if name != SHARD_META]
        subdirs.sort()
        for name in sorted(files):
            full = os.path.join(directory, name)
            path = os.path.relpath(full, shard)
            if os.path.islink(full) or not os.path.isfile(full) or path in skip:
                continue
            if path in copied:
                with open(full, "rb") as a, open(os.path.join(manifest["source"], path), "rb") as b:
                    if a.read() == b.read():
                        continue
            found.append(path)
    return found


def gather(root, dest, console_path):
    with open(os.path.join(root, ROOT_MANIFEST)) as stream:
        plan = json.load(stream)
    problems = []
    report_lines, heads, banners, job_lines = [], [], [], []
    writers = {}
    for index in range(1, plan["shards"] + 1):
        shard = os.path.join(root, f"shard-{index}")
        meta = os.path.join(shard, SHARD_META)
        with open(os.path.join(meta, MANIFEST)) as stream:
            manifest = json.load(stream)
        first, count = manifest["first_job"], manifest["job_count"]
        status_file = os.path.join(meta, "exit-status")
        if not os.path.isfile(status_file):
            problems.append(f"shard-{index}: not run (no {SHARD_META}/exit-status)")
            continue
        with open(status_file) as stream:
            status = stream.read().strip()
        if status != "0":
            detail = b" / ".join(read_lines(os.path.join(meta, "console.err"))[:3]).decode("latin-1")
            problems.append(f"shard-{index}: vprf exit status {status}: {detail}")
        report = os.path.join(shard, manifest["report"])
        lines, found = renumber(read_lines(report) if os.path.isfile(report) else [], first, count)
        report_lines += lines
        if found != count:
            problems.append(f"shard-{index}: run report has {found} of {count} summary lines")
        parts = split_console(read_lines(os.path.join(meta, "console.log")),
                              manifest["last_model_file"])
        if parts is None:
            problems.append(f"shard-{index}: console does not show a completed run")
        else:
            head, body, banner = parts
            heads.append(head)
            banners.append(banner)
            body, found = renumber(body, first, count)
            job_lines += body
            if found != count:
                problems.append(f"shard-{index}: console has {found} of {count} summary lines")
        for path in shard_outputs(shard, manifest):
            writers.setdefault(path, []).append((f"shard-{index}", os.path.join(shard, path)))

    if any(head != heads[0] for head in heads) or any(b != banners[0] for b in banners):
        problems.append("shards differ in their loading lines or banner")

    os.makedirs(dest, exist_ok=True)
    for path, copies in sorted(writers.items()):
        if len(copies) > 1:
            contents = {open(copy, "rb").read() for _, copy in copies}
            shards = ", ".join(name for name, _ in copies)
            if len(contents) > 1:
                problems.append(f"conflict: {path} written differently by {shards}; "
                                "kept the last, as one run would")
            else:
                print(f"note: {path} written identically by {shards}")
        target = os.path.join(dest, path)
        os.makedirs(os.path.dirname(target) or dest, exist_ok=True)
        if os.path.islink(target):
            os.unlink(target)
        copy_file(copies[-1][1], target)
    report_target = os.path.join(dest, plan["report"])
    os.makedirs(os.path.dirname(report_target) or dest, exist_ok=True)
    write_lines(report_target, report_lines)
    console_target = console_path or os.path.join(dest, "console.log")
    if heads:
        write_lines(console_target, heads[0] + job_lines + banners[0])

    print(f"gathered {plan['jobs']} jobs from {plan['shards']} shards: "
          f"{len(writers)} output files, report {report_target}, console {console_target}")
    for problem in problems:
        print(f"problem: {problem}", file=sys.stderr)
    return 1 if problems else 0


# ----------------------------------------------------------------------- main

def main(argv):
    parser = argparse.ArgumentParser(prog=PROG, description=__doc__.split("\n\n")[0])
    parser.add_argument("--version", action="version", version=f"{PROG} {version()}")
    commands = parser.add_subparsers(dest="command", required=True)
    p_split = commands.add_parser("split", help="make shard working directories")
    p_split.add_argument("source", help="working directory prepared for one run")
    p_split.add_argument("root", help="new directory to hold shard-1 .. shard-N")
    p_split.add_argument("--shards", type=int, required=True)
    p_run = commands.add_parser("run", help="run vprf in one shard")
    p_run.add_argument("shard")
    default_vprf = installed_vprf()
    p_run.add_argument("--vprf", required=default_vprf is None, default=default_vprf,
                       help="the vprf program" + (f" (default: {default_vprf})" if default_vprf else ""))
    p_run.add_argument("--solver", choices=("search", "root"),
                       help="the topside fit's solver, handed to vprf (default: vprf's, search)")
    p_gather = commands.add_parser("gather", help="collect the shards' outputs")
    p_gather.add_argument("root")
    p_gather.add_argument("dest")
    p_gather.add_argument("--console", help="gathered console (default DEST/console.log)")
    args = parser.parse_args(argv)
    try:
        if args.command == "split":
            status = split(args.source, args.root, args.shards)
        elif args.command == "run":
            status = run(args.shard, args.vprf, args.solver)
        else:
            status = gather(args.root, args.dest, args.console)
        sys.stdout.flush()
        return status
    except BrokenPipeError:
        # The reader of standard output has gone (as in `... | head`): end
        # quietly, as command-line tools do.
        silence_stdout()
        return 2
    except (ShardError, OSError) as fault:
        # Every file the tool writes is named in its OSError; one without a
        # name comes from standard output.
        if isinstance(fault, OSError) and fault.filename is None:
            fault = f"standard output: {fault.strerror}"
            silence_stdout()
        print(f"{PROG} {args.command}: {fault}", file=sys.stderr)
        return 2


def silence_stdout():
    """Points standard output at the null device, so that the interpreter's
    own flush at exit cannot fail again."""
    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
