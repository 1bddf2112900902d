#!/usr/bin/env python3
"""Pictures of vprf output files, and a splitter for grid stacks.

Subcommands:
  grids <grid stack> <out.png> [--stations <station series, table or record lines>]
      the six maps of a grid stack (foF2, hmF2, Hs, tH, Hp, TEC) as one
      picture of 2 x 3 panels, station positions marked when given
  profile <series output> <out.png> [--record N ...]
      printed profiles (run mode with hundreds digit 1) as electron density
      against height, for the first records or the chosen ones
  soundings <sounding output> <out.png> [--listing] [--record N ...]
      observed and model densities of a sounding output against height;
      when the file holds profile listings, the model profile of chosen
      records with the observed point marked (--listing: insist on them);
      prints the statistics by height band (vprf.sounding_statistics) and
      shows them in the picture
  field <cube.nc> <stec.csv> <out.png> [--longitude DEG]
      the electron density of a vprf-cube file as a latitude-height
      cross-section (first time, the longitude nearest DEG, default the
      middle) beside the slant TEC of a vprf-stec table against the
      vertical TEC at its pierce points (needs python3-netcdf4)
  split <grid stack> <prefix>
      writes each grid of a stack to its own file <prefix>_<layer>.grd,
      byte for byte, so that GIS tools that read one grid per file can
      reach every layer

Needs Python 3 with matplotlib (Debian: apt-get install python3-matplotlib)
for the pictures; every subcommand reads its files through the vprf Python
module (its readers of the program's outputs, vprf.outputs, and the
program's own grid reader; Debian's python3 with python3-numpy; an installed
tool finds the module under its prefix, a checkout's through
PYTHONPATH=build/<preset>/python).  When the running interpreter lacks what
a subcommand needs, the script re-runs itself with /usr/bin/python3 or the
python3 on PATH if one of them has it; otherwise it stops with status 3
(matplotlib) or 2 (the vprf module) and says what is missing.
"""

import argparse
import math
import os
import shutil
import subprocess
import sys

# The colour map of each layer of a grid stack (their names, units and
# titles: vprf.outputs).
COLOUR_MAPS = {"foF2": "viridis", "hmF2": "plasma", "Hs": "cividis", "tH": "magma", "Hp": "inferno",
               "TEC": "viridis"}

# Picture sizes in inches at PICTURE_DPI; the pixel sizes are fixed so that
# a picture of the same kind always has the same size.
PICTURE_DPI = 100
GRIDS_SIZE = (16.0, 9.0)
PROFILE_SIZE = (13.0, 7.0)
SOUNDINGS_SIZE = (16.0, 6.0)
FIELD_SIZE = (16.0, 6.0)

INSTALL_HINT = "apt-get install python3-matplotlib"

# The command's name: vprf-plot when installed, plot_vprf.py in a checkout.
PROG = os.path.basename(sys.argv[0]) or "plot_vprf.py"

# The release, and the folder of the vprf Python module from the tool's own
# directory, both written here when the build installs the tool; a checkout's
# copy reads the release from the project's CMakeLists.txt and finds the
# module through PYTHONPATH.
VERSION = None
MODULE_FROM_BIN = None

# The tools' shared part (vprf_tools.py): beside the tool in a checkout,
# beside the vprf module when installed.
HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, MODULE_FROM_BIN or "")))
import vprf_tools  # noqa: E402
from vprf_tools import ModuleMissing, write_file  # noqa: E402


class InputError(Exception):
    """A file that does not have the layout its subcommand expects."""


def vprf_module():
    """The vprf Python module, whose readers (vprf.outputs, the program's
    grid reader) every subcommand uses. An installed tool finds it under its
    own prefix, a checkout's through PYTHONPATH (build/<preset>/python)."""
    return vprf_tools.vprf_module(vprf_tools.module_folder(MODULE_FROM_BIN, __file__))


def outputs():
    """The readers of the program's outputs (vprf.outputs)."""
    return vprf_module().outputs


def is_input_error(error):
    """Whether `error` is a file of the wrong layout: the tool's own
    InputError or the vprf module's (raised by its readers)."""
    vprf = sys.modules.get("vprf")
    return isinstance(error, (InputError, getattr(vprf, "InputError", InputError)))


