"""An exit that nobody watches never waits at a message box: Chimko ending on
SIGTERM with a file it cannot write, a box of the start-up that a signal
ends, and Wingtap's /quit with a file it cannot write. Each time the program
ends by itself within a bounded time, writes every file that can be
written, reports on standard error, and keeps the report for the next
start, which shows it."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402
from chimko_runs import CHIMKO  # noqa: E402
from wingtap_programs import WINGTAP  # noqa: E402

LIMIT = 30  # seconds: far more than any run here needs
EARLIER = "前回の終了時"


class UnattendedExitTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="unattended-exit-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def dangling(self, name):
        """name becomes a symbolic link into a folder that does not exist: it
        reads as absent, and a write through it fails."""
        os.symlink(self.path(os.path.join("gone", name)), self.path(name))
        return self.path(name)

    def read_text(self, name):
        with open(self.path(name), "rb") as f:
            return f.read().decode("utf-8")

    def run_chimko_until_sigterm(self, settle=0.5):
        """Starts Chimko, waits until it waits for events (its window, or a box
        of the start-up), sends SIGTERM; returns stderr. Fails when Chimko
        does not end by itself."""
        proc = subprocess.Popen([self.path("Chimko")], cwd="/", env=cr.env_in(self.dir),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        cr.wait_until_up(self, proc, LIMIT)
        cr.wait_for_events(proc, LIMIT)
        time.sleep(settle)
        _, err = cr.end_or_fail(self, proc, LIMIT)
        self.assertEqual(0, proc.returncode)
        return err.decode("utf-8", errors="replace")

    @unittest.skipUnless(os.path.exists(CHIMKO), "Chimko not built")
    def test_chimko_sigterm_with_an_unwritable_alarm_file(self):
        shutil.copy2(CHIMKO, self.dir)
        target = self.dangling("Chimko.alm")
        with open(self.path("Chimko.cfg"), "wb") as f:
            # An older layout: the exit writes it in the current one.
            f.write(cf.pack_options({"saveAlarmFile": 1}, size=2036))

        err = self.run_chimko_until_sigterm()
        # The failed write is reported on standard error, naming the file ...
        self.assertIn("Chimko: " + target, err)
        # ... the options file was written all the same ...
        self.assertEqual(2040, os.path.getsize(self.path("Chimko.cfg")))
        # ... and the report waits for the next start.
        self.assertIn(target, self.read_text("Chimko-exit-messages.txt"))

        # The next start shows it (a box), once: the file is gone before the
        # box, and a signal that ends the box puts it on standard error only,
        # so it does not come again.
        os.unlink(self.path("Chimko.alm"))
        err = self.run_chimko_until_sigterm(settle=1.0)
        self.assertIn(EARLIER, err)
        self.assertIn(target, err)
        self.assertFalse(os.path.lexists(self.path("Chimko-exit-messages.txt")))
        # Every file that can be written was: the alarm file is there now.
        self.assertEqual(174604, os.path.getsize(self.path("Chimko.alm")))

    @unittest.skipUnless(os.path.exists(CHIMKO), "Chimko not built")
    def test_chimko_sigterm_during_the_box_about_an_unreadable_alarm_file(self):
        shutil.copy2(CHIMKO, self.dir)
        os.mkfifo(self.path("Chimko.alm"), 0o600)
        with open(self.path("Chimko.cfg"), "wb") as f:
            f.write(cf.pack_options({"saveAlarmFile": 1}))
        err = self.run_chimko_until_sigterm(settle=1.0)
        # The start named the file and the reason; the box it opened for
        # that, ended by the signal, is on standard error.
        self.assertIn(self.path("Chimko.alm") + " は通常のファイルではありません", err)
        # The file that could not be read is left as it was.
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("Chimko.alm")).st_mode))

    @unittest.skipUnless(os.path.exists(WINGTAP), "Wingtap not built")
    def test_wingtap_quit_with_an_unwritable_options_file(self):
        shutil.copy2(WINGTAP, self.dir)
        target = self.dangling("Wingtap.cfg")
        try:
            r = subprocess.run([self.path("Wingtap"), "/quit"], cwd=self.dir, env=cr.env_in(self.dir),
                               capture_output=True, timeout=LIMIT)
        except subprocess.TimeoutExpired:
            self.fail("Wingtap /quit did not end: its exit waits for a person")
        self.assertEqual(0, r.returncode)
        err = r.stderr.decode("utf-8", errors="replace")
        self.assertIn("Wingtap: " + target, err)
        # The other file of the exit was written.
        self.assertTrue(os.path.isfile(self.path("SenderInf.wtp")))
        self.assertIn(target, self.read_text("Wingtap-exit-messages.txt"))


if __name__ == "__main__":
    unittest.main()
