"""Chimko killed (SIGKILL) at random moments of its exit writes: the alarm file
and the options file are always either the old or the new ones, complete, and
the temporary files of a killed save are gone after the next start."""
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402

KILLS = 200
TEMPORARY = re.compile(r"^\.(Chimko\.alm|Chimko\.cfg|Chimko-desktop\.conf)\.[A-Za-z0-9]{6}$")


def old_files():
    """An alarm file of the previous layout and an options file of the 2036-byte
    layout: the exit converts both, so every byte of the new files is told apart."""
    recs = []
    for i in range(50):
        r = dict(cf.default_record(), preEnabled=0, hour=i % 24, minute=i,
                 title=("設定%d" % (i + 1)).encode("cp932"))
        recs.append(r)
    alarm = cf.pack_alarm_file(recs, version=140, layout="previous")
    options = cf.pack_options({"windowLeft": 200, "windowTop": 100, "dayStartHour": 5,
                               "saveAlarmFile": 1, "mainMessageSeconds": 600,
                               "preMessageSeconds": 180, "kitchenMessageSeconds": 30,
                               "kitchenSettingNo": 1}, size=2036)
    return {"Chimko.alm": alarm, "Chimko.cfg": options}


@unittest.skipUnless(os.path.exists(cr.CHIMKO), "BIN_DIR with Chimko is needed")
class CrashSafetyTest(unittest.TestCase):
    def setUp(self):
        self.dir = cr.program_folder("chimko-crash-")
        self.env = cr.program_env()
        self.old = old_files()

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def restore_old(self):
        for name in os.listdir(self.dir):
            if name != "Chimko":
                os.remove(os.path.join(self.dir, name))
        for name, data in self.old.items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def start_and_terminate(self):
        """Starts Chimko and sends SIGTERM once its handler is in place; returns the
        process and the moment of the signal."""
        proc = subprocess.Popen([os.path.join(self.dir, "Chimko")], cwd="/", env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cr.wait_until_up(self, proc, 30, pause=0.002)
        proc.send_signal(signal.SIGTERM)
        return proc, time.monotonic()

    def clean_exit(self):
        """One whole exit: the new files, and how long the exit took."""
        self.restore_old()
        proc, sent = self.start_and_terminate()
        self.assertEqual(proc.wait(timeout=30), 0)
        took = time.monotonic() - sent
        return {name: self.read(name) for name in self.old}, took

    def test_files_are_old_or_new_after_any_kill(self):
        new, took = self.clean_exit()
        self.assertEqual(len(new["Chimko.alm"]), 174604)
        self.assertEqual(len(new["Chimko.cfg"]), 2040)
        for name in self.old:
            self.assertNotEqual(new[name], self.old[name], name)

        rng = random.Random(1234)
        seen = {name: {"old": 0, "new": 0} for name in self.old}
        leftovers = 0
        for i in range(KILLS):
            self.restore_old()
            proc, sent = self.start_and_terminate()
            # Random moments from the signal to a little past a whole exit.
            delay = rng.uniform(0, took * 1.3)
            while time.monotonic() < sent + delay and proc.poll() is None:
                time.sleep(0.0005)
            try:
                proc.send_signal(signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait(timeout=30)
            for name in self.old:
                data = self.read(name)
                state = "old" if data == self.old[name] else "new" if data == new[name] else None
                self.assertIsNotNone(state, "kill %d: %s is neither the old nor the new file (%d bytes)"
                                     % (i, name, len(data)))
                seen[name][state] += 1
            # The desktop settings a first start writes are whole too, when they are there.
            if os.path.exists(os.path.join(self.dir, "Chimko-desktop.conf")):
                self.assertTrue(self.read("Chimko-desktop.conf").endswith(b"\nnotifications=off\n"))
            extra = [n for n in os.listdir(self.dir)
                     if n not in ("Chimko", "Chimko.alm", "Chimko.cfg", "Chimko-desktop.conf")]
            self.assertTrue(all(TEMPORARY.match(n) for n in extra), extra)
            leftovers += len(extra)
        print("\nkills: %d, outcomes %r, temporaries left by a kill: %d" % (KILLS, seen, leftovers),
              file=sys.stderr)
        # The moments spread over the whole exit: some kills came before the
        # writes and some after them.
        for name in self.old:
            self.assertGreater(seen[name]["old"], 0, name)
            self.assertGreater(seen[name]["new"], 0, name)

    def test_next_start_removes_temporaries_of_a_killed_save(self):
        self.restore_old()
        stale = [".Chimko.alm.Ab3dE9", ".Chimko.cfg.zz11QQ"]
        for name in stale:
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(b"half")
        with open(os.path.join(self.dir, "notes.txt"), "wb") as f:
            f.write(b"mine")
        proc, _ = self.start_and_terminate()
        self.assertEqual(proc.wait(timeout=30), 0)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["Chimko", "Chimko-desktop.conf", "Chimko.alm", "Chimko.cfg", "notes.txt"])


if __name__ == "__main__":
    unittest.main()
