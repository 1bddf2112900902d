#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: the demo's model data and job
inputs behind the control bytes each target takes in front, and the layouts
and value forms the unit tests use. The corpora are kept in the repository
(tests/fuzz/seeds/<target>); run this again after a change of the demo data
or of a target's control bytes.
Usage: make_seeds.py [<source dir> [<seed dir>]]"""
import gzip
import pathlib
import shutil
import struct
import sys
import tempfile

source = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2]
seeds = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else source / "tests" / "fuzz" / "seeds"
demo = source / "demo"
# A seed longer than this is cut at a line end: the fuzzers grow what they
# need from small seeds, and the repository keeps a few KB per target.
LIMIT = 1500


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
    shutil.rmtree(seeds, ignore_errors=True)
    for index, text in enumerate(FORMATS):
        write("fuzz_format", f"layout{index:02d}", text.encode())
    # Item lists of the input's own: 0 integer, 1 real, 2 text (length, bytes).
    record = b"".join([b"\0" + struct.pack("<i", v) for v in (2017, 3, 15, 12, 0)]
                      + [b"\1" + struct.pack("<d", v) for v in (51.6, -1.3, float("inf"), -0.0, 1e300)])
    write("fuzz_format", "items_record", FORMATS[2].encode() + b"\0" + record)
    write("fuzz_format", "items_mixed", b"(1x,A,5I5,F8.2,A3)\0" + b"\2\x1e Warning foF2; adjust profile "
          + b"\0" + struct.pack("<i", -2147483648) + b"\1" + struct.pack("<d", float("nan")) + b"\2\0")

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
    grid = head(demo / "tec" / "T201703150000.dat")
    small = b"DSAA\n 4 3\n-30 50\n30 72.5\n1 12\n1 2 3 4\n5 6 7 8\n9 10 11 12\n"
    write("fuzz_batch_input", "stack", bytes([3]) + small * 6)
    write("fuzz_batch_input", "stack_wrapped", bytes([3]) + (
        b"DSAA\n 30 2\n0 10\n0 10\n0 1\n" + (b" 1.5" * 25 + b"\n" + b" 2.5" * 5 + b"\n") * 2) * 6)

    # Grid files of the library: a TEC map, a stack, a stack cut short.
    write("fuzz_grid_file", "tec_map", grid)
    write("fuzz_grid_file", "stack", small * 6)
    write("fuzz_grid_file", "stack_short", small * 2 + b"\n")

    # Coarse 4 x 5, fine 6 x 5 over the demo box, minFitPoints 5, the
    # default weights; with and without a TEC map.
    control = bytes([4, 5, 6, 5, 100, 100, 100, 100, 0, 100, 100])
    stations = head(demo / "tid" / "I201703161200.dat")
    write("fuzz_batch_profiler", "table", control + stations)
    write("fuzz_batch_profiler", "table_tec", control + stations + b"\n%%\n" + small)
    write("fuzz_batch_profiler", "few_stations", bytes([2, 2, 3, 3, 100, 100, 100, 100, 90, 100, 100])
          + b"2017 3 16 12 0 0 0 50 10 5 300 0 0 0 20\n" + b"\n%%\n" + grid)

    for name in ["series", "maps", "soundings", "tables", "direct"]:
        write("fuzz_config", name, head(demo / "configs" / f"{name}.ini"))
    config = (demo / "configs" / "series.ini").read_text().splitlines(keepends=True)
    write("fuzz_config", "group5", ("1e-16 2.2 2.5 0.05 0.01 1.5 1.0 0 0 50 19 108 21\n"
                                    + "".join(config[1:]) + "400 20400 800 1001\n").encode())
    write("fuzz_config", "slash_nulls", ("1e-16,,2.5 3*0.05 /\n-30 50\n17 18 81 86 note\n"
                                         + "".join(config[3:])).encode())

    # Series: control byte (bit 0 input kind, bits 1-2 units digit + 1,
    # bit 3 alone the printed profile), then the search length.
    series = head(demo / "tid" / "I201703161200.dat")
    write("fuzz_record_series", "kind0_lines", bytes([2, 1]) + series)
    write("fuzz_record_series", "kind0_table", bytes([4, 1]) + series)
    write("fuzz_record_series", "kind1_listing", bytes([5, 0]) + series.replace(b" 12  0 ", b" 12.9 30 "))
    write("fuzz_record_series", "kind0_maps", bytes([6, 0]) + series)
    write("fuzz_record_series", "printed_profile", bytes([8 | 2, 0])
          + b"2017 3 15 12 0 50.0 14.6 7.0 280.0 0 15.0 0\n")
    write("fuzz_record_series", "odd_records", bytes([2, 4])
          + b"2017 3 15 12 0\n 50.0 14.6 7.0 280.0 0 15.0 0\n"
          + b"2017 3 15 13 0 50.0 14.6 seven 280.0 0 15.0 0\n"
          + b"2017 13 15 13 0 50.0 14.6 7.0 280.0 0 15.0 0\n"
          + b"2017 3 15 14 0 50.0 400.6 0.5 1200.0 0 0.3 0 note\n"
          + b"2*2017,3*,50 -1e300 inf nan 1e308 0 -5\r\n")

    # Soundings: switches (bit 0 layout A, bit 1 stations, bit 2 alone the
    # listing, bit 3 an empty table), fine counts (x + 7 y), box.
    soundings = head(demo / "dmt" / "D201703161200.dat")
    write("fuzz_soundings", "layoutA_maps", bytes([1, 4 + 7 * 3, 0]) + soundings)
    write("fuzz_soundings", "layoutA_stations", bytes([3, 4 + 7 * 3, 0]) + soundings)
    write("fuzz_soundings", "layoutB_maps", bytes([0, 5 + 7 * 5, 1])
          + b"2017 3 16 12 0 30 33 1 2 3 -20 5 6 7 500 9 10 11 9.4e4 13 14 15\n"
          + b"2017 3 16 12 0 59 50 0 0 0 60 0 0 0 900 0 0 0 1e3 0 0 0\n")
    write("fuzz_soundings", "listing", bytes([5, 3 + 7 * 3, 2])
          + b"2017 3 16 12 0 0 0 50 10 600 1 5e4 0 0\n")
    write("fuzz_soundings", "bad_counts", bytes([1, 1 + 7 * 6, 3])
          + b"2017 3 16 12 0 0 0 50 10 600 1 5e4 0 0\n")


    # Real-data readers: the demo written as IONEX and GIRO files
    # (tools/write_real_formats.py) and a few forms of the rules.
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as formats:
        subprocess.run([sys.executable, str(source / "tools" / "write_real_formats.py"), str(demo), formats],
                       check=True)
        formats = pathlib.Path(formats)
        ionex = head(formats / "ionex" / "DEMO0002.17I")
        write("fuzz_ionex", "demo_start", ionex)
        write("fuzz_ionex", "demo_start_crlf", ionex.replace(b"\n", b"\r\n"))
        write("fuzz_giro", "demo", head(formats / "giro" / "DM001.txt"))
    label = lambda data, name: data.ljust(60).encode() + name.encode() + b"\n"
    small = (label("     1.0            IONOSPHERE MAPS     GPS", "IONEX VERSION / TYPE")
             + label("     2", "# OF MAPS IN FILE")
             + label("    10.0-10.0 -10.0", "LAT1 / LAT2 / DLAT")
             + label("  -180.0 180.0  90.0", "LON1 / LON2 / DLON")
             + label("    -1", "EXPONENT")
             + label("", "START OF AUX DATA") + label(" x", "PRN / BIAS / RMS") + label("", "END OF AUX DATA")
             + label("", "END OF HEADER"))
    for number, hour in ((1, 0), (2, 2)):
        small += label(f"{number:6d}", "START OF TEC MAP")
        small += label(f"  2017     3    15{hour:6d}     0     0", "EPOCH OF CURRENT MAP")
        for row, lat in enumerate((10.0, 0.0, -10.0)):
            if number == 2 and row == 2:
                small += label("    -2", "EXPONENT")
            small += label(f"  {lat:6.1f}-180.0 180.0  90.0 450.0", "LAT/LON1/LON2/DLON/H")
            small += b"  100  110 9999  130  100\n"
        small += label(f"{number:6d}", "END OF TEC MAP")
    small += label("     1", "START OF RMS MAP") + label("     1", "END OF RMS MAP") + label("", "END OF FILE")
    write("fuzz_ionex", "global_small", small)
    # Integers written as integral reals, as some producers write them.
    write("fuzz_ionex", "integral_reals", small.replace(b"     2  ", b"   2.0  ").replace(b"     0     0  ", b"   0.0  0.00  "))
    # The compressed forms the data centres distribute (gzip without a time
    # stamp, so that the seed does not change from run to run).
    write("fuzz_ionex", "global_small_gz", gzip.compress(small, mtime=0))
    write("fuzz_ionex", "global_small_Z", subprocess.run(["compress", "-c"], input=small, stdout=subprocess.PIPE,
                                                          check=True).stdout)
    write("fuzz_giro", "columns", b"# Location: GEO 12.5S 75.3W, URSI-Code JI91J JICAMARCA\n"
          b"#Time                       hmF2 QD   foF2 QD CS\n"
          b"2017-03-15T00:00:00.250Z    ---       8.125 //  90\n"
          b"2017-03-15T00:15:00Z      301.5 //    ---     999\r\n"
          b"2017-03-15T00:15:00Z      301.5 //    ---     -1\n"
          b"2017-03-15T00:30:00.000Z  302.5 /E    8.250 A/ ---\n")
    write("fuzz_giro", "error", b"# Location: GEO 51.6N 358.7E, URSI-Code RL052 CHILTON\n# STATUS: ERROR\n"
          b"ERROR: no data\n")
    today = (b"# Location: GEO ( 50.0 N    14.6 E ), URSI-Code PQ052, PRUHONICE\n"
             b"# Time                     CS   foF2 QD   hmF2 QD\n"
             b"2017-03-15T00:00:00.000Z  90  3.325 //  268.0 __\n"
             b"2017-03-15T00:07:30.000Z  ---   ---  /    270.5 _\n")
    write("fuzz_giro", "today", today)
    write("fuzz_giro", "today_gz", gzip.compress(today, mtime=0))
    write("fuzz_giro", "no_data", b"# STATUS: ERROR (No measurement data found)\n")
    # Observed points: a table with every kind of value, and the demo's
    # SYNTHETIC occultation profiles (a short one whole, cut, altered).
    write("fuzz_point_table", "kinds", b"# points\r\nsite,density,height,longitude,latitude,time\r\n"
          b"A,1.5e5,250,-1.5,52,2017-03-16T12:00:15Z\r\nA,nan,350,-1.5,52,2017-03-16T12:00:15Z\r\n"
          b"B,3e4,,10,45,2017-03-16T12:10:00.250\r\nB,-3,400,370,45,2017-03-16T12:20:00\r\n")
    write("fuzz_point_table", "kinds_gz", gzip.compress(b"time,latitude,longitude,height,density\n"
                                                        b"2017-03-16T12:00:00,50,10,300,1e5\n", mtime=0))
    sys.path.insert(0, str(source / "tools"))
    import make_synthetic_occultations as occultations
    occultations.LEVELS = 12
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "p.nc"
        time, lat, lon, dlat, dlon = occultations.OCCULTATIONS[0]
        occultations.write_ionprf(path, time, occultations.profile(time, lat, lon, dlat, dlon, 0), "SYNTHETIC")
        profile = path.read_bytes()
    write("fuzz_ionprf", "synthetic", profile)
    write("fuzz_ionprf", "synthetic_cut", profile[: len(profile) * 2 // 3])
    write("fuzz_ionprf", "synthetic_renamed", profile.replace(b"ELEC_dens", b"ELEC_xxxx"))
    write("fuzz_ionprf", "synthetic_long", profile.replace(struct.pack(">i", 12), struct.pack(">i", 4000), 1))
    # The public daily index file: two days, the second with values not yet known.
    write("fuzz_index_file", "two_days",
          b"#YYY MM DD  days  days_m  Bsr dB    Kp1    Kp2    Kp3    Kp4    Kp5    Kp6    Kp7    Kp8\n"
          b"2020 01 05 32146 32146.5 2543 18  0.333  0.667  1.000  0.333  0.000  0.333  0.667  1.000"
          b"    2    3    4    2    0    2    3    4     3   0    71.6    69.3 2\n"
          b"2020 01 06 32147 32147.5 2543 19  1.333  1.667  2.000  1.000  0.667  0.333  0.333 -1.000"
          b"    5    6    7    4    3    2    2   -1    -1   0    -1.0    -1.0 0\n")
    # The demo's synthetic orbits: the start (cut, so short of its epochs)
    # and the first two epochs as a whole file, with a bad position and a
    # velocity record.
    orbits = (demo / "sp3" / "synthetic.sp3").read_bytes()
    write("fuzz_sp3", "demo_start", head(demo / "sp3" / "synthetic.sp3"))
    lines = orbits.split(b"\n")
    whole = lines[0].replace(b"     57 ORBIT", b"      2 ORBIT") + b"\n"
    whole += b"\n".join(lines[1:9 + 2 * 9]) + b"\n"
    whole = whole.replace(b"PG03 ", b"PG03      0.000000      0.000000      0.000000 999999.999999\nVG03 ", 1)
    write("fuzz_sp3", "two_epochs", whole + b"EOF\n")


main()