# ---------------------------------------------------------------- split

def split_stack(path, prefix):
    """Writes grid k of the stack to <prefix>_<layer k>.grd, the lines copied
    unchanged; a stack of other than six grids is numbered 1, 2, ..."""
    read = outputs()
    pieces = read.grid_pieces(path)
    names = (read.STACK_LAYERS if len(pieces) == len(read.STACK_LAYERS)
             else [str(k + 1) for k in range(len(pieces))])
    written = []
    for piece, name in zip(pieces, names):
        target = f"{prefix}_{name}.grd"
        write_file(target, lambda stream: stream.writelines(piece))
        written.append(target)
    return written


# ---------------------------------------------------------------- pictures

def load_pyplot():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    plt.rcParams.update({
        "font.size": 10,
        "axes.titlesize": 11,
        "axes.labelsize": 10,
        "figure.dpi": PICTURE_DPI,
        "savefig.dpi": PICTURE_DPI,
    })
    return plt


def save(fig, out):
    # No tight bounding box: the picture keeps its fixed pixel size.  The
    # picture type follows the name's extension, as matplotlib does for a name.
    kind = os.path.splitext(out)[1][1:].lower() or None
    write_file(out, lambda stream: fig.savefig(stream, dpi=PICTURE_DPI, format=kind))


def plot_field(cube_path, stec_path, out, longitude=None):
    plt = load_pyplot()
    read = outputs()
    latitudes, heights, density, at = read.read_cube_section(cube_path, longitude)
    rows = read.read_stec_rows(stec_path)
    if not rows:
        raise InputError(f"{stec_path}: no complete line of sight")
    fig, (section, stec) = plt.subplots(1, 2, figsize=FIELD_SIZE, layout="constrained")
    fig.suptitle(f"vprf field  {os.path.basename(cube_path)}, {os.path.basename(stec_path)}", fontsize=14)
    logs = [[math.log10(v) if v > 0 else math.nan for v in row] for row in density]
    mesh = section.pcolormesh(latitudes, heights, logs, shading="nearest", cmap="viridis")
    fig.colorbar(mesh, ax=section, label="log10 electron density (m^-3)")
    section.set_xlabel("latitude (degrees)")
    section.set_ylabel("height (km)")
    section.set_title(f"latitude-height cross-section at {at:.2f} E")
    elevation, slant, vertical = zip(*rows)
    points = stec.scatter(vertical, slant, c=elevation, s=14, cmap="plasma")
    fig.colorbar(points, ax=stec, label="elevation (degrees)")
    top = max(max(slant), max(vertical))
    stec.plot([0, top], [0, top], color="grey", linewidth=1, label="slant = vertical")
    stec.set_xlabel("vertical TEC at the pierce point (TECU)")
    stec.set_ylabel("slant TEC (TECU)")
    stec.set_title(f"{len(rows)} lines of sight")
    stec.legend(loc="upper left")
    save(fig, out)
    plt.close(fig)


