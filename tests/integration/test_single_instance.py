"""One Chimko per data folder: a later start hands its command line to the
running one (over a socket in the user's runtime folder, here a private
temporary one) and ends; the running one shows the bells, starts kitchen
timers and ends on request. Clocks are offset with libfaketime where a bell
has to ring."""
import calendar
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402

# The faked clock starts eight seconds before the bell's minute (UTC).
FAKE_START = calendar.timegm((2027, 3, 2, 12, 0, 52))


class ProgramFolder:
    """A temporary program folder with a copy of Chimko, a recorder script
    and the two files."""

    def __init__(self):
        self.dir = cr.program_folder("chimko-single-")
        self.exe = os.path.join(self.dir, "Chimko")
        self.recorder = cr.write_recorder(self.dir)
        self.write_files()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write_files(self):
        def bell(title, hour, minute, param, enabled=1):
            return cf.daily_bell(hour, minute, title, **cr.runs_recorder(self.recorder, param), enabled=enabled)

        records = [{} for _ in range(50)]
        records[0] = bell("昼の鐘", 12, 1, "noon")
        records[1] = bell("午後の会議", 13, 30, "meeting")
        # The setting of the kitchen alarm: rung by the event timers only.
        records[49] = bell("キッチン", 0, 0, "kitchen", enabled=0)
        path = cf.write_alarm_file(self.dir, records)
        cf.write_options(self.dir, cf.usual_options(saveAlarmFile=1, alarmFilePath=path.encode()))

    def ran(self, name):
        return cr.ran(self.dir, name)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class SingleInstanceTest(unittest.TestCase):
    def setUp(self):
        self.runtime = tempfile.mkdtemp(prefix="chimko-runtime-")  # 0700, ours
        self.folders = []
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
            p.communicate()
        for f in self.folders:
            f.remove()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def folder(self):
        f = ProgramFolder()
        self.folders.append(f)
        return f

    def env(self, fake=False):
        env = cr.program_env(self.runtime, TZ="UTC")
        if fake:
            env.update(cf.faked_clock(FAKE_START))
        return env

    def start(self, folder, *args, env=None):
        """Starts the program that stays running and waits until it has taken
        the lock (its signal handlers come after that)."""
        p = subprocess.Popen([folder.exe, *args], cwd="/", env=env or self.env(),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.procs.append(p)
        cr.wait_until_up(self, p, 20)
        return p

    def run_cmd(self, folder, *args, env=None, timeout=30):
        return subprocess.run([folder.exe, *args], cwd="/", env=env or self.env(),
                              capture_output=True, timeout=timeout)

    def quit(self, folder, proc, env=None):
        r = self.run_cmd(folder, "--quit", env=env)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        # --quit returns once the running copy has let go of the lock.
        self.assertEqual(proc.wait(timeout=5), 0)

    @unittest.skipUnless(os.path.exists(cf.LIBFAKETIME), "libfaketime is needed")
    def test_second_start_hands_over_and_the_bell_rings_once(self):
        f = self.folder()
        env = self.env(fake=True)
        first = self.start(f, env=env)
        second = self.run_cmd(f, env=env)
        self.assertEqual(second.returncode, 0, second.stderr.decode(errors="replace"))
        self.assertIsNone(first.poll(), "the running copy ended")
        # The autostart entry's start goes the same way.
        third = self.run_cmd(f, "--minimized", env=env)
        self.assertEqual(third.returncode, 0, third.stderr.decode(errors="replace"))

        deadline = time.monotonic() + 40
        while not f.ran("noon") and time.monotonic() < deadline:
            self.assertIsNone(first.poll(), "the running copy ended")
            time.sleep(0.05)
        time.sleep(2)  # a second copy would ring in this time as well
        self.assertEqual(len(f.ran("noon")), 1, f.ran("noon"))
        self.quit(f, first, env=env)

    @unittest.skipUnless(os.path.exists(cf.LIBFAKETIME), "libfaketime is needed")
    def test_list_next_kitchen_and_quit_reach_the_running_copy(self):
        f = self.folder()
        env = self.env(fake=True)
        old = 946684800  # the files' times before the start: 2000-01-01
        for name in ("Chimko.alm", "Chimko.cfg"):
            os.utime(f.path(name), (old, old))
        first = self.start(f, env=env)

        listed = self.run_cmd(f, "--list", env=env)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        rows = listed.stdout.decode().splitlines()
        self.assertEqual([r.split("\t")[3] for r in rows], ["昼の鐘", "午後の会議"], rows)
        self.assertEqual([r.split("\t")[2] for r in rows], ["12:01", "13:30"], rows)
        # The same lines as the files give without a running copy.
        printed = self.run_cmd(f, "--print-schedule", env=env)
        self.assertEqual(printed.stdout.decode().splitlines(), rows)
        nxt = self.run_cmd(f, "--next", env=env)
        self.assertEqual(nxt.returncode, 0, nxt.stderr)
        self.assertEqual(nxt.stdout.decode().splitlines(), rows[:1])

        # The main event timer rings the kitchen setting's program when it runs out.
        started = time.time()
        kitchen = self.run_cmd(f, "--kitchen", "0.02", "main", env=env)
        self.assertEqual(kitchen.returncode, 0, kitchen.stderr.decode(errors="replace"))
        # That timer runs now: a second start of it is refused and says so.
        again = self.run_cmd(f, "--kitchen", "0.02", "本鈴イベントタイマー", env=env)
        self.assertEqual(again.returncode, 1)
        self.assertIn("動作中", again.stderr.decode())
        deadline = time.monotonic() + 20
        while not f.ran("kitchen") and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(len(f.ran("kitchen")), 1)
        self.assertGreaterEqual(time.time() - started, 1.8)

        self.quit(f, first, env=env)
        for name in ("Chimko.alm", "Chimko.cfg"):
            self.assertGreater(os.path.getmtime(f.path(name)), old + 1, name)

    def test_commands_without_a_running_copy(self):
        f = self.folder()
        r = self.run_cmd(f, "--quit")
        self.assertEqual(r.returncode, 0)
        self.assertIn("動作していません", r.stderr.decode())
        # --list reads the files as --print-schedule does.
        self.assertEqual(self.run_cmd(f, "--list").stdout, self.run_cmd(f, "--print-schedule").stdout)
        for bad in (["--kitchen"], ["--kitchen", "3"], ["--kitchen", "3.00", "oven"]):
            r = self.run_cmd(f, *bad)
            self.assertEqual(r.returncode, 2, bad)
            self.assertIn("--kitchen", r.stderr.decode(), bad)
        # --kitchen with nobody running starts Chimko with the timer running.
        p = self.start(f, "--kitchen", "0.02", "main")
        deadline = time.monotonic() + 20
        while not f.ran("kitchen") and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(len(f.ran("kitchen")), 1)
        self.quit(f, p)

    def test_lock_of_a_killed_copy_is_recovered(self):
        f = self.folder()
        first = self.start(f)
        first.send_signal(signal.SIGKILL)
        first.wait(timeout=10)
        self.assertTrue(glob.glob(os.path.join(self.runtime, "chimko-*.lock")))
        self.assertTrue(glob.glob(os.path.join(self.runtime, "chimko-*.sock")))
        second = self.start(f)
        time.sleep(0.5)
        self.assertIsNone(second.poll())
        listed = self.run_cmd(f, "--next")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.quit(f, second)

    def test_two_data_folders_run_two_copies(self):
        a, b = self.folder(), self.folder()
        pa = self.start(a)
        pb = self.start(b)
        time.sleep(0.5)
        self.assertIsNone(pa.poll())
        self.assertIsNone(pb.poll())
        self.quit(a, pa)
        self.assertIsNone(pb.poll(), "quitting one folder's copy ended the other")
        self.quit(b, pb)


if __name__ == "__main__":
    unittest.main()
