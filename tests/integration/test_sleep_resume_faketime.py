"""A resume from suspend, as Chimko sees it: logind (a stand-in on a private
system bus) says the machine sleeps, the faked wall clock jumps over three
bells, logind says it woke. The earliest bell rings once, late; the two after
it are listed once ("スリープ中に過ぎたアラーム") with their times and
titles, and do not ring. The clock then goes back before the first bell: it
does not ring a second time."""
import calendar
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

BIN_DIR = os.environ.get("BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
CHIMKO = os.path.join(BIN_DIR, "Chimko")
FAKE_LOGIND = os.path.join(BIN_DIR, "fake_logind")
LIMIT = 30

FAKE_START = calendar.timegm((2027, 3, 2, 12, 0, 50))  # UTC
RECORDER = """#!/bin/sh
date +%s.%N >> "$(dirname "$0")/ran-$1.txt"
"""


def sjis(text):
    return text.encode("cp932")


@unittest.skipUnless(os.path.exists(cf.LIBFAKETIME), "libfaketime is needed")
@unittest.skipUnless(shutil.which("dbus-daemon"), "dbus-daemon is needed")
@unittest.skipUnless(os.path.exists(CHIMKO) and os.path.exists(FAKE_LOGIND), "Chimko or fake_logind not built")
class SleepResumeTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="chimko-sleep-")
        self.procs = []
        shutil.copy2(CHIMKO, self.dir)
        self.recorder = os.path.join(self.dir, "record.sh")
        with open(self.recorder, "w") as f:
            f.write(RECORDER)
        os.chmod(self.recorder, 0o755)
        self.clock_file = os.path.join(self.dir, "faketime.rc")
        self.set_fake_time(FAKE_START)

    def tearDown(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.kill()
            p.communicate()
        shutil.rmtree(self.dir, ignore_errors=True)

    def set_fake_time(self, fake_now):
        """The faked clock reads fake_now now and runs on from there."""
        tmp = self.clock_file + ".new"
        with open(tmp, "w") as f:
            f.write("%+.3f\n" % (fake_now - time.time()))
        os.replace(tmp, self.clock_file)

    def write_files(self):
        def bell(no, minute, title):
            r = cf.default_record()
            r.update({"enabled": 1, "mode": 1, "hour": 12, "minute": minute, "preEnabled": 0,
                      "title": sjis(title), "mainProgramEnabled": 1,
                      "mainProgramFile": self.recorder.encode(), "mainProgramParams": b"%d" % no})
            return r
        records = [{} for _ in range(50)]
        records[0] = bell(1, 1, "朝の会議")
        records[1] = bell(2, 2, "薬の時間")
        records[2] = bell(3, 3, "洗濯物")
        records[3] = bell(4, 30, "昼休み")
        with open(os.path.join(self.dir, "Chimko.alm"), "wb") as f:
            f.write(cf.pack_alarm_file(records))
        with open(os.path.join(self.dir, "Chimko.cfg"), "wb") as f:
            f.write(cf.pack_options({"dayStartHour": 5, "kitchenSettingNo": 50, "saveAlarmFile": 0,
                                     "mainMessageSeconds": 600}))

    def ran(self, no):
        path = os.path.join(self.dir, "ran-%d.txt" % no)
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [float(line) for line in f if line.strip()]

    def start(self, args, env, **kw):
        p = subprocess.Popen(args, env=env, **kw)
        self.procs.append(p)
        return p

    def test_late_bell_rings_once_and_the_skipped_ones_are_listed(self):
        self.write_files()
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                          "--address=unix:path=" + os.path.join(self.dir, "system_bus")],
                         dict(os.environ), stdout=subprocess.PIPE, text=True)
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=bus.stdout.readline().strip(),
                   QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="dummy", TZ="UTC", LANG="C.UTF-8",
                   XDG_RUNTIME_DIR=os.path.join(self.dir, "xdg"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        logind = self.start([FAKE_LOGIND], env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.assertEqual("ready", logind.stdout.readline().strip())

        def logind_says(what):
            logind.stdin.write(what + "\n")
            logind.stdin.flush()
            self.assertEqual("sent", logind.stdout.readline().strip())

        env.update({"LD_PRELOAD": cf.LIBFAKETIME, "FAKETIME_TIMESTAMP_FILE": self.clock_file,
                    "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
        self.set_fake_time(FAKE_START)
        chimko = self.start([os.path.join(self.dir, "Chimko")], env, cwd=self.dir,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + LIMIT
        while not cf.sig_caught(chimko.pid, signal.SIGTERM):
            self.assertIsNone(chimko.poll(), "Chimko ended early")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.05)
        time.sleep(2)  # the window is up; 12:00:52 or so, nothing due yet
        self.assertEqual([], self.ran(1))

        logind_says("sleep")
        self.set_fake_time(FAKE_START + 160)  # 12:03:30: three bells passed
        logind_says("wake")
        deadline = time.monotonic() + 10
        while not self.ran(1) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(2)
        self.assertEqual(1, len(self.ran(1)), "the earliest bell rings once, late")
        self.assertEqual([], self.ran(2))
        self.assertEqual([], self.ran(3))

        # Back before the first bell, then past it again: nothing rings twice.
        self.set_fake_time(FAKE_START + 5)
        time.sleep(8)
        out, err = cf.end_with_sigterm(chimko)
        self.assertEqual(1, len(self.ran(1)), "a bell rang twice after the clock went back")
        self.assertEqual([], self.ran(2))
        err = err.decode("utf-8", errors="replace")
        self.assertEqual(1, err.count("スリープ中に過ぎたアラーム"), err)
        self.assertIn("2027/03/02(火) 12:02  本鈴  薬の時間", err)
        self.assertIn("2027/03/02(火) 12:03  本鈴  洗濯物", err)
        self.assertNotIn("朝の会議", err)
        self.assertNotIn("昼休み", err)


if __name__ == "__main__":
    unittest.main()