def plot_grids(stack_path, out, stations_path=None):
    plt = load_pyplot()
    import numpy as np
    from matplotlib.patheffects import Normal, Stroke
    from matplotlib.ticker import MaxNLocator

    read = outputs()
    grid = vprf_module().read_grid(stack_path)
    if not grid.is_stack:
        raise InputError(f"{stack_path}: 1 grids, expected "
                         f"{len(read.STACK_LAYERS)} ({' '.join(read.STACK_LAYERS)})")
    x_range = (float(grid.longitude[0]), float(grid.longitude[-1]))
    y_range = (float(grid.latitude[0]), float(grid.latitude[-1]))
    stations = read.read_stations(stations_path) if stations_path else []

    fig, axes = plt.subplots(2, 3, figsize=GRIDS_SIZE, layout="constrained")
    title = f"vprf maps  {os.path.basename(stack_path)}"
    if read.epoch_label(stack_path):
        title += f"   {read.epoch_label(stack_path)}"
    fig.suptitle(title, fontsize=14)
    for ax, name in zip(axes.flat, read.STACK_LAYERS):
        unit, long_name, cmap = read.LAYER_UNITS[name], read.LAYER_TITLES[name], COLOUR_MAPS[name]
        z = np.ma.masked_invalid(grid.layers[name])
        if z.count() == 0:
            raise InputError(f"{stack_path}: the {name} grid holds no "
                             f"number")
        xs, ys = grid.longitude, grid.latitude
        mesh = ax.pcolormesh(xs, ys, z, cmap=cmap, shading="nearest",
                             vmin=z.min(), vmax=z.max())
        if z.max() > z.min():
            levels = MaxNLocator(nbins=6).tick_values(z.min(), z.max())
            levels = levels[(levels > z.min()) & (levels < z.max())]
            lines = ax.contour(xs, ys, z, levels=levels, colors="white",
                               linewidths=0.7, alpha=0.8)
            labels = ax.clabel(lines, fmt="%g", fontsize=8, colors="black",
                               inline_spacing=3)
            # A white halo keeps the black labels readable on dark colours.
            for label in labels:
                label.set_path_effects([Stroke(linewidth=2.5,
                                               foreground="white"), Normal()])
        bar = fig.colorbar(mesh, ax=ax, shrink=0.95, pad=0.02)
        bar.set_label(f"{name} ({unit})")
        if stations:
            lon, lat = zip(*stations)
            ax.plot(lon, lat, linestyle="none", marker="^", markersize=7,
                    markerfacecolor="red", markeredgecolor="white",
                    markeredgewidth=0.8,
                    label=f"stations ({len(stations)})")
        ax.set_title(f"{name} ({unit}): {long_name}")
        ax.set_xlabel("longitude (°E)")
        ax.set_ylabel("latitude (°N)")
        ax.set_xlim(x_range)
        ax.set_ylim(y_range)
        # Degrees of longitude shrink with the cosine of the latitude; scale
        # at the map's middle latitude so that shapes look right there.
        middle = math.radians(0.5 * (y_range[0] + y_range[1]))
        ax.set_aspect(1.0 / max(math.cos(middle), 0.1))
    if stations:
        axes.flat[0].legend(loc="lower left", fontsize=8, framealpha=0.8)
    save(fig, out)
    plt.close(fig)


def density_limits(values, floor_decades=12):
    """Log-axis limits around positive densities: the largest value rounded
    up to a decade and the smallest rounded down to one, each with a margin
    of a tenth of a decade so that no curve runs along the frame, and at
    most floor_decades decades between them."""
    positive = [v for v in values if math.isfinite(v) and v > 0]
    if not positive:
        return (1e-2, 1e7)
    top = 10.0 ** math.ceil(math.log10(max(positive)) + 0.1)
    bottom = 10.0 ** math.floor(math.log10(min(positive)) - 0.1)
    return (max(bottom, top / 10.0 ** floor_decades), top)


def pick(items, numbers, default_count, what, spread=False):
    """The items numbered (from 1) in numbers; by default the first
    default_count, or as many spread evenly from first to last."""
    if numbers:
        chosen = []
        for n in numbers:
            if not 1 <= n <= len(items):
                raise InputError(f"{what} {n} does not exist (1..{len(items)})")
            chosen.append(items[n - 1])
        return chosen
    if spread and len(items) > default_count:
        step = (len(items) - 1) / (default_count - 1)
        return [items[round(k * step)] for k in range(default_count)]
    return items[:default_count]


