"""The real Chimko, started offscreen in a temporary program folder, converts
older files and writes both files on SIGTERM."""
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402
from chimko_files import sjis  # noqa: E402


class ChimkoLifecycleTest(unittest.TestCase):
    def setUp(self):
        self.dir = cr.program_folder("chimko-life-")
        self.exe = os.path.join(self.dir, "Chimko")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self):
        return subprocess.Popen([self.exe], cwd="/", env=cr.program_env(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def stop_with(self, proc, sig):
        cr.wait_until_up(self, proc, 20, sig=sig)
        time.sleep(0.5)  # let the window come up, so the path is the normal one
        _, err = cr.end_or_fail(self, proc, 20, sig)
        self.assertEqual(proc.returncode, 0, err.decode(errors="replace"))

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_sigterm_converts_and_writes_both_files(self):
        records = []
        for i in range(50):
            r = {name: 1000 * (i + 1) + k for k, (name, w) in enumerate(cf.ALARM_FIELDS) if w == 4}
            r.update({name: sjis("設定%d-%s" % (i + 1, name[:6])) for name, w in cf.ALARM_FIELDS if w > 4})
            r["enabled"] = 0  # keep the scheduler from changing anything
            records.append(r)
        with open(self.path("Chimko.alm"), "wb") as f:
            f.write(cf.pack_alarm_file(records, version=140, layout="previous"))
        self.assertEqual(os.path.getsize(self.path("Chimko.alm")), 174204)

        opts = {"windowLeft": 321, "windowTop": 123, "dayStartHour": 6, "startMinimized": 0,
                "kitchenSettingNo": 9, "mainMessageSeconds": 900, "preMessageSeconds": 200,
                "kitchenMessageSeconds": 40, "kitchenTimes": b"2.00 / 4.00", "saveAlarmFile": 1,
                "mailSenderFolder": self.dir.encode() + b"/",
                "alarmFilePath": self.path("Chimko.alm").encode(),
                "shutdownToolPath": b"/sbin/poweroff", "shutdownToolParams": b"-f",
                "notifyPort": 10010, "notifyComputer1": b"den", "notifyComputer4": b"attic",
                "notifyTitle": sjis("居間から")}
        with open(self.path("Chimko.cfg"), "wb") as f:
            f.write(cf.pack_options(opts, size=2036))

        self.stop_with(self.start(), signal.SIGTERM)

        with open(self.path("Chimko.alm"), "rb") as f:
            data = f.read()
        self.assertEqual(len(data), 174604)
        version, got = cf.unpack_alarm_file(data)
        self.assertEqual(version, 140)
        for i, (want, have) in enumerate(zip(records, got)):
            for name, value in want.items():
                if name in cf.LAYOUT_LACKS["previous"]:
                    continue
                self.assertEqual(have[name], value, "setting %d field %s" % (i + 1, name))
            self.assertEqual(have["mainNotifyTool"], 0)
            self.assertEqual(have["preNotifyTool"], 0)

        with open(self.path("Chimko.cfg"), "rb") as f:
            data = f.read()
        self.assertEqual(len(data), 2040)
        o = cf.unpack_options(data)
        for name, value in opts.items():
            self.assertEqual(o[name], value, name)
        self.assertEqual(o["extendedViewAtStart"], 0)

    def test_sound_libraries_wait_for_the_first_sound(self):
        # No bell is near: the running program has not loaded them.
        proc = self.start()
        cr.wait_until_up(self, proc, 20)
        time.sleep(1.5)  # the window is up and the clock has ticked
        with open("/proc/%d/maps" % proc.pid) as f:
            maps = f.read()
        self.assertIn("libQt6Widgets", maps)
        for library in ("libSDL2", "libfluidsynth", "libpulse"):
            self.assertNotIn(library, maps)
        self.stop_with(proc, signal.SIGTERM)

    def test_sigint_and_sighup_take_the_same_exit_path(self):
        for sig in (signal.SIGINT, signal.SIGHUP):
            for name in ("Chimko.alm", "Chimko.cfg"):
                if os.path.exists(self.path(name)):
                    os.remove(self.path(name))
            self.stop_with(self.start(), sig)
            self.assertEqual(os.path.getsize(self.path("Chimko.alm")), 174604, sig)
            self.assertEqual(os.path.getsize(self.path("Chimko.cfg")), 2040, sig)

    def test_renamed_executable_uses_its_own_files(self):
        renamed = self.path("Wecker")
        os.rename(self.exe, renamed)
        self.exe = renamed
        self.stop_with(self.start(), signal.SIGTERM)
        self.assertTrue(os.path.exists(self.path("Wecker.cfg")))
        self.assertTrue(os.path.exists(self.path("Wecker.alm")))
        self.assertFalse(os.path.exists(self.path("Chimko.cfg")))


if __name__ == "__main__":
    unittest.main()
