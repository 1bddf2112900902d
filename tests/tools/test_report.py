"""tools/vprf_report.py on small runs: what the report's data holds (jobs,
counts, warnings grouped by kind, the maps with their stations), and its
refusals: one line, status 2 and nothing written. The page itself is checked
in a browser on the demo's report by check_report.py. Needs the vprf module
(PYTHONPATH=build/release/python)."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
TOOL = os.path.join(REPO, "tools", "vprf_report.py")
sys.path.insert(0, os.path.join(REPO, "tools"))

import plot_vprf  # noqa: E402

HAVE_VPRF = plot_vprf.importable("vprf")

# Console output of a run: one warning of each of three kinds, the missing
# file twice.
CONSOLE = """           0        1095 VPRF.SFK
 tid/I201703180000.dat NOT EXISTS 
           1  P0VPR-err
  Warning hmF2; adjust profile  2017    3   17   23   15
 dmt/D201703161200.dat NOT EXISTS 
        1       0       0      12
 not converged (|misfit| >= 0.01 TEC units): records 0 of 0, map nodes 3 of 6, soundings 0 of 0
"""
ROOT_LINE = "not converged (|misfit| >= 0.01 TEC units): records 0 of 0, map nodes 3 of 6, soundings 0 of 0"
STATION_TABLE = ("2017,03,16,12,00, 53.68, 51.60, -1.30, 6.955,254.9\n"
                 "2017,03,16,12,00, 52.30, 50.10,  4.60, 6.955,243.3\n")


def run_tool(*arguments):
    return subprocess.run([sys.executable, TOOL, *arguments], capture_output=True, text=True)


def report_data(folder):
    with open(os.path.join(folder, "data.js"), encoding="utf-8") as stream:
        text = stream.read()
    return json.loads(text[text.index("=") + 1:].rstrip().rstrip(";"))


@unittest.skipUnless(HAVE_VPRF, "no vprf Python module (PYTHONPATH=build/release/python)")
class ReportTest(unittest.TestCase):
    def setUp(self):
        import vprf
        self.vprf = vprf
        self.folder = tempfile.TemporaryDirectory()
        self.work = os.path.join(self.folder.name, "run")
        for sub in ("jobs", "ion", "grd"):
            os.makedirs(os.path.join(self.work, sub))
        shutil.copyfile(os.path.join(REPO, "demo", "configs", "maps.ini"), os.path.join(self.work, "VPRF.INI"))
        self.write("jobs/epochs.inp", "tec/T201703161200.dat\n")
        self.write("VPRF.OUT", "        1       0       0      12\n")
        self.write("ion/I201703161200.dat", STATION_TABLE)
        self.stack = os.path.join(self.work, "grd", "G201703161200.dat")
        lon, lat = [-30.0, 10.0, 50.0], [30.0, 72.5]
        layers = {name: [[k + 1.0] * 3, [k + 2.0] * 3] for k, name in enumerate(vprf.STACK_LAYERS)}
        vprf.write_grid(self.stack, lon, lat, layers)
        self.write("console.log", CONSOLE)

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, text):
        with open(os.path.join(self.work, name), "w", encoding="ascii") as stream:
            stream.write(text)

    def test_report_of_a_map_run(self):
        result = run_tool(self.work, "--log", os.path.join(self.work, "console.log"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        out = os.path.join(self.work, "report")
        self.assertEqual(result.stdout, os.path.join(os.path.abspath(out), "index.html") + "\n")
        self.assertEqual(sorted(os.listdir(out)), [".vprf-report", "data.js", "index.html", "report.css",
                                                   "report.js", "uplot-1.6.32"])
        self.assertEqual(sorted(os.listdir(os.path.join(out, "uplot-1.6.32"))),
                         ["LICENSE", "SOURCE", "uPlot.iife.min.js", "uPlot.min.css"])
        data = report_data(out)
        self.assertEqual(data["counts"], {"jobs": 1, "records": 0, "soundings": 0, "nodes": 6, "stacks": 1})
        [run] = data["runs"]
        self.assertEqual(run["config"]["mode"], 22)
        self.assertEqual((run["solver"], run["rootSolver"]), ("root", [ROOT_LINE]))
        self.assertEqual(run["jobs"], [{"line": "tec/T201703161200.dat", "summary": "        1       0       0      12",
                                        "output": "grd/G201703161200.dat"}])
        self.assertEqual([(w["kind"], w["count"]) for w in data["warnings"]],
                         [("missing file", 2), ("foF2 or hmF2 beyond the fit's limits", 1),
                          ("record adjusted: hmF2", 1)])
        [maps] = data["maps"]
        [stack] = maps["stacks"]
        self.assertEqual((stack["epoch"], stack["lon"], stack["lat"]), ("2017-03-16 12:00 UT", [-30, 10, 50],
                                                                        [30, 72.5]))
        self.assertEqual(stack["layers"]["Hs"], [3, 3, 3, 4, 4, 4])
        self.assertEqual(stack["stations"], [[-1.3, 51.6], [4.6, 50.1]])
        self.assertEqual(data["heights"][:3] + data["heights"][-1:], [85, 90, 95, 20000])

        # A second report replaces the first: without the console nothing
        # says which solver ran; a console log given elsewhere is the run's.
        log = os.path.join(self.folder.name, "captured.log")
        os.rename(os.path.join(self.work, "console.log"), log)
        for arguments, solver, kinds in (([], "not known", 0), (["--log", log], "root", 3)):
            with self.subTest(arguments=arguments):
                self.assertEqual(run_tool(self.work, *arguments).returncode, 0)
                [run] = report_data(out)["runs"]
                self.assertEqual((run["solver"], len(run["warnings"])), (solver, kinds))

    def test_fit_diagnostics_beside_a_stack(self):
        if not hasattr(self.vprf, "DIAGNOSTIC_LAYERS"):
            self.skipTest("the vprf module reads no fit diagnostics")
        header = "DSAA\n    3    2\n  -30.000    50.000\n   30.000    72.500\n"
        rows = ["     0.00100     0.50000    -0.00200\n     0.00000     0.00300     0.01000\n",
                "     1     0     1\n     1     1     0\n", "     0     4     0\n     0     0     8\n"]
        self.write("grd/G201703161200.fit.dat", "".join(f"{header}  0  1\n{r}" for r in rows))
        self.assertEqual(run_tool(self.work).returncode, 0)
        data = report_data(os.path.join(self.work, "report"))
        layers = data["maps"][0]["stacks"][0]["layers"]
        self.assertEqual((layers["misfit"], layers["converged"]),
                         ([0.001, 0.5, -0.002, 0.0, 0.003, 0.01], [1, 0, 1, 1, 1, 0]))
        self.assertEqual(data["runs"][0]["nodesConverged"], [4, 6])

    def test_refusals(self):
        empty = os.path.join(self.folder.name, "empty")
        os.makedirs(empty)
        foreign = os.path.join(self.folder.name, "foreign")
        os.makedirs(foreign)
        with open(os.path.join(foreign, "notes.txt"), "w") as stream:
            stream.write("mine\n")
        cases = [
            ("a folder that is no run", [empty], empty,
             f"{empty}: no run here (no run report VPRF.OUT in it or in the folders below it)"),
            ("an unreadable stack", [self.work], self.work,
             f"{self.stack}:3: Bad real number in item 1 of list input"),
            ("an out folder that is no report", [self.work, "--out", foreign], self.work,
             f"{foreign}: exists and is no report of vprf_report.py; not written over"),
        ]
        with open(self.stack, "w") as stream:
            stream.write("DSAA\n 3 2\n west east\n")
        for what, arguments, parent, message in cases:
            with self.subTest(what):
                if what == "an out folder that is no report":
                    self.vprf.write_grid(self.stack, [0.0, 1.0], [0.0, 1.0],
                                         {name: [[1.0, 1.0], [1.0, 1.0]] for name in self.vprf.STACK_LAYERS})
                before = sorted(os.listdir(parent))
                result = run_tool(*arguments)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr, f"vprf_report.py: {message}\n")
                self.assertEqual(sorted(os.listdir(parent)), before)
                self.assertEqual(os.listdir(foreign), ["notes.txt"])


class FailedWriteTest(unittest.TestCase):
    def test_a_failed_write_leaves_the_earlier_report(self):
        """The report fails after the page files are copied (a value JSON
        cannot hold): the temporary folder goes, an earlier report stays."""
        import vprf_report
        with tempfile.TemporaryDirectory() as parent:
            out = os.path.join(parent, "report")
            vprf_report.write_report({"title": "first"}, out)
            before = sorted(os.listdir(parent)), report_data(out)
            with self.assertRaises(ValueError):
                vprf_report.write_report({"title": float("nan")}, out)
            self.assertEqual((sorted(os.listdir(parent)), report_data(out)), before)


if __name__ == "__main__":
    unittest.main()