def plot_profiles(path, out, numbers=None):
    plt = load_pyplot()

    records = pick(outputs().read_printed_profiles(path), numbers, 6, "record")
    fig, (low, full) = plt.subplots(1, 2, figsize=PROFILE_SIZE,
                                    layout="constrained")
    fig.suptitle(f"vprf printed profiles  {os.path.basename(path)}",
                 fontsize=14)
    colours = plt.get_cmap("tab10")
    for k, record in enumerate(records):
        style = dict(color=colours(k % 10), linewidth=1.4)
        low.plot(record.densities, record.heights, **style)
        full.plot(record.densities, record.heights, label=record.label(),
                  **style)
        # The F2 peak: foF2 (value 4) gives NmF2 = 12400 foF2², el/cm³.
        fo, hm = record.value(4), record.value(5)
        if math.isfinite(fo) and math.isfinite(hm):
            for ax in (low, full):
                ax.plot([12400.0 * fo * fo], [hm], marker="o", markersize=5,
                        color=colours(k % 10))
    all_densities = [v for r in records for v in r.densities]
    top = density_limits(all_densities)[1]
    low.set_xscale("log")
    low.set_xlim(top / 1e5, top)
    low.set_ylim(90, 1000)
    low.set_title("ionosphere: 90 to 1000 km")
    full.set_xscale("log")
    full.set_yscale("log")
    full.set_xlim(density_limits(all_densities, 20))
    full.set_ylim(90, 20000)
    full.set_title("ionosphere and plasmasphere: 90 to 20000 km")
    for ax in (low, full):
        ax.set_xlabel("electron density (el/cm³)")
        ax.set_ylabel("height (km)")
        ax.grid(True, which="major", alpha=0.4)
        ax.grid(True, which="minor", alpha=0.12)
    full.legend(loc="lower left", fontsize=8, framealpha=0.85,
                title="dot: F2 peak (NmF2, hmF2)", title_fontsize=8)
    save(fig, out)
    plt.close(fig)


def plot_soundings(path, out, want_listing=False, numbers=None):
    plt = load_pyplot()
    import numpy as np

    vprf = vprf_module()
    soundings = vprf.outputs.read_sounding_records(path)
    table = vprf.sounding_statistics(vprf.read_soundings(path))
    table_text = vprf.sounding_statistics_text(table)
    print(f"{path}: observed against model by height band")
    print(table_text, end="")
    listed = [s for s in soundings if s.heights]
    if want_listing and not listed:
        raise InputError(f"{path}: no profile listing after the sounding "
                         f"lines (run mode with hundreds digit 1)")
    fig, axes = plt.subplots(1, 3, figsize=SOUNDINGS_SIZE,
                             layout="constrained")
    title = f"vprf soundings  {os.path.basename(path)}"
    if vprf.outputs.epoch_label(path):
        title += f"   {vprf.outputs.epoch_label(path)}"
    fig.suptitle(title, fontsize=14)

    heights = np.array([s.height for s in soundings])
    observed = np.array([s.observed for s in soundings])
    model = np.array([s.model for s in soundings])

    against = axes[0]
    order = np.argsort(heights, kind="stable")
    against.plot(model[order], heights[order], color="tab:blue",
                 linewidth=1.0, marker="x", markersize=5,
                 label="model")
    against.plot(observed, heights, linestyle="none", marker="o",
                 markersize=5, markerfacecolor="none",
                 markeredgecolor="tab:red", label="observed")
    against.set_xscale("log")
    against.set_yscale("log")
    against.set_xlabel("electron density (el/cm³)")
    against.set_ylabel("height (km)")
    against.set_title(f"observed and model density ({len(soundings)} "
                      f"soundings)")
    against.legend(loc="upper right", fontsize=8)

    ratio = axes[1]
    points = ratio.scatter(model, observed, c=heights, cmap="viridis",
                           norm=log_norm(heights), s=22,
                           edgecolors="black", linewidths=0.3)
    both = np.concatenate([observed, model])
    both = both[np.isfinite(both) & (both > 0)]
    if both.size:
        # Half a decade of margin so that no point sits on the frame.
        span = (10.0 ** (math.floor(2 * math.log10(both.min())) / 2 - 0.5),
                10.0 ** (math.ceil(2 * math.log10(both.max())) / 2 + 0.5))
        ratio.plot(span, span, color="grey", linewidth=1.0, label="1:1")
        ratio.plot(span, [10 * v for v in span], color="grey",
                   linewidth=0.8, linestyle="--", label="×10, ÷10")
        ratio.plot(span, [v / 10 for v in span], color="grey",
                   linewidth=0.8, linestyle="--")
        ratio.set_xlim(span)
        ratio.set_ylim(span)
    ratio.set_xscale("log")
    ratio.set_yscale("log")
    ratio.set_aspect("equal")
    ratio.set_xlabel("model density (el/cm³)")
    ratio.set_ylabel("observed density (el/cm³)")
    finite = [s.log_ratio for s in soundings if math.isfinite(s.log_ratio)]
    if finite:
        mean = sum(finite) / len(finite)
        rms = math.sqrt(sum(v * v for v in finite) / len(finite))
        ratio.set_title(f"log10(observed/model): mean {mean:+.2f}, "
                        f"rms {rms:.2f}")
    ratio.legend(loc="upper left", fontsize=8)
    ratio.text(0.99, 0.01, table_text.rstrip("\n"), transform=ratio.transAxes, ha="right",
               va="bottom", family="monospace", fontsize=6.5,
               bbox=dict(facecolor="white", alpha=0.85, edgecolor="grey", linewidth=0.5))
    fig.colorbar(points, ax=ratio, shrink=0.9, pad=0.02).set_label(
        "sounding height (km)")

    if listed:
        plot_listing(plt, axes[2], pick(listed, numbers, 4, "sounding",
                                         spread=True))
    else:
        plot_log_ratio(axes[2], soundings)

    for ax in axes:
        ax.grid(True, which="major", alpha=0.4)
    save(fig, out)
    plt.close(fig)


