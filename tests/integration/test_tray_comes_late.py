"""A tray that comes after Chimko: at login the panel and the autostarted
Chimko start together, in either order. On a virtual X server Chimko starts
with no tray, then a real tray host (trayer) starts a few seconds later; the
icon must be docked in it (its window a descendant of the tray's), for a plain
start and for the autostart's --minimized one."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402
from chimko_runs import CHIMKO  # noqa: E402

CHIMKO_CLASS = '("Chimko" "Chimko")'


def window_tree(display):
    r = subprocess.run(["xwininfo", "-root", "-tree"], env=dict(os.environ, DISPLAY=display),
                       capture_output=True, text=True, timeout=10)
    return r.stdout.splitlines()


def docked_in_tray(lines):
    """Whether a window of Chimko lies inside the tray host's panel window."""
    for i, line in enumerate(lines):
        if '"trayer")' not in line:
            continue
        depth = len(line) - len(line.lstrip())
        for below in lines[i + 1:]:
            if below.strip() and len(below) - len(below.lstrip()) <= depth and "child" not in below:
                break
            if CHIMKO_CLASS in below:
                return True
    return False


def chimko_windows(lines):
    return [l for l in lines if CHIMKO_CLASS in l]


@unittest.skipUnless(os.path.exists(CHIMKO), "BIN_DIR with Chimko is needed")
@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("trayer") and shutil.which("xwininfo"),
                     "Xvfb, trayer and xwininfo are needed")
class TrayComesLateTest(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="chimko-tray-")
        self.addCleanup(shutil.rmtree, self.base, True)
        try:
            self.xvfb, self.display = cr.start_xvfb("1024x768x24")
        except RuntimeError:
            self.skipTest("Xvfb did not start")
        self.addCleanup(self.end, self.xvfb)
        self.env = cr.program_env(os.path.join(self.base, "run"), DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                                  LANG="C.UTF-8", HOME=self.base, XDG_DATA_HOME=os.path.join(self.base, "share"),
                                  XDG_CACHE_HOME=os.path.join(self.base, "cache"))
        # No session bus: the tray is the X one (no StatusNotifier host to find).
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        folder = os.path.join(self.base, "prog")
        os.mkdir(folder)
        shutil.copy2(CHIMKO, os.path.join(folder, "Chimko"))
        with open(os.path.join(folder, "Chimko.alm"), "wb") as f:
            f.write(cf.all_off_alarm_file())
        self.folder = folder

    @staticmethod
    def end(proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def wait_for(self, what, check, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if check():
                return
            time.sleep(0.1)
        self.fail(what)

    def test_the_icon_comes_with_a_late_tray(self):
        for args, later in (([], 2.0), (["--minimized"], 3.0)):
            with self.subTest(args=args):
                chimko = subprocess.Popen([os.path.join(self.folder, "Chimko"), *args], cwd=self.folder,
                                          env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                self.addCleanup(self.end, chimko)
                self.wait_for("Chimko did not come up", lambda: cf.sig_caught(chimko.pid, signal.SIGTERM)
                              and chimko_windows(window_tree(self.display)), 30)
                time.sleep(later)
                self.assertIsNone(chimko.poll(), "Chimko ended without a tray")
                tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "right"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.addCleanup(self.end, tray)
                try:
                    self.wait_for("the tray host did not come up",
                                  lambda: any('"trayer")' in l for l in window_tree(self.display)), 15)
                    # The waiter asks again within a few seconds of the tray's coming.
                    self.wait_for("no icon in the tray that came later",
                                  lambda: docked_in_tray(window_tree(self.display)), 15)
                finally:
                    _, err = cf.end_with_sigterm(chimko)
                    self.end(tray)
                self.assertEqual(chimko.returncode, 0, err.decode(errors="replace"))


if __name__ == "__main__":
    unittest.main()
