"""A resume from suspend, as Chimko sees it: logind (a stand-in on a private
system bus) says the machine sleeps, the faked wall clock jumps over three
bells, logind says it woke. The earliest bell rings once, late; the two after
it are listed once ("スリープ中に過ぎたアラーム") with their times and
titles, and do not ring. The clock then goes back before the first bell: it
does not ring a second time."""
import calendar
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402
from chimko_runs import BIN_DIR, CHIMKO  # noqa: E402

FAKE_LOGIND = os.path.join(BIN_DIR, "fake_logind")
LIMIT = 30

FAKE_START = calendar.timegm((2027, 3, 2, 12, 0, 50))  # UTC


@unittest.skipUnless(os.path.exists(cf.LIBFAKETIME), "libfaketime is needed")
@unittest.skipUnless(shutil.which("dbus-daemon"), "dbus-daemon is needed")
@unittest.skipUnless(os.path.exists(CHIMKO) and os.path.exists(FAKE_LOGIND), "Chimko or fake_logind not built")
class SleepResumeTest(unittest.TestCase):
    def setUp(self):
        self.dir = cr.program_folder("chimko-sleep-")
        self.procs = []
        self.recorder = cr.write_recorder(self.dir)
        self.clock_file = os.path.join(self.dir, "faketime.rc")
        self.set_fake_time(FAKE_START)

    def tearDown(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.kill()
            p.communicate()
        shutil.rmtree(self.dir, ignore_errors=True)

    def set_fake_time(self, fake_now):
        cf.set_fake_time(self.clock_file, fake_now)

    def write_files(self):
        def bell(no, minute, title):
            return cf.daily_bell(12, minute, title, **cr.runs_recorder(self.recorder, no))
        records = [{} for _ in range(50)]
        records[0] = bell(1, 1, "朝の会議")
        records[1] = bell(2, 2, "薬の時間")
        records[2] = bell(3, 3, "洗濯物")
        records[3] = bell(4, 30, "昼休み")
        cf.write_alarm_file(self.dir, records)
        cf.write_options(self.dir, {"dayStartHour": 5, "kitchenSettingNo": 50, "saveAlarmFile": 0,
                                    "mainMessageSeconds": 600})

    def ran(self, no):
        return cr.ran(self.dir, no)

    def start(self, args, env, **kw):
        p = subprocess.Popen(args, env=env, **kw)
        self.procs.append(p)
        return p

    def test_late_bell_rings_once_and_the_skipped_ones_are_listed(self):
        self.write_files()
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                          "--address=unix:path=" + os.path.join(self.dir, "system_bus")],
                         dict(os.environ), stdout=subprocess.PIPE, text=True)
        env = cr.program_env(os.path.join(self.dir, "xdg"), DBUS_SYSTEM_BUS_ADDRESS=bus.stdout.readline().strip(),
                             TZ="UTC", LANG="C.UTF-8")
        logind = self.start([FAKE_LOGIND], env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.assertEqual("ready", logind.stdout.readline().strip())

        def logind_says(what):
            logind.stdin.write(what + "\n")
            logind.stdin.flush()
            self.assertEqual("sent", logind.stdout.readline().strip())

        env.update(cf.movable_clock(self.clock_file))
        self.set_fake_time(FAKE_START)
        chimko = self.start([os.path.join(self.dir, "Chimko")], env, cwd=self.dir,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        cr.wait_until_up(self, chimko, LIMIT, pause=0.05)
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
