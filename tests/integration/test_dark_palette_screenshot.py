"""Screenshots of the real Chimko on a virtual X server under the GTK dark
theme (Qt's GTK platform theme with Adwaita:dark) and under the default light
palette: the status line (half an hour before a bell: yellow) and the
standard kitchen timer's countdown (pink) keep their own fields, and their
text is read from the pixels: at least 4.5:1 against the field (WCAG AA)."""
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chimko_files as cf  # noqa: E402
from chimko_runs import CHIMKO  # noqa: E402
from chimko_screenshots import BAND_PICTURE, find_band, read_png, screenshot  # noqa: E402

GTK_THEME_PLUGIN = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqgtk3.so"

YELLOW = (255, 255, 0)
PINK = (255, 192, 255)
# Places in the form (below the menu bar, from the band's top).
STATUS_LINE = (0, 90, 380, 25)
KITCHEN_FIELDS = [(0, 66, 145, 24), (145, 66, 145, 24), (290, 66, 144, 24)]


def luminance(rgb):
    def channel(v):
        s = v / 255.0
        return s / 12.92 if s <= 0.04045 else ((s + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def measure(shot, top, place, margin=4):
    """(field colour, strongest contrast of a text pixel against it, text pixels) inside the
    frame of a field at place (x, y, w, h of the form) of a band whose top is top."""
    x, y, w, h = place
    counts = {}
    for yy in range(top + y + margin, top + y + h - margin):
        for xx in range(x + margin, x + w - margin):
            p = shot[yy][xx]
            counts[p] = counts.get(p, 0) + 1
    field = max(counts, key=counts.get)
    others = [p for p in counts if p != field]
    return field, max((contrast(p, field) for p in others), default=1.0), sum(counts[p] for p in others)


@unittest.skipUnless(os.path.exists(CHIMKO), "BIN_DIR with the Chimko executable is needed")
@unittest.skipUnless(shutil.which("xvfb-run"), "xvfb-run is needed")
class DarkPaletteScreenshotTest(unittest.TestCase):
    def shoot(self, theme_env, artifact):
        folder = tempfile.mkdtemp(prefix="chimko-dark-")
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy(CHIMKO, folder)
        due = time.localtime(time.time() + 30 * 60)  # the status line's last hour: yellow
        with open(os.path.join(folder, "Chimko.alm"), "wb") as f:
            f.write(cf.sounding_alarm_file({3: (due.tm_hour, due.tm_min, "会議")}))
        run = os.path.join(folder, "run")
        os.mkdir(run, 0o700)
        env = dict(os.environ, LANG="ja_JP.UTF-8", SDL_AUDIODRIVER="dummy",
                   HOME=folder, XDG_RUNTIME_DIR=run, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_DATA_HOME=os.path.join(folder, "share"), **theme_env)
        for name in ("QT_QPA_PLATFORM", "QT_STYLE_OVERRIDE", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        if "QT_QPA_PLATFORMTHEME" not in theme_env:
            env.pop("QT_QPA_PLATFORMTHEME", None)
        # The standard kitchen timer runs, so its countdown field is shown.
        shot_path, _ = screenshot(self, folder, env, "1280x1024x24", artifact, args=("--kitchen", "3.00"))
        width, height, shot = read_png(shot_path)
        _, _, band = read_png(BAND_PICTURE)
        top = find_band(shot, height, band, 1)
        self.assertIsNotNone(top, "the band was not found")
        return shot, height, top

    def check_fields(self, shot, top):
        field, ratio, text = measure(shot, top, STATUS_LINE)
        self.assertEqual(field, YELLOW, "the status line's field")
        self.assertGreater(text, 50, "no text in the status line")
        self.assertGreaterEqual(ratio, 4.5, "status line text at %.2f:1" % ratio)
        kitchen = [measure(shot, top, place) for place in KITCHEN_FIELDS]
        pink = [k for k in kitchen if k[0] == PINK]
        self.assertEqual(len(pink), 1, "the kitchen countdown's field: %r" % ([k[0] for k in kitchen],))
        _, ratio, text = pink[0]
        self.assertGreater(text, 30, "no text in the kitchen countdown")
        self.assertGreaterEqual(ratio, 4.5, "kitchen countdown text at %.2f:1" % ratio)

    @unittest.skipUnless(os.path.exists(GTK_THEME_PLUGIN), "Qt's GTK platform theme is needed")
    def test_gtk_dark_theme(self):
        shot, height, top = self.shoot({"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark"},
                                       "main_window_gtk_dark.png")
        # The theme is really dark: the form below the band has a dark window colour.
        below = shot[min(top + 300, height - 5)][5]
        self.assertLess(luminance(below), 0.1, "the GTK dark theme did not apply: %r" % (below,))
        self.check_fields(shot, top)

    def test_default_light_palette(self):
        shot, height, top = self.shoot({}, "main_window_light_fields.png")
        below = shot[min(top + 300, height - 5)][5]
        self.assertGreater(luminance(below), 0.5, "not the light palette: %r" % (below,))
        self.check_fields(shot, top)


if __name__ == "__main__":
    unittest.main()
