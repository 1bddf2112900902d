"""Readers and the grid splitter of tools/plot_vprf.py (the pictures
themselves are checked by check_plots.sh). The splitter cuts grid files
where the program's reader, in the vprf Python module, ends each grid: its
tests need the module (PYTHONPATH=build/release/python)."""

import math
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

import plot_vprf  # noqa: E402

HAVE_VPRF = plot_vprf.importable("vprf")

# Two 3 x 2 grids.  Row 1 of the first grid continues on a second line, row 2
# carries a stray value after its third one (ignored: the rest of the line
# holding a row's last value is skipped), header lines use commas.
STACK = """DSAA
    3    2
    -30.000    50.000
     30.000,    72.500
   0.10000E+01  0.60000E+01
    1.00    2.00
    3.00
    4.00    5.00    6.00   99.00
DSAA
    3    2
    -30.000    50.000
     30.000    72.500
  -0.25000E+01  0.12346-119
   -1.50    2.00 -2.50
    0.00    0.00    0.00
"""


def write(directory, name, text):
    path = os.path.join(directory, name)
    with open(path, "w") as stream:
        stream.write(text)
    return path


class ParseRealTest(unittest.TestCase):
    def test_fields_as_written(self):
        cases = [
            (" 1.29285E+02", 129.285),
            ("  0.87405E+01", 8.7405),
            ("-1.00000E-04", -1e-4),
            ("  0.12346-119", 0.12346e-119),  # three-digit exponent, no E
            (" -0.15000-119", -0.15e-119),
            ("  1.5000+100", 1.5e100),
            ("10.57", 10.57),
            ("  Infinity", math.inf),
            (" -Infinity", -math.inf),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(plot_vprf.parse_real(text), expected)

    def test_unreadable_fields_are_nan(self):
        for text in ("********", "NaN", "", "E+03"):
            with self.subTest(text=text):
                self.assertTrue(math.isnan(plot_vprf.parse_real(text)))


@unittest.skipUnless(HAVE_VPRF, "no vprf Python module (PYTHONPATH=build/release/python)")
class GridStackTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.path = write(self.directory.name, "G.dat", STACK)

    def tearDown(self):
        self.directory.cleanup()

    def test_grids_end_after_their_last_row(self):
        """A row continued on a second line and a stray value after a row's
        last one stay with their grid."""
        pieces = plot_vprf.grid_pieces(self.path)
        self.assertEqual([len(piece) for piece in pieces], [8, 7])
        self.assertEqual(pieces[0][-1], b"    4.00    5.00    6.00   99.00\n")

    def test_split_writes_each_grid_unchanged(self):
        prefix = os.path.join(self.directory.name, "part")
        written = plot_vprf.split_stack(self.path, prefix)
        self.assertEqual([os.path.basename(p) for p in written],
                         ["part_1.grd", "part_2.grd"])
        pieces = []
        for path in written:
            with open(path) as stream:
                pieces.append(stream.read())
            self.assertEqual(len(plot_vprf.grid_pieces(path)), 1)
        self.assertEqual("".join(pieces), STACK)

    def test_six_grids_are_named_by_layer(self):
        six = write(self.directory.name, "six.dat", STACK * 3)
        written = plot_vprf.split_stack(six, os.path.join(
            self.directory.name, "G"))
        self.assertEqual([os.path.basename(p) for p in written],
                         ["G_foF2.grd", "G_hmF2.grd", "G_Hs.grd",
                          "G_tH.grd", "G_Hp.grd", "G_TEC.grd"])

    def test_faults_are_the_readers(self):
        cases = [
            ("cut in a row", STACK.splitlines(True)[:7], "bad.dat:7: the file ends within a grid"),
            ("a value of asterisks", STACK.replace("    2.00 -2.50", " ******* -2.50"),
             "list input"),
            ("bad counts", ["DSAA\n", " x 2\n", "0 1\n", "0 1\n", "0 1\n"],
             "Bad integer"),
            ("one node", ["DSAA\n", " 1 2\n", "0 1\n", "0 1\n", "0 1\n", "1\n", "2\n"],
             "node counts outside 2..101"),
            ("empty", [], "no grid"),
        ]
        for name, lines, message in cases:
            with self.subTest(name):
                path = write(self.directory.name, "bad.dat", "".join(lines))
                with self.assertRaisesRegex(plot_vprf.InputError, message):
                    plot_vprf.grid_pieces(path)


class StecTableTest(unittest.TestCase):
    HEADER = b"time,receiver,satellite,elevation,slant_tec,vertical_tec,reason\n"

    def test_complete_rows_and_tables_of_another_kind(self):
        """Only complete lines of sight are kept; a file that is no vprf-stec
        table (other columns, a short row, a value that is no number, bytes
        that are no text) is refused as such, never with a Python error."""
        cases = [
            (self.HEADER + b"t,R1,G01,35.5,20.25,15.5,complete\nt,R1,G02,,,,below the horizon\n",
             [(35.5, 20.25, 15.5)]),
            (b"a,b\n1,2\n", None),
            (self.HEADER + b"t,R1,G01,35.5\n", None),
            (self.HEADER + b"t,R1,G01,35.5,abc,15.5,complete\n", None),
            (b"\xff\xfe\x00binary", None),
        ]
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "stec.csv")
            for data, rows in cases:
                with self.subTest(data=data):
                    with open(path, "wb") as stream:
                        stream.write(data)
                    if rows is None:
                        with self.assertRaisesRegex(plot_vprf.InputError, "not a vprf-stec table"):
                            plot_vprf.read_stec_rows(path)
                    else:
                        self.assertEqual(plot_vprf.read_stec_rows(path), rows)