def plot_log_ratio(ax, soundings):
    heights = [s.height for s in soundings]
    ratios = [s.log_ratio for s in soundings]
    ax.axvline(0.0, color="grey", linewidth=1.0)
    ax.plot(ratios, heights, linestyle="none", marker="o", markersize=5,
            markerfacecolor="none", markeredgecolor="tab:red")
    ax.set_yscale("log")
    finite = [abs(v) for v in ratios if math.isfinite(v)]
    reach = max(finite + [0.1]) * 1.15
    ax.set_xlim(-reach, reach)
    ax.set_xlabel("log10(observed / model)")
    ax.set_ylabel("height (km)")
    ax.set_title("misfit against height (no profile listing in the file)",
                 fontsize=10)


def log_norm(values):
    from matplotlib.colors import LogNorm
    positive = [v for v in values if math.isfinite(v) and v > 0]
    if not positive or min(positive) == max(positive):
        return None
    return LogNorm(min(positive), max(positive))


def plot_listing(plt, ax, soundings):
    colours = plt.get_cmap("tab10")
    densities = []
    for k, s in enumerate(soundings):
        colour = colours(k % 10)
        ax.plot(s.densities, s.heights, color=colour, linewidth=1.2,
                label=s.label())
        ax.plot([s.observed], [s.height], linestyle="none", marker="o",
                markersize=7, markerfacecolor="none", markeredgecolor=colour,
                markeredgewidth=1.5)
        ax.plot([s.model], [s.height], linestyle="none", marker="x",
                markersize=6, color=colour)
        densities.extend(s.densities)
        densities.append(s.observed)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlim(density_limits(densities, 24))
    ax.set_ylim(80, 25000)
    ax.set_xlabel("electron density (el/cm³)")
    ax.set_ylabel("height (km)")
    ax.set_title("model profile at the sounding (o observed, x model)",
                 fontsize=10)
    ax.legend(loc="lower left", fontsize=7, framealpha=0.85)


# ---------------------------------------------------------------- entry

# What each subcommand imports beyond the standard library.
NEEDS = {"split": ("vprf",), "grids": ("matplotlib", "vprf"), "profile": ("matplotlib", "vprf"),
         "soundings": ("matplotlib", "vprf"), "field": ("matplotlib", "vprf")}


def importable(name):
    try:
        if name == "vprf":
            vprf_module()
        else:
            __import__(name)
        return True
    except (ImportError, ModuleMissing):
        return False


