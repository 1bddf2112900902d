"""The demo's run report (vprf-report) in a real browser: headless Chromium
through chromium-driver and selenium, started here on the report the demo
wrote. The page must load within 3 s with no console error and no request
outside its folder; the slider moves the maps to the next stack; a click on
a node shows the profile the vprf module computes there; Play steps through
the epochs; a sounding output shows the module's statistics of it; the
screenshot is no blank page.

Usage: check_report.py <demo run directory>   (PYTHONPATH=build/<preset>/python)
Skips (status 0) when chromium, chromedriver or selenium is missing
(Debian: apt-get install chromium chromium-driver python3-selenium).
"""

import json
import os
import shutil
import sys
import tempfile
import unittest

import numpy as np

DEMO = None  # set from the command line

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
    HAVE_BROWSER = bool(shutil.which("chromedriver") and shutil.which("chromium"))
except ImportError:
    HAVE_BROWSER = False

READY_SECONDS = 3.0
# Relative difference allowed between the page's profile and the module's:
# the browser's exp may differ from the C library's by an ulp.
PROFILE_TOLERANCE = 1e-9


@unittest.skipUnless(HAVE_BROWSER, "no chromium, chromedriver or selenium "
                     "(apt-get install chromium chromium-driver python3-selenium)")
class ReportPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        import vprf
        cls.vprf = vprf
        cls.report = os.path.realpath(os.path.join(DEMO, "report"))
        cls.index = os.path.join(cls.report, "index.html")
        cls.stacks = sorted(os.path.join(DEMO, "out", "maps", name)
                            for name in os.listdir(os.path.join(DEMO, "out", "maps")) if name.startswith("G"))
        cls.profile_dir = tempfile.mkdtemp(prefix="vprf-report-chromium-")
        options = Options()
        for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                         "--disable-component-update", "--disable-sync", "--no-first-run",
                         "--window-size=1400,1000", f"--user-data-dir={cls.profile_dir}"):
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        cls.driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
        cls.driver.get("file://" + cls.index)
        WebDriverWait(cls.driver, 30).until(
            lambda d: d.execute_script("return document.documentElement.dataset.ready"))
        cls.ready_ms = float(cls.driver.execute_script("return document.documentElement.dataset.ready"))
        print(f"check_report: the page was ready {cls.ready_ms:.0f} ms after its navigation started")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.profile_dir, ignore_errors=True)

    def script(self, text, *arguments):
        return self.driver.execute_script(text, *arguments)

    def test_loads_quickly_without_errors_or_requests_outside_its_folder(self):
        # From the start of the navigation to the page's ready mark; the
        # driver's own round trips come on top of it.
        self.assertLess(self.ready_ms, READY_SECONDS * 1000)
        errors = [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        # Every request the page made (the browser's own start page makes
        # others before it).
        page = "file://" + self.index
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent" and message["params"]["documentURL"] == page:
                urls.append(message["params"]["request"]["url"])
        self.assertEqual(urls[0], page)
        self.assertIn("file://" + os.path.join(self.report, "data.js"), urls)
        outside = [url for url in urls if not url.startswith("file://" + self.report + "/")]
        self.assertEqual(outside, [])

    def test_slider_shows_the_next_stack_and_a_click_its_profile(self):
        # The maps of the maps step, whose stacks the checks read.
        self.script("const s = document.getElementById('map-set');"
                    "s.value = [...s.options].findIndex(o => o.text === 'out/maps (2 epochs)');"
                    "s.dispatchEvent(new Event('change'));")
        self.assertEqual(self.script("return vprfReport.stackFile()"), os.path.basename(self.stacks[0]))
        canvas = self.driver.find_element(By.CSS_SELECTOR, "canvas[data-layer='foF2']")
        before = canvas.screenshot_as_png
        slider = self.driver.find_element(By.ID, "epoch")
        self.script("arguments[0].scrollIntoView()", slider)
        slider.click()  # the middle of the slider may be any epoch: start from the first
        self.script("arguments[0].value = 0; arguments[0].dispatchEvent(new Event('input'))", slider)
        slider.send_keys(Keys.ARROW_RIGHT)
        second = os.path.basename(self.stacks[1])
        self.assertEqual(self.script("return vprfReport.epoch"), 1)
        self.assertEqual(self.script("return vprfReport.stackFile()"), second)
        self.assertIn(second, self.driver.find_element(By.ID, "epoch-title").text)
        self.assertNotEqual(canvas.screenshot_as_png, before)

        field = self.vprf.Field(self.stacks[1])
        i, j = len(field.longitude) // 3, len(field.latitude) // 2
        self.script("arguments[0].scrollIntoView()", canvas)
        point = self.script(f"return vprfReport.nodePoint('foF2', {i}, {j})")
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(int(point["x"]), int(point["y"])).click()
        actions.perform()
        profile = self.script("return vprfReport.profile")
        self.assertEqual((profile["file"], profile["i"], profile["j"]), (second, i, j))
        self.assertEqual((profile["lat"], profile["lon"]), (field.latitude[j], field.longitude[i]))
        heights = np.array(profile["heights"])
        self.assertEqual((heights[0], heights[-1]), (85.0, 20000.0))
        expected = field.density(field.latitude[j], field.longitude[i], heights)
        np.testing.assert_allclose(np.array(profile["density"], dtype=float), expected, rtol=PROFILE_TOLERANCE,
                                   atol=0)
        # The value under the pointer is the second stack's, five digits.
        foF2 = self.vprf.read_grid(self.stacks[1]).foF2[j, i]
        digits = np.format_float_positional(foF2, precision=5, unique=False, fractional=False, trim="k")
        self.assertIn(f"foF2 {digits} MHz at {field.latitude[j]:.3f}°N {field.longitude[i]:.3f}°E",
                      self.driver.find_element(By.ID, "readout").text)

        # Play steps on through the epochs (from the last back to the first).
        play = self.driver.find_element(By.ID, "play")
        play.click()
        WebDriverWait(self.driver, 5).until(lambda d: d.execute_script("return vprfReport.epoch") == 0)
        play.click()
        self.assertEqual(play.text, "Play")

    def test_soundings_with_their_statistics(self):
        path = os.path.join(DEMO, "out", "soundings", "D201703161200.dat")
        self.script("const s = document.getElementById('sounding-file');"
                    "s.value = [...s.options].findIndex(o => o.text.startsWith('D201703161200.dat (out/soundings,'));"
                    "s.dispatchEvent(new Event('change'));")
        table = self.vprf.sounding_statistics(self.vprf.read_soundings(path))
        rows = self.driver.find_elements(By.CSS_SELECTOR, "#sounding-statistics tr")
        shown = [[cell.text for cell in row.find_elements(By.TAG_NAME, "td")[:2]] for row in rows[1:]]
        self.assertEqual(shown, [[band, str(count)] for band, count in table["count"].items()])

    def test_screenshot_is_not_blank(self):
        from matplotlib.image import imread
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "report.png")
            self.assertTrue(self.driver.save_screenshot(path))
            pixels = imread(path)
        colours = np.unique(pixels.reshape(-1, pixels.shape[-1]), axis=0)
        self.assertGreater(len(colours), 50)


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.isdir(os.path.join(sys.argv[1], "report")):
        print("usage: check_report.py <demo run directory holding report/>", file=sys.stderr)
        sys.exit(2)
    DEMO = sys.argv.pop(1)
    unittest.main()
