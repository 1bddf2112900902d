"""Failed writes of the Python tools (tools/plot_vprf.py, tools/vprf_shards.py):
a full disk (/dev/full) or a full standard output ends the command with a
non-zero status and a message naming the file, a closed pipe on standard
output ends it quietly with a non-zero status, and a partly written file is
never left behind."""

import errno
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
PLOT = os.path.join(TOOLS, "plot_vprf.py")
SHARDS = os.path.join(TOOLS, "vprf_shards.py")
FULL = "/dev/full"


def load(path):
    found = importlib.util.spec_from_file_location(os.path.basename(path)[:-3], path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


# The plotting tool reads grid files through the vprf Python module
# (PYTHONPATH=build/release/python); its cases need it.
HAVE_VPRF = load(PLOT).importable("vprf")

# One grid stack of six 3 x 2 grids.
GRID = "DSAA\n 3 2\n-30 50\n30 72.5\n1 6\n1 2 3\n4 5 6\n"
SUMMARY = b"        1       2       0       2"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as stream:
        stream.write(data)


def shard_root(directory):
    """A shard root as `vprf_shards.py split` and `run` leave it: one shard
    whose single job wrote one output file."""
    root = os.path.join(directory, "root")
    meta = os.path.join(root, "shard-1", ".shard")
    write(os.path.join(root, "shards.json"), json.dumps(
        {"shards": 1, "jobs": 1, "source": directory, "report": "VPRF.OUT"}).encode())
    write(os.path.join(meta, "manifest.json"), json.dumps(
        {"index": 1, "first_job": 1, "job_count": 1, "source": directory,
         "job_list": "VPRF.INP", "report": "VPRF.OUT", "created": [], "copied": [],
         "last_model_file": "VPRF.CF6"}).encode())
    write(os.path.join(meta, "exit-status"), b"0\n")
    write(os.path.join(meta, "console.log"),
          b"           0 VPRF.CF6\n" + SUMMARY + b"\n" + b"banner\n" * 6)
    write(os.path.join(meta, "console.err"), b"")
    write(os.path.join(root, "shard-1", "VPRF.OUT"), SUMMARY + b"\n")
    write(os.path.join(root, "shard-1", "ion", "I201703150000.dat"), b"record\n")
    return root


def run(command, stdout=subprocess.DEVNULL):
    return subprocess.run([sys.executable] + command, stdout=stdout,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, check=False)


@unittest.skipUnless(os.path.exists(FULL), "no /dev/full")
class WriteFileTest(unittest.TestCase):
    """The one writer each tool sends its files through."""

    def test_partly_written_file_is_removed(self):
        def fill_then_fail(stream):
            stream.write(b"DSAA\n" * 1000)
            raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))

        for tool in (PLOT, SHARDS):
            module = load(tool)
            with self.subTest(tool=os.path.basename(tool)), tempfile.TemporaryDirectory() as d:
                target = os.path.join(d, "out.grd")
                with self.assertRaises(OSError) as caught:
                    module.write_file(target, fill_then_fail)
                self.assertEqual(caught.exception.errno, errno.ENOSPC)
                self.assertEqual(caught.exception.filename, target)
                self.assertFalse(os.path.lexists(target))
                # A device is written to but never removed.
                with self.assertRaises(OSError):
                    module.write_file(FULL, lambda stream: stream.write(b"x\n"))
                self.assertTrue(os.path.exists(FULL))
                module.write_file(target, lambda stream: stream.write(b"DSAA\n"))
                with open(target, "rb") as stream:
                    self.assertEqual(stream.read(), b"DSAA\n")


