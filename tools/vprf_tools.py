"""What the Python tools of vprf share: their release, the vprf Python
module (found as they find it) and the whole-file writer of every output.

A checkout's tools import this file from their own folder, tools/; an
installed tool from the folder of the installed vprf module, where the
build installs it beside the package."""

import errno
import os
import re
import stat
import sys
import tempfile


class ModuleMissing(Exception):
    """The vprf Python module cannot be imported."""


def version(release, tool_file):
    """The release written into an installed tool, else the one of the
    checkout holding tool_file (its CMakeLists.txt)."""
    if release:
        return release
    cmake = os.path.join(os.path.dirname(os.path.realpath(tool_file)), "..", "CMakeLists.txt")
    with open(cmake, encoding="utf-8") as lists:
        match = re.search(r"^project\(vprf VERSION ([^ )]+)", lists.read(), re.MULTILINE)
    return match.group(1)


def module_folder(module_from_bin, tool_file):
    """The folder of the vprf module under an installed tool's prefix
    (module_from_bin, relative to the tool's folder), or None in a checkout,
    whose tools find the module through PYTHONPATH (build/<preset>/python)."""
    if not module_from_bin:
        return None
    here = os.path.dirname(os.path.realpath(tool_file))
    return os.path.normpath(os.path.join(here, module_from_bin))


def vprf_module(folder, needed_by=None):
    """The vprf Python module, from `folder` first when given; raises
    ModuleMissing saying what is missing and how to get it (`needed_by`: the
    command that needs it, when only some commands do)."""
    if folder and folder not in sys.path:
        sys.path.insert(0, folder)
    needs = f"{needed_by} needs it: " if needed_by else ""
    try:
        import vprf
    except ImportError as fault:
        raise ModuleMissing(f"cannot import the vprf Python module ({fault}); {needs}install "
                            "python3-numpy and the vprf package, or set PYTHONPATH to "
                            "build/<preset>/python") from fault
    # A folder named vprf without the compiled core (a build tree whose
    # module was never built) imports as an empty namespace package.
    if not hasattr(vprf, "_core"):
        where = ", ".join(getattr(vprf, "__path__", [])) or "?"
        raise ModuleMissing(f"the vprf Python module at {where} is not built (no vprf._core); "
                            f"{needs}build it with: cmake --build --preset release --target vprf_python")
    try:
        import vprf.outputs  # noqa: F401  (the readers of the program's outputs)
    except ImportError as fault:
        raise ModuleMissing(f"the vprf Python module at {vprf.__path__[0]} is of another release "
                            f"than this tool ({fault}); {needs}install the tool and the module together") from fault
    return vprf


def write_file(path, write):
    """Writes the file `path` whole through write(stream) on a binary
    stream, by the rule of every output of vprf: a regular file or a new name
    through a temporary file beside it, renamed into place when complete
    (with the mode of the file it replaces); a link is followed and its
    target replaced, the link kept; a device or a FIFO is written in place.
    A failed write, flush or close (a full disk) raises OSError naming the
    file, and the name keeps what it held: nothing partial looks finished."""
    target = os.path.realpath(path)
    try:
        mode = os.stat(target).st_mode
    except FileNotFoundError:
        mode = None
    try:
        if mode is not None and stat.S_ISDIR(mode):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR))
        if mode is not None and not stat.S_ISREG(mode):
            with open(target, "wb") as stream:
                write(stream)
            return
        folder, name = os.path.split(target)
        handle, temporary = tempfile.mkstemp(prefix="." + name[:200] + ".tmp", dir=folder)
        try:
            if mode is None:
                mask = os.umask(0)
                os.umask(mask)
                mode = 0o666 & ~mask
            os.fchmod(handle, stat.S_IMODE(mode))
            with os.fdopen(handle, "wb") as stream:
                write(stream)
            os.replace(temporary, target)
        except BaseException:
            if os.path.lexists(temporary):
                os.remove(temporary)
            raise
    except OSError as error:
        if error.filename is None:
            raise OSError(error.errno, error.strerror, path) from error
        raise