class StationsTest(unittest.TestCase):
    """The stations of every file vprf reads or writes them in, each place
    once; a file of another kind is named with the reason."""

    def test_positions_of_each_layout(self):
        cases = [
            ("record lines", "2017,03,16,12,00, 47.29, 51.60, -1.30, 6.955,254.9\n"
                             "2017,03,16,13,00, 47.29, 51.60, -1.30, 7.000,250.0\n"
                             "2017,03,16,12,00, 45.70, 50.10,  4.60, 6.955,243.3\n",
             [(-1.3, 51.6), (4.6, 50.1)]),
            ("station series", "2017  3 16 12  0   51.60   -1.30  6.955  254.9   1  19.506 0\n"
                               "2017  3 16 12  0   50.10    4.60  6.955  243.3   2  18.873 0\n",
             [(-1.3, 51.6), (4.6, 50.1)]),
            ("station table", "2017 3 16 12 0  45.0 50.0  5.0  7.0 280.0 0 0 0 15.0\n",
             [(5.0, 50.0)]),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for name, text, expected in cases:
                with self.subTest(name):
                    path = write(folder, "I.dat", text)
                    self.assertEqual(plot_vprf.read_stations(path), expected)
            path = write(folder, "G.dat", STACK)
            with self.assertRaisesRegex(plot_vprf.InputError, "G.dat: no station positions: not a station series"):
                plot_vprf.read_stations(path)


class OutputFileTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.directory.cleanup()

    def test_printed_profiles_follow_their_record(self):
        record = ("2017,03,15,00,00, 53.68, 51.60, -1.30, 2.829,316.7, 63.3,"
                  "  696.7,  555.0,  2.0\n")
        text = (record + "    1, 9.00000E+01, 1.29285E+02\n"
                "    2, 9.50000E+01, 1.00000E-71\n" + record
                + "    1, 9.00000E+01, 5.11543E+00\n")
        path = write(self.directory.name, "I.dat", text)
        first, second = plot_vprf.read_printed_profiles(path)
        self.assertEqual(first.heights, [90.0, 95.0])
        self.assertEqual(first.densities, [129.285, 1e-71])
        self.assertEqual(second.densities, [5.11543])
        self.assertEqual((first.value(2), first.value(3), first.value(4)),
                         (51.6, -1.3, 2.829))
        self.assertEqual(first.label(),
                         "record 1: 2017-03-15 00:00 UT, 51.6°N -1.3°E")

    def test_series_without_profiles_is_refused(self):
        path = write(self.directory.name, "I.dat",
                     "2017,03,15,00,00, 53.68, 51.60, -1.30\n")
        with self.assertRaisesRegex(plot_vprf.InputError, "no printed"):
            plot_vprf.read_printed_profiles(path)

    def test_sounding_listing_of_each_record(self):
        path = os.path.join(HERE, "fixtures", "soundings_listing.dat")
        first, last = plot_vprf.read_soundings(path)
        self.assertEqual(first.layout, "A")
        self.assertEqual((first.lat, first.lon, first.height),
                         (33.0, -20.0, 500.0))
        self.assertEqual((first.observed, first.model), (94429.0, 43409.0))
        self.assertEqual(first.parameters[0], 10.601)
        # 344 heights; the closing line (first height negated) is dropped.
        self.assertEqual(len(first.heights), 344)
        self.assertEqual((first.heights[0], first.heights[-1]),
                         (85.0, 20000.0))
        self.assertEqual(len(last.heights), 344)
        self.assertEqual(last.height, 20000.0)

    def test_sounding_layouts_by_field_count(self):
        a = "2017,03,16,12,00,15,  0" + ", 1.0" * 16 + "\n"
        b = "2017,03,16,12,00,30" + ", 2.0" * 25 + "\n"
        path = write(self.directory.name, "D.dat", a + b)
        soundings = plot_vprf.read_soundings(path)
        self.assertEqual([s.layout for s in soundings], ["A", "B"])
        self.assertEqual(soundings[1].height, 2.0)
        odd = write(self.directory.name, "odd.dat", "2017,03,16, 1.0\n")
        with self.assertRaisesRegex(plot_vprf.InputError, "4 fields"):
            plot_vprf.read_soundings(odd)


if __name__ == "__main__":
    unittest.main()
