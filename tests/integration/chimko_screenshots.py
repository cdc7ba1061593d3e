"""Screenshots of the real Chimko's main window: a run under xvfb-run until
the program has grabbed its own window (CHIMKO_SCREENSHOT), a decoder of the
PNG it writes, and the place of the clock band's background picture in it."""
import os
import shutil
import signal
import struct
import subprocess
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
BAND_PICTURE = os.path.join(SOURCE, "chimko", "ui", "resources", "clock_band.png")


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


def screenshot(test, folder, env, screen, artifact, args=()):
    """Runs folder's Chimko with args under xvfb-run (screen "WxHxD") until it
    has grabbed its own window into folder/artifact (CHIMKO_SCREENSHOT), then
    ends it with SIGTERM, its normal exit path (xvfb-run ends with it). Keeps
    the picture in TEST_ARTIFACT_DIR; returns (its path, the run's output)."""
    shot_path = os.path.join(folder, artifact)
    exe = os.path.join(folder, "Chimko")
    proc = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 " + screen, exe, *args], cwd=folder,
                            env=dict(env, CHIMKO_SCREENSHOT=shot_path), start_new_session=True,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and proc.poll() is None:
            if os.path.exists(shot_path) and os.path.getsize(shot_path) > 0:
                time.sleep(0.3)  # the PNG is written in one go; let it finish
                break
            time.sleep(0.1)
        test.assertTrue(os.path.exists(shot_path), "no screenshot was written")
    finally:
        for pid in pids_of(exe):
            os.kill(pid, signal.SIGTERM)
        try:
            output = proc.communicate(timeout=20)[0]
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            output = proc.communicate()[0]
    artifacts = os.environ.get("TEST_ARTIFACT_DIR")
    if artifacts:
        os.makedirs(artifacts, exist_ok=True)
        shutil.copy(shot_path, os.path.join(artifacts, artifact))
    return shot_path, output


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


def find_band(shot, height, band, scale):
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
