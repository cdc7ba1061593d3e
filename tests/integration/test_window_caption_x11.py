"""The countdown in the main window's caption on a real X server (Xvfb + twm).

The caption names the next bell and the time left, renewed every second. It is
written straight to the window's _NET_WM_NAME; on screen, the same tick's paint
carries it to the server. Minimised, nothing is painted, and the caption must
still reach the taskbar every second.
"""
import ctypes
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bench"))
sys.path.insert(0, HERE)
import chimko_runs as cr  # noqa: E402
from chimko_files import daily_bell, end_with_sigterm, write_alarm_file  # noqa: E402

Window = ctypes.c_ulong


class Properties:
    """_NET_WM_NAME of the windows under a window manager's frame, over libX11."""

    def __init__(self, watcher):
        self.X, self.dpy = watcher.X, watcher.dpy
        X = self.X
        X.XInternAtom.restype = ctypes.c_ulong
        X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        X.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                                 ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
        X.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                         ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        X.XFree.argtypes = [ctypes.c_void_p]
        self.name = X.XInternAtom(self.dpy, b"_NET_WM_NAME", 0)

    def caption(self, win):
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self.X.XGetWindowProperty(self.dpy, win, self.name, 0, 1024, 0, 0, ctypes.byref(kind),
                                     ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                     ctypes.byref(data)) != 0 or not data.value:
            return None
        text = ctypes.string_at(data.value, count.value).decode("utf-8", "replace")
        self.X.XFree(data)
        return text

    def client_with_caption(self, win):
        """The first window at or under win that has a caption."""
        if self.caption(win) is not None:
            return win
        root, parent = Window(), Window()
        children, n = ctypes.POINTER(Window)(), ctypes.c_uint()
        if not self.X.XQueryTree(self.dpy, win, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                                 ctypes.byref(n)):
            return None
        found = None
        for i in range(n.value):
            found = self.client_with_caption(children[i])
            if found:
                break
        if children:
            self.X.XFree(children)
        return found


class WindowCaptionTest(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(cr.CHIMKO):
            self.skipTest("BIN_DIR with the Chimko executable is not set")
        for tool in ("Xvfb", "twm"):
            if shutil.which(tool) is None:
                self.skipTest(tool + " is not installed")
        from x_map_events import MapWatcher
        self.folder = tempfile.mkdtemp(prefix="chimko-caption-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        shutil.copy(cr.CHIMKO, self.folder)
        # One bell two hours ahead: the caption counts down to it.
        at = datetime.datetime.now() + datetime.timedelta(hours=2)
        records = [{} for _ in range(50)]
        records[0] = daily_bell(at.hour, at.minute, "字幕の確認")
        write_alarm_file(self.folder, records)
        self.xvfb, display = cr.start_xvfb()
        self.addCleanup(self.xvfb.wait)
        self.addCleanup(self.xvfb.terminate)
        self.env = cr.program_env(os.path.join(self.folder, "xdg"), DISPLAY=display, QT_QPA_PLATFORM="xcb")
        self.env.pop("WAYLAND_DISPLAY", None)
        rc = os.path.join(self.folder, "twmrc")
        with open(rc, "w") as f:
            f.write('NoGrabServer\nRandomPlacement\nUsePPosition "on"\n'
                    + "".join('%s "fixed"\n' % k for k in ("TitleFont", "MenuFont", "IconFont", "ResizeFont",
                                                           "IconManagerFont")))
        self.watcher = MapWatcher(display)
        wm = subprocess.Popen(["twm", "-f", rc], env=dict(self.env, LANG="C", LC_ALL="C"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(wm.wait)
        self.addCleanup(wm.terminate)
        time.sleep(0.5)

    def captions_over(self, props, client, seconds):
        seen = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            text = props.caption(client)
            if text and (not seen or seen[-1] != text):
                seen.append(text)
            time.sleep(0.1)
        return seen

    def test_caption_counts_down_on_screen_and_minimised(self):
        proc = subprocess.Popen([os.path.join(self.folder, "Chimko")], cwd=self.folder, env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            _, frame = self.watcher.wait_for_map(20)
            self.assertIsNotNone(frame, "no window appeared")
            props = Properties(self.watcher)
            client = None
            deadline = time.monotonic() + 10
            while client is None and time.monotonic() < deadline:
                client = props.client_with_caption(frame)
                time.sleep(0.1)
            self.assertIsNotNone(client, "the window has no caption")
            # "Chimko" until the first tick names the bell.
            while "字幕の確認" not in (props.caption(client) or "") and time.monotonic() < deadline:
                time.sleep(0.05)
            shown = self.captions_over(props, client, 2.6)
            self.assertGreaterEqual(len(shown), 2, shown)
            self.assertTrue(all("字幕の確認" in t for t in shown), shown)

            self.watcher.iconify(client)
            deadline = time.monotonic() + 5
            while self.watcher.map_state(client) != 0 and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(self.watcher.map_state(client), 0, "the window was not minimised")
            minimised = self.captions_over(props, client, 3.6)
            # A new text every second, as on screen.
            self.assertGreaterEqual(len(minimised), 3, minimised)
            self.assertTrue(all("字幕の確認" in t for t in minimised), minimised)
        finally:
            end_with_sigterm(proc)


if __name__ == "__main__":
    unittest.main()
