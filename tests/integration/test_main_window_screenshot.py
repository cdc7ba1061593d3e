"""Screenshot of Chimko's main window on a virtual X server.

Starts the real program in a temporary program folder with a few enabled
settings, lets it grab its own window after the first full paint of the clock
band (CHIMKO_SCREENSHOT), keeps the picture as a test artifact and checks that
the clock digits are really drawn over the band's background picture. The
picture is not compared pixel for pixel.
"""
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
BAND_PICTURE = os.path.join(SOURCE, "chimko", "ui", "resources", "clock_band.png")

RECORD = 3492
SETTINGS = 50


def read_png(path):
    """Decodes an 8-bit, non-interlaced RGB or RGBA PNG: (width, height, rows of (r, g, b))."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG: " + path)
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("unsupported PNG format %r" % (header,))
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def alarm_file(settings):
    """A current-layout alarm file; settings maps number -> (hour, minute, title)."""
    records = bytearray(RECORD * SETTINGS)
    for no, (hour, minute, title) in settings.items():
        base = (no - 1) * RECORD
        struct.pack_into("<ii", records, base, 1, 1)                 # enabled, every day
        text = title.encode("cp932")[:127]
        records[base + 8:base + 8 + len(text)] = text
        struct.pack_into("<ii", records, base + 176, hour, minute)
        struct.pack_into("<i", records, base + 452, 1)               # main sound on
        struct.pack_into("<ii", records, base + 1156, 1, 5)          # pre-bell 5 minutes before
    return struct.pack("<i", 125) + bytes(records)


def pids_of(exe):
    """Processes running the executable at exe."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) == exe:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def shrunk(shot, scale, top, x0, y0, x1, y1):
    """The rows of shot at scale 1 (each pixel the mean of its scale x scale block) for the
    band area x0..x1, y0..y1 of a band whose top is device row top."""
    rows = []
    for y in range(y0, y1):
        row = []
        for x in range(x0, x1):
            block = [shot[top + scale * y + dy][scale * x + dx] for dy in range(scale) for dx in range(scale)]
            row.append(tuple(sum(c) // len(block) for c in zip(*block)))
        rows.append(row)
    return rows


def softened(picture):
    """picture blurred by (1 6 1) / 8 in both directions (edges repeated)."""
    h, w = len(picture), len(picture[0])
    k = ((-1, 1), (0, 6), (1, 1))
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            acc = [0, 0, 0]
            for j, wy in k:
                line = picture[min(max(y + j, 0), h - 1)]
                for i, wx in k:
                    p = line[min(max(x + i, 0), w - 1)]
                    for c in range(3):
                        acc[c] += wx * wy * p[c]
            row.append(tuple(a // 64 for a in acc))
        rows.append(row)
    return rows


def differing(shot, background, offset_y, x0, y0, x1, y1, tolerance=40, origin=None):
    """Pixels of the band area x0..x1, y0..y1 where shot (placed offset_y lower) and the band
    picture differ. With origin, shot is a cut-out whose top-left is that window point."""
    count = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            if origin is None:
                a = shot[y + offset_y][x]
            else:
                a = shot[y + offset_y - origin[1]][x - origin[0]]
            b = background[y][x]
            if sum(abs(p - q) for p, q in zip(a, b)) > tolerance:
                count += 1
    return count


class MainWindowScreenshotTest(unittest.TestCase):
    def setUp(self):
        self.bin_dir = os.environ.get("BIN_DIR")
        if not self.bin_dir or not os.path.exists(os.path.join(self.bin_dir, "Chimko")):
            self.skipTest("BIN_DIR with the Chimko executable is not set")
        if shutil.which("xvfb-run") is None:
            self.skipTest("xvfb-run is not installed")
        self.folder = tempfile.mkdtemp(prefix="chimko-shot-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        shutil.copy(os.path.join(self.bin_dir, "Chimko"), self.folder)
        with open(os.path.join(self.folder, "Chimko.alm"), "wb") as f:
            f.write(alarm_file({
                3: (7, 30, "朝の会議"),
                8: (12, 0, "昼休み"),
                12: (18, 45, "帰宅"),
                20: (22, 15, "就寝準備"),
            }))

    def take_screenshot(self, scale, artifact):
        """Runs Chimko at a scale factor until it has grabbed its window; the picture's rows."""
        shot_path = os.path.join(self.folder, artifact)
        env = dict(os.environ, CHIMKO_SCREENSHOT=shot_path, LANG="ja_JP.UTF-8", QT_SCALE_FACTOR=str(scale))
        env.pop("QT_QPA_PLATFORM", None)
        proc = subprocess.Popen(
            ["xvfb-run", "-a", "-s", "-screen 0 2048x1600x24", os.path.join(self.folder, "Chimko")],
            cwd=self.folder, env=env, start_new_session=True,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and proc.poll() is None:
                if os.path.exists(shot_path) and os.path.getsize(shot_path) > 0:
                    time.sleep(0.3)  # the PNG is written in one go; let it finish
                    break
                time.sleep(0.1)
            self.assertTrue(os.path.exists(shot_path), "no screenshot was written")
        finally:
            # SIGTERM to the program takes its normal exit path (the files are
            # written); xvfb-run ends with it.
            for pid in pids_of(os.path.join(self.folder, "Chimko")):
                os.kill(pid, signal.SIGTERM)
            try:
                self.output = proc.communicate(timeout=20)[0]
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                self.output = proc.communicate()[0]

        artifacts = os.environ.get("TEST_ARTIFACT_DIR")
        if artifacts:
            os.makedirs(artifacts, exist_ok=True)
            shutil.copy(shot_path, os.path.join(artifacts, artifact))
        return read_png(shot_path)

    def find_band(self, shot, height, band, scale):
        """The band's top in device pixels, found by the stop mark in its bottom-right corner,
        which nothing is drawn over. At scale 2 the picture is scaled smoothly: each
        two-by-two block of the shot averages to the picture softened by (1 6 1) / 8."""
        picture = band if scale == 1 else softened(band)
        for top in range(0, 80 * scale):
            if top + 115 * scale > height:
                break
            area = shot if scale == 1 else shrunk(shot, scale, top, 382, 92, 432, 113)
            if differing(area, picture, top if scale == 1 else 0, 382, 92, 432, 113, tolerance=12,
                         origin=None if scale == 1 else (382, 92)) == 0:
                return top
        return None

    def test_main_window_screenshot(self):
        width, height, shot = self.take_screenshot(1, "main_window.png")
        self.assertEqual(width, 444, self.output)
        self.assertGreaterEqual(height, 407 - 40)
        bw, bh, band = read_png(BAND_PICTURE)
        self.assertEqual((bw, bh), (434, 115))
        offset = self.find_band(shot, height, band, 1)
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
        top = self.find_band(shot, height, band, 2)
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
