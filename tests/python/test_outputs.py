"""Readers of the program's outputs (vprf.outputs) that the plotting tool
and the run report use: reals as the program writes them, grid files cut
into their grids, stations, printed profiles, sounding lines with their
listings and vprf-stec tables."""

import math
import os
import tempfile
import unittest
from pathlib import Path

import vprf
from vprf import outputs

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "fixtures")

# Two 3 x 2 grids, described with the splitter's tests
# (tests/tools/test_plot_vprf.py).
STACK_FILE = Path(FIXTURES, "two_grids.dat")
STACK = STACK_FILE.read_text()


def write(directory, name, text):
    """A new file `name` in `directory` holding `text`; its path."""
    path = Path(directory, name)
    path.write_text(text)
    return str(path)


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
                self.assertEqual(outputs.parse_real(text), expected)

    def test_unreadable_fields_are_nan(self):
        for text in ("********", "NaN", "", "E+03"):
            with self.subTest(text=text):
                self.assertTrue(math.isnan(outputs.parse_real(text)))


class GridPiecesTest(unittest.TestCase):
    path = str(STACK_FILE)

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.directory.cleanup()

    def test_grids_end_after_their_last_row(self):
        """A row continued on a second line and a stray value after a row's
        last one stay with their grid."""
        pieces = outputs.grid_pieces(self.path)
        self.assertEqual([len(piece) for piece in pieces], [8, 7])
        self.assertEqual(pieces[0][-1], b"    4.00    5.00    6.00   99.00\n")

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
                with self.assertRaisesRegex(vprf.InputError, message):
                    outputs.grid_pieces(path)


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
                        with self.assertRaisesRegex(vprf.InputError, "not a vprf-stec table"):
                            outputs.read_stec_rows(path)
                    else:
                        self.assertEqual(outputs.read_stec_rows(path), rows)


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
                    self.assertEqual(outputs.read_stations(path), expected)
            path = write(folder, "G.dat", STACK)
            with self.assertRaisesRegex(vprf.InputError, "G.dat: no station positions: not a station series"):
                outputs.read_stations(path)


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
        first, second = outputs.read_printed_profiles(path)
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
        with self.assertRaisesRegex(vprf.InputError, "no printed"):
            outputs.read_printed_profiles(path)

    def test_sounding_listing_of_each_record(self):
        path = os.path.join(FIXTURES, "soundings_listing.dat")
        first, last = outputs.read_sounding_records(path)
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
        soundings = outputs.read_sounding_records(path)
        self.assertEqual([s.layout for s in soundings], ["A", "B"])
        self.assertEqual(soundings[1].height, 2.0)
        odd = write(self.directory.name, "odd.dat", "2017,03,16, 1.0\n")
        with self.assertRaisesRegex(vprf.InputError, "4 fields"):
            outputs.read_sounding_records(odd)
