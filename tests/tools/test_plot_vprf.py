"""The grid splitter of tools/plot_vprf.py (the pictures themselves are
checked by check_plots.sh; the readers, vprf.outputs, by
tests/python/test_outputs.py). The splitter cuts grid files where the
program's reader, in the vprf Python module, ends each grid: its tests need
the module (PYTHONPATH=build/release/python)."""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

import plot_vprf  # noqa: E402

HAVE_VPRF = plot_vprf.importable("vprf")

# Two 3 x 2 grids (tests/tools/fixtures/two_grids.dat). Row 1 of the first
# grid continues on a second line, row 2 carries a stray value after its
# third one (ignored: the rest of the line holding a row's last value is
# skipped), header lines use commas.
with open(os.path.join(HERE, "fixtures", "two_grids.dat")) as _stream:
    STACK = _stream.read()


def write(directory, name, text):
    path = os.path.join(directory, name)
    with open(path, "w") as stream:
        stream.write(text)
    return path


@unittest.skipUnless(HAVE_VPRF, "no vprf Python module (PYTHONPATH=build/release/python)")
class SplitTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.path = write(self.directory.name, "G.dat", STACK)

    def tearDown(self):
        self.directory.cleanup()

    def test_split_writes_each_grid_unchanged(self):
        prefix = os.path.join(self.directory.name, "part")
        written = plot_vprf.split_stack(self.path, prefix)
        self.assertEqual([os.path.basename(p) for p in written],
                         ["part_1.grd", "part_2.grd"])
        pieces = []
        for path in written:
            with open(path) as stream:
                pieces.append(stream.read())
            self.assertEqual(len(plot_vprf.outputs().grid_pieces(path)), 1)
        self.assertEqual("".join(pieces), STACK)

    def test_six_grids_are_named_by_layer(self):
        six = write(self.directory.name, "six.dat", STACK * 3)
        written = plot_vprf.split_stack(six, os.path.join(
            self.directory.name, "G"))
        self.assertEqual([os.path.basename(p) for p in written],
                         ["G_foF2.grd", "G_hmF2.grd", "G_Hs.grd",
                          "G_tH.grd", "G_Hp.grd", "G_TEC.grd"])


if __name__ == "__main__":
    unittest.main()