class OutputRuleTest(unittest.TestCase):
    """What stands at the name and what is there afterwards: a link stays a
    link and its target (in another folder) gets the content; a regular
    file keeps its mode; /dev/null stays a device; nothing is left beside
    the output."""

    def test_links_files_and_devices(self):
        for tool in (PLOT, SHARDS):
            module = load(tool)
            with self.subTest(tool=os.path.basename(tool)), tempfile.TemporaryDirectory() as d:
                write(os.path.join(d, "sub", "target"), b"old")
                os.symlink(os.path.join("sub", "target"), os.path.join(d, "link"))
                module.write_file(os.path.join(d, "link"), lambda stream: stream.write(b"new"))
                self.assertTrue(os.path.islink(os.path.join(d, "link")))
                with open(os.path.join(d, "sub", "target"), "rb") as stream:
                    self.assertEqual(stream.read(), b"new")
                write(os.path.join(d, "kept"), b"old")
                os.chmod(os.path.join(d, "kept"), 0o640)
                module.write_file(os.path.join(d, "kept"), lambda stream: stream.write(b"new"))
                self.assertEqual(os.stat(os.path.join(d, "kept")).st_mode & 0o777, 0o640)
                module.write_file(os.devnull, lambda stream: stream.write(b"x\n"))
                self.assertFalse(os.path.isfile(os.devnull))
                self.assertEqual(sorted(os.listdir(d)), ["kept", "link", "sub"])
                self.assertEqual(os.listdir(os.path.join(d, "sub")), ["target"])


@unittest.skipUnless(os.path.exists(FULL), "no /dev/full")
class CommandTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.d = self.directory.name
        self.stack = os.path.join(self.d, "G201703161200.dat")
        write(self.stack, GRID.encode() * 6)

    def tearDown(self):
        self.directory.cleanup()

    def expect_failure(self, result, status, message):
        self.assertEqual(result.returncode, status, result.stderr)
        self.assertIn(message, result.stderr.decode())

    def test_full_disk(self):
        """Each file a command writes, in turn on a full disk."""
        root = shard_root(self.d)
        dest = os.path.join(self.d, "dest")
        os.makedirs(dest)
        os.symlink(FULL, os.path.join(dest, "VPRF.OUT"))
        full_tile = os.path.join(self.d, "tile_foF2.grd")
        os.symlink(FULL, full_tile)
        cases = [
            ("split, a grid file", [PLOT, "split", self.stack, os.path.join(self.d, "tile")],
             1, f"No space left on device: '{full_tile}'"),
        ] if HAVE_VPRF else []
        cases += [
            ("gather, the run report", [SHARDS, "gather", root, dest, "--console",
                                        os.path.join(self.d, "console.log")],
             2, f"No space left on device: '{os.path.join(dest, 'VPRF.OUT')}'"),
            ("gather, the console", [SHARDS, "gather", root, os.path.join(self.d, "dest2"),
                                     "--console", FULL],
             2, f"No space left on device: '{FULL}'"),
        ]
        for label, command, status, message in cases:
            with self.subTest(label):
                self.expect_failure(run(command), status, message)

    def test_picture_on_a_full_disk(self):
        result = run([PLOT, "grids", self.stack, FULL])
        if result.returncode == 3:
            self.skipTest("no matplotlib")
        if not HAVE_VPRF:
            self.skipTest("no vprf Python module")
        self.expect_failure(result, 1, f"No space left on device: '{FULL}'")

    def test_standard_output(self):
        """Standard output on a full disk is an error; a closed pipe ends the
        command quietly, but not with status 0."""
        root = shard_root(self.d)
        commands = [
            ("split", [PLOT, "split", self.stack, os.path.join(self.d, "tile")], 1),
        ] if HAVE_VPRF else []
        commands += [
            ("gather", [SHARDS, "gather", root, os.path.join(self.d, "dest")], 2),
        ]
        for label, command, status in commands:
            with self.subTest(label), open(FULL, "wb") as full:
                self.expect_failure(run(command, stdout=full), status,
                                    "standard output: No space left on device")
            with self.subTest(label + ", closed pipe"):
                reader, writer = os.pipe()
                os.close(reader)
                try:
                    result = run(command, stdout=writer)
                finally:
                    os.close(writer)
                self.assertEqual(result.returncode, status)
                self.assertEqual(result.stderr, b"")


if __name__ == "__main__":
    unittest.main()
