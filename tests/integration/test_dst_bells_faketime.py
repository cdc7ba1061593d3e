"""The real Chimko in Berlin time under a faked clock (libfaketime preloaded
into the program, the offset in a file so that the clock can be moved on and
the programs it starts see the same clock) across both daylight-saving changes
of 2024, counting the runs of each bell's program.

31 March: the clock goes from 01:59:59 to 03:00:00. A bell at 02:30 rings
once, at 03:00:00, and a bell at 03:15 (whose rebuild once dropped the 02:30
bell to the next day) rings once at its minute.

27 October: 02:00 to 02:59 come twice. A bell at 02:30 rings once, the first
time, and a build in the second pass lists it for the next day."""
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
from chimko_runs import CHIMKO  # noqa: E402

START_LIMIT = 30  # seconds for the window to come up
RING_LIMIT = 15   # seconds for a bell's program to run once its second has come


def utc(*fields):
    return calendar.timegm(fields + (0,) * (6 - len(fields)))


@unittest.skipUnless(os.path.exists(cf.LIBFAKETIME), "libfaketime is needed")
@unittest.skipUnless(os.path.exists("/usr/share/zoneinfo/Europe/Berlin"), "tzdata is needed")
@unittest.skipUnless(os.path.exists(CHIMKO), "Chimko not built")
class DstBellsTest(unittest.TestCase):
    def setUp(self):
        self.dir = cr.program_folder("chimko-dst-")
        self.exe = os.path.join(self.dir, "Chimko")
        self.recorder = cr.write_recorder(self.dir)
        self.clock_file = os.path.join(self.dir, "faketime.rc")
        self.env = cr.program_env(os.path.join(self.dir, "xdg"), TZ="Europe/Berlin", LANG="C.UTF-8",
                                  **cf.movable_clock(self.clock_file))
        # A Chimko of another test on the same session bus must not take these bells.
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.proc = None

    def tearDown(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()
        shutil.rmtree(self.dir, ignore_errors=True)

    def set_fake_time(self, fake_now):
        cf.set_fake_time(self.clock_file, fake_now)

    def write_bells(self, bells):
        """bells: {setting number: (hour, minute, name)}; the name is the
        program's argument and the title."""
        records = [{} for _ in range(50)]
        for no, (hour, minute, name) in bells.items():
            records[no - 1] = cf.daily_bell(hour, minute, name, **cr.runs_recorder(self.recorder, name))
        path = cf.write_alarm_file(self.dir, records)
        cf.write_options(self.dir, {"dayStartHour": 5, "kitchenSettingNo": 50, "saveAlarmFile": 0,
                                    "alarmFilePath": path.encode()})

    def ran(self, name):
        return cr.ran(self.dir, name)

    def print_schedule(self):
        """The rows a build at the faked clock's now gives, as --print-schedule prints them."""
        proc = subprocess.run([self.exe, "--print-schedule"], cwd=self.dir, env=self.env,
                              capture_output=True, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stderr.decode("utf-8", "replace"))
        return proc.stdout.decode("utf-8").splitlines()

    def start(self):
        self.proc = subprocess.Popen([self.exe], cwd=self.dir, env=self.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        cr.wait_until_up(self, self.proc, START_LIMIT, pause=0.05)

    def wait_for_run(self, name, count=1):
        deadline = time.monotonic() + RING_LIMIT
        while len(self.ran(name)) < count and time.monotonic() < deadline:
            self.assertIsNone(self.proc.poll(), "Chimko ended early")
            time.sleep(0.05)

    def assert_ran_once_at(self, name, instant):
        runs = self.ran(name)
        self.assertEqual(len(runs), 1, "%s ran %d times: %s" % (name, len(runs), runs))
        self.assertGreaterEqual(runs[0], instant)
        self.assertLess(runs[0], instant + 2.5)

    def test_spring_bell_in_the_skipped_hour_rings_once_at_three(self):
        self.write_bells({1: (2, 30, "gap"), 2: (3, 15, "after")})
        self.set_fake_time(utc(2024, 3, 31, 0, 50))  # 01:50 CET
        rows_before = self.print_schedule()
        self.start()
        self.set_fake_time(utc(2024, 3, 31, 0, 59, 55))  # 01:59:55 CET
        self.wait_for_run("gap")
        self.set_fake_time(utc(2024, 3, 31, 1, 14, 55))  # 03:14:55 CEST
        self.wait_for_run("after")
        # 03:30, where 02:30 plus an hour would land: nothing more rings.
        self.set_fake_time(utc(2024, 3, 31, 1, 29, 55))
        time.sleep(8)
        cf.end_with_sigterm(self.proc)
        self.assert_ran_once_at("gap", utc(2024, 3, 31, 1, 0))     # 03:00:00 CEST
        self.assert_ran_once_at("after", utc(2024, 3, 31, 1, 15))  # 03:15:00 CEST
        # Before the change the list gave the time it rang at.
        self.assertEqual(rows_before, [
            "T01\t2024/03/31(日)\t03:00\tgap\t2024/03/30(土)\t27:00",
            "T02\t2024/03/31(日)\t03:15\tafter\t2024/03/30(土)\t27:15",
        ])

    def test_autumn_bell_in_the_repeated_hour_rings_once_the_first_time(self):
        self.write_bells({1: (2, 30, "twice")})
        self.set_fake_time(utc(2024, 10, 27, 0, 20))  # 02:20 CEST
        self.start()
        self.set_fake_time(utc(2024, 10, 27, 0, 29, 55))  # 02:29:55 CEST
        self.wait_for_run("twice")
        self.set_fake_time(utc(2024, 10, 27, 1, 29, 55))  # 02:29:55 CET, the second time round
        time.sleep(8)
        rows_second_pass = self.print_schedule()
        cf.end_with_sigterm(self.proc)
        self.assert_ran_once_at("twice", utc(2024, 10, 27, 0, 30))  # 02:30:00 CEST
        self.assertEqual(rows_second_pass, ["T01\t2024/10/28(月)\t02:30\ttwice\t2024/10/27(日)\t26:30"])


if __name__ == "__main__":
    unittest.main()
