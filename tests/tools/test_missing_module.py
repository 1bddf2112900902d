"""The tools' commands that read files through the vprf Python module, run
without it: one line that says what is missing and exit status 2, before
anything is written."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")


class MissingModuleTest(unittest.TestCase):
    def test_commands_name_what_is_missing(self):
        with tempfile.TemporaryDirectory() as d:
            # A vprf package that fails to import as it does without numpy;
            # found first, it also hides any vprf installed on the machine.
            broken = os.path.join(d, "broken")
            os.makedirs(os.path.join(broken, "vprf"))
            with open(os.path.join(broken, "vprf", "__init__.py"), "w") as stream:
                stream.write("raise ImportError(\"No module named 'numpy'\")\n")
            # The folder a build tree has before its module is built: it
            # imports as an empty namespace package.
            empty = os.path.join(d, "empty")
            os.makedirs(os.path.join(empty, "vprf"))
            source = os.path.join(d, "run")
            os.makedirs(source)
            stack = os.path.join(d, "G.dat")
            with open(stack, "w") as stream:
                stream.write("DSAA\n 2 2\n0 1\n0 1\n0 1\n1 2\n3 4\n")
            commands = [
                ("vprf_shards.py", ["split", source, os.path.join(d, "shards"), "--shards", "2"],
                 os.path.join(d, "shards"), "vprf_shards.py split: "),
                ("plot_vprf.py", ["split", stack, os.path.join(d, "tile")],
                 os.path.join(d, "tile_1.grd"), "plot_vprf.py: "),
                ("vprf_report.py", [source], os.path.join(source, "report"), "vprf_report.py: "),
            ]
            modules = [
                (broken, r"cannot import the vprf Python module \(No module "
                         r"named 'numpy'\); .*python3-numpy.*PYTHONPATH"),
                (empty, r"the vprf Python module at " + os.path.join(empty, "vprf") +
                        r" is not built \(no vprf\._core\); .*build it with: "
                        r"cmake --build --preset release --target vprf_python$"),
            ]
            for tool, arguments, product, prefix in commands:
                for path, message in modules:
                    with self.subTest(tool=tool, module=os.path.basename(path)):
                        result = subprocess.run(
                            [sys.executable, os.path.join(TOOLS, tool)] + arguments,
                            env=dict(os.environ, PYTHONPATH=path),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, check=False)
                        self.assertEqual(result.returncode, 2)
                        self.assertEqual(result.stdout, b"")
                        lines = result.stderr.decode().splitlines()
                        self.assertEqual(len(lines), 1, lines)
                        self.assertTrue(lines[0].startswith(prefix), lines[0])
                        self.assertRegex(lines[0], message)
                        self.assertFalse(os.path.exists(product))


if __name__ == "__main__":
    unittest.main()