def other_interpreter(needs):
    """An interpreter other than this one that imports what the subcommand
    needs: /usr/bin/python3, then python3 on PATH."""
    here = os.path.realpath(sys.executable)
    folder = vprf_tools.module_folder(MODULE_FROM_BIN, __file__)
    probe_code = (f"import sys; sys.path.insert(0, {folder!r}); " if folder else "") + \
        "import " + ", ".join("vprf._core" if name == "vprf" else name for name in needs)
    for candidate in ("/usr/bin/python3", shutil.which("python3")):
        if not candidate or not os.access(candidate, os.X_OK):
            continue
        if os.path.realpath(candidate) == here:
            continue
        probe = subprocess.run([candidate, "-c", probe_code],
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            return candidate
    return None


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog=PROG,
        description="Pictures of vprf output files; grid stack splitter.")
    parser.add_argument("--version", action="version",
                        version=f"{PROG} {vprf_tools.version(VERSION, __file__)}")
    commands = parser.add_subparsers(dest="command", required=True)

    grids = commands.add_parser("grids", help="six maps of a grid stack")
    grids.add_argument("stack")
    grids.add_argument("out")
    grids.add_argument("--stations", help="station series, table or record lines of the same epoch")

    profile = commands.add_parser("profile", help="printed profiles")
    profile.add_argument("series")
    profile.add_argument("out")
    profile.add_argument("--record", type=int, action="append",
                         help="record number from 1 (repeatable); default: "
                              "the first six records")

    soundings = commands.add_parser("soundings", help="sounding comparison")
    soundings.add_argument("file")
    soundings.add_argument("out")
    soundings.add_argument("--listing", action="store_true",
                           help="require the profile listings")
    soundings.add_argument("--record", type=int, action="append",
                           help="sounding whose listed profile is drawn "
                                "(repeatable); default: four from first to "
                                "last")

    field = commands.add_parser("field", help="density cross-section and slant TEC")
    field.add_argument("cube")
    field.add_argument("stec")
    field.add_argument("out")
    field.add_argument("--longitude", type=float, help="degrees east of the cross-section")

    split = commands.add_parser("split", help="one file per grid of a stack")
    split.add_argument("stack")
    split.add_argument("prefix")
    return parser.parse_args(argv)


def main(argv):
    args = parse_arguments(argv)
    needs = NEEDS[args.command]
    missing = [name for name in needs if not importable(name)]
    if missing:
        if not os.environ.get("VPRF_PLOT_REEXEC"):
            # One with everything, else one with matplotlib, which then
            # says what else is missing.
            other = other_interpreter(needs) or (
                "matplotlib" in missing and other_interpreter(("matplotlib",)))
            if other:
                os.environ["VPRF_PLOT_REEXEC"] = "1"
                os.execv(other, [other, os.path.abspath(__file__)] + argv)
        if "matplotlib" in missing:
            print(f"{PROG}: matplotlib is missing; install it with: "
                  f"{INSTALL_HINT}", file=sys.stderr)
            return 3
        vprf_module()  # raises ModuleMissing with what is missing
    if args.command == "split":
        for name in split_stack(args.stack, args.prefix):
            print(name)
    elif args.command == "grids":
        plot_grids(args.stack, args.out, args.stations)
    elif args.command == "profile":
        plot_profiles(args.series, args.out, args.record)
    elif args.command == "field":
        plot_field(args.cube, args.stec, args.out, args.longitude)
    else:
        plot_soundings(args.file, args.out, args.listing, args.record)
    return 0


def silence_stdout():
    """Points standard output at the null device, so that the interpreter's
    own flush at exit cannot fail again."""
    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())


def run_main(argv):
    """main() with its faults turned into an exit status: 1 and a message for
    an unreadable input or a failed write, standard output included; 2 and a
    message without the vprf module; 1 and no
    message when the reader of standard output has gone (a closed pipe, as in
    `plot_vprf.py split ... | head -1`)."""
    try:
        status = main(argv)
    except BrokenPipeError:
        silence_stdout()
        return 1
    except ModuleMissing as error:
        print(f"{PROG}: {error}", file=sys.stderr)
        return 2
    except Exception as error:  # noqa: BLE001  (the faults of a file, else raised again)
        if not (is_input_error(error) or isinstance(error, OSError)):
            raise
        # Every file the tool writes is named in its OSError; one without a
        # name comes from standard output.
        if isinstance(error, OSError) and error.filename is None:
            error = f"standard output: {error.strerror}"
        print(f"{PROG}: {error}", file=sys.stderr)
        status = 1
    try:
        sys.stdout.flush()
    except BrokenPipeError:
        silence_stdout()
        return 1
    except OSError as error:
        print(f"{PROG}: standard output: {error.strerror}", file=sys.stderr)
        silence_stdout()
        return 1
    return status


if __name__ == "__main__":
    sys.exit(run_main(sys.argv[1:]))
