"""Screenshot of Chimko's main window on a virtual X server.

Starts the real program in a temporary program folder with a few enabled
settings, lets it grab its own window after the first full paint of the clock
band (CHIMKO_SCREENSHOT), keeps the picture as a test artifact and checks that
the clock digits are really drawn over the band's background picture. The
picture is not compared pixel for pixel.
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402
from chimko_screenshots import BAND_PICTURE, differing, find_band, read_png, screenshot  # noqa: E402


class MainWindowScreenshotTest(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(cr.CHIMKO):
            self.skipTest("BIN_DIR with the Chimko executable is not set")
        if shutil.which("xvfb-run") is None:
            self.skipTest("xvfb-run is not installed")
        self.folder = tempfile.mkdtemp(prefix="chimko-shot-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        shutil.copy(cr.CHIMKO, self.folder)
        with open(os.path.join(self.folder, "Chimko.alm"), "wb") as f:
            f.write(cf.sounding_alarm_file({
                3: (7, 30, "朝の会議"),
                8: (12, 0, "昼休み"),
                12: (18, 45, "帰宅"),
                20: (22, 15, "就寝準備"),
            }))

    def take_screenshot(self, scale, artifact):
        """Runs Chimko at a scale factor until it has grabbed its window; the picture's rows."""
        env = dict(os.environ, LANG="ja_JP.UTF-8", QT_SCALE_FACTOR=str(scale))
        env.pop("QT_QPA_PLATFORM", None)
        shot_path, self.output = screenshot(self, self.folder, env, "2048x1600x24", artifact)
        return read_png(shot_path)

    def test_main_window_screenshot(self):
        width, height, shot = self.take_screenshot(1, "main_window.png")
        self.assertEqual(width, 444, self.output)
        self.assertGreaterEqual(height, 407 - 40)
        bw, bh, band = read_png(BAND_PICTURE)
        self.assertEqual((bw, bh), (434, 115))
        offset = find_band(shot, height, band, 1)
        self.assertIsNotNone(offset, "the band's background picture was not found")

        # The digits (hours, minutes, seconds) are drawn over the picture.
        digits = differing(shot, band, offset, 255, 20, 414, 80)
        self.assertGreater(digits, 150, "the clock digits are not drawn")
        yellow = sum(1 for y in range(20, 80) for x in range(255, 414)
                     if shot[y + offset][x][0] > 200 and shot[y + offset][x][1] > 200
                     and shot[y + offset][x][2] < 90)
        self.assertGreater(yellow, 50, "no yellow digit pixels")

        # The normal exit path wrote the options file.
        self.assertEqual(os.path.getsize(os.path.join(self.folder, "Chimko.cfg")), 2040)

    def test_twice_the_scale_keeps_the_layout_and_draws_sharp_digits(self):
        width, height, shot = self.take_screenshot(2, "main_window_scale2.png")
        # The same layout, every pixel of it twice in each direction.
        self.assertEqual(width, 2 * 444, self.output)
        self.assertGreaterEqual(height, 2 * (407 - 40))
        _, _, band = read_png(BAND_PICTURE)
        top = find_band(shot, height, band, 2)
        self.assertIsNotNone(top, "the band's background picture was not found at its place")

        # The digits are drawn at the screen's resolution, not blown up from a
        # picture of half the size: a blown-up picture has the same colour in
        # every two-by-two block of device pixels, drawn text has edges inside them.
        def yellow(p):
            return p[0] > 200 and p[1] > 200 and p[2] < 90
        blocks = edged = 0
        for y in range(20, 80):
            for x in range(255, 414):
                quad = [shot[top + 2 * y + dy][2 * x + dx] for dy in (0, 1) for dx in (0, 1)]
                if any(yellow(p) for p in quad):
                    blocks += 1
                    if max(max(c) - min(c) for c in zip(*quad)) > 60:
                        edged += 1
        self.assertGreater(blocks, 100, "no yellow digit pixels")
        self.assertGreater(edged / blocks, 0.2, "the digits look like a blown-up bitmap")
        self.assertEqual(os.path.getsize(os.path.join(self.folder, "Chimko.cfg")), 2040)


if __name__ == "__main__":
    unittest.main()
