"""The shard tool's splitter without the vprf Python module: one line that
says what is missing and exit status 2, before anything is written."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SHARDS = os.path.join(HERE, "..", "..", "tools", "vprf_shards.py")


class MissingModuleTest(unittest.TestCase):
    def test_split_names_what_is_missing(self):
        with tempfile.TemporaryDirectory() as d:
            # A vprf package that fails to import as it does without numpy;
            # found first, it also hides any vprf installed on the machine.
            os.makedirs(os.path.join(d, "path", "vprf"))
            with open(os.path.join(d, "path", "vprf", "__init__.py"), "w") as stream:
                stream.write("raise ImportError(\"No module named 'numpy'\")\n")
            source = os.path.join(d, "run")
            os.makedirs(source)
            root = os.path.join(d, "shards")
            result = subprocess.run(
                [sys.executable, SHARDS, "split", source, root, "--shards", "2"],
                env=dict(os.environ, PYTHONPATH=os.path.join(d, "path")),
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                check=False)
            self.assertEqual(result.returncode, 2)
            self.assertEqual(result.stdout, b"")
            lines = result.stderr.decode().splitlines()
            self.assertEqual(len(lines), 1, lines)
            self.assertRegex(lines[0], r"^vprf_shards\.py split: cannot import the vprf Python "
                                       r"module \(No module named 'numpy'\); .*python3-numpy.*"
                                       r"PYTHONPATH")
            self.assertFalse(os.path.exists(root))


if __name__ == "__main__":
    unittest.main()
