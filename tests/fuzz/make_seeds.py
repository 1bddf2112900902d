#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: the demo's model data and job
inputs behind the control bytes each target takes in front, and the layouts
and value forms the unit tests use.
Usage: make_seeds.py <source dir> <seed dir>"""
import pathlib
import struct
import sys

source = pathlib.Path(sys.argv[1])
seeds = pathlib.Path(sys.argv[2])
demo = source / "demo"
# A seed longer than this is cut at a line end (the fuzzers' -max_len is 16 KiB).
LIMIT = 12000


def head(path):
    data = path.read_bytes()
    if len(data) <= LIMIT:
        return data
    return data[: data.rindex(b"\n", 0, LIMIT) + 1]


def write(target, name, data):
    folder = seeds / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


FORMATS = [
    "(i4,5(1H,,I2.2),1H,,I3,16(1H,,E13.5))",
    "(i4,5(1H,,I2.2),12(1H,,F6.3),13(1H,,E13.5))",
    "(i4,4(1h,,i2.2),3(1h,,f6.2),1h,,f6.3,2(1h,,f5.1),    2(1h,,f7.1),3(1h,,f5.1),"
    "1h,,e12.5,1h,,f7.4,17(1h,,e12.5))",
    "(i4,4(1h,,i2.2),3(1h,,f6.2),1h,,f6.3,2(1h,,f5.1),1h,,f7.1,      5(1h,,e12.5),1h,,f5.2)",
    "(1x,25F8.2)", "(1x,A)", "(A)", "(1x,5I5)", "(1x,15F10.3)", "(1x,15E13.5)",
    "(I5,2(1H,,1P E12.5))", "(13(1P E12.4))", "(1X,  5I8  )", "(1x,A,5I5)",
    "(F6.2,1P,E10.2)", "(I5.3,:,2X,A5/)", "(2(I3,:),-2PE12.4,3/)", "(3X,2(1X,A),F0.0)",
    "(I5,2(F8.3,2(E10.3)))", "(1X,2(I2:))", "  (I2) and (text after the format",
    "(5HA,b,c,I2)", "(99(1X))", "(3/)", "(F1000.999)",
]

LIST_LINES = [
    b"2017  3 15  0  0   51.60   -1.30  2.829  316.7   1   1.964 0\n",
    b"1e-16 2.2 2.5 0.05 0.01 1.5 1.0 -1 0 50 19 22 0   note\n-30 50 30 72.5\n17 18 41 43\n",
    b"1,,3*2.5,2*,/ tail\n4;5\t6\n",
    b"1.5+3 2D-2 -.5q1 inf -Infinity NaN +7\n",
    b"3*\n0*1 x 99999999999 1e999999999999 1e-999999999\r\nlast",
]


def list_seed(count, kinds, flags, content):
    return bytes([count, (kinds >> 16) & 255, (kinds >> 8) & 255, kinds & 255, flags]) + content


def main():
    for index, text in enumerate(FORMATS):
        write("fuzz_format", f"layout{index:02d}", text.encode())

    for index, (value, w, d, k, m) in enumerate(
        [(0.5, 5, 0, 0, 0), (-0.001, 5, 2, 0, 0), (9.995, 6, 2, 0, 0), (1e300, 13, 5, 1, 3),
         (5e-324, 12, 4, -2, 0), (123.456, 10, 3, 2, 0), (float("nan"), 3, 1, 0, 0)]):
        bits = struct.pack(">d", value)
        write("fuzz_field_edit", f"field{index}",
              bits + struct.pack(">HHbB", w, d, k, m + 1))

    kinds_integers_first = 0b11111
    for index, content in enumerate(LIST_LINES):
        write("fuzz_list_input", f"lines{index}", list_seed(12, kinds_integers_first, 3, content))
    write("fuzz_list_input", "config", list_seed(13, 0b1111 << 9, 7, head(demo / "configs" / "maps.ini")))
    write("fuzz_list_input", "series", list_seed(12, kinds_integers_first, 3,
                                                  head(demo / "tid" / "I201703150000.dat")))

    loaders = {"VPRF.SFK": 0, "VPRF.CF4": 1, "VPRF.CF5": 1, "VPRF.CF3": 2, "VPRF.LAT": 4,
               "VPRF.CF6": 6}
    for name, loader in loaders.items():
        write("fuzz_model_data", name, bytes([loader]) + head(demo / name))
    write("fuzz_model_data", "VPRF.LAT.dip", bytes([5]) + head(demo / "VPRF.LAT"))

    table = head(demo / "tid" / "I201703161200.dat")
    for reader in range(3):
        write("fuzz_batch_input", f"table{reader}", bytes([reader]) + table)
    grid = (demo / "tec" / "T201703150000.dat").read_bytes()
    write("fuzz_batch_input", "stack", bytes([3]) + grid * 3)

    # Coarse 4 x 5, fine 6 x 5 over the demo box, minFitPoints 5, the
    # default weights; with and without a TEC map.
    control = bytes([4, 5, 6, 5, 100, 100, 100, 100, 0, 100, 100])
    stations = head(demo / "tid" / "I201703161200.dat")
    write("fuzz_batch_profiler", "table", control + stations)
    write("fuzz_batch_profiler", "table_tec", control + stations + b"\n%%\n" + grid)
    write("fuzz_batch_profiler", "few_stations", bytes([2, 2, 3, 3, 100, 100, 100, 100, 90, 100, 100])
          + b"2017 3 16 12 0 0 0 50 10 5 300 0 0 0 20\n" + b"\n%%\n" + grid)


main()
