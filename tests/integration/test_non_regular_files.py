"""Both programs meet a named pipe where they expect a file: nothing is opened
into a wait, the pipe is named in a message, and the program ends on its own
(or on SIGTERM) within a bounded time. A pipe with no writer is what a hung
mount or a device looks like to a reader: an open that never returns."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chimko_runs as cr  # noqa: E402
from chimko_files import sjis  # noqa: E402
from chimko_runs import CHIMKO  # noqa: E402
from wingtap_programs import WINGTAP  # noqa: E402

LIMIT = 30  # seconds: far more than any run here needs


class SpecialFilesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="special-files-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def pipe(self, name):
        os.mkfifo(self.path(name), 0o600)
        return self.path(name)

    def run_bounded(self, args, env):
        try:
            return subprocess.run(args, cwd=self.dir, env=env, capture_output=True, timeout=LIMIT)
        except subprocess.TimeoutExpired:
            self.fail("%s did not end within %d s" % (" ".join(args), LIMIT))

    # --- Chimko ---------------------------------------------------------------

    @unittest.skipUnless(os.path.exists(CHIMKO), "Chimko not built")
    def test_print_schedule_names_a_pipe_in_place_of_either_file(self):
        shutil.copy2(CHIMKO, self.dir)
        env = cr.no_display_env(LANG="C.UTF-8")
        for name in ("Chimko.alm", "Chimko.cfg"):
            with self.subTest(name=name):
                fifo = self.pipe(name)
                started = time.monotonic()
                proc = self.run_bounded(["./Chimko", "--print-schedule"], env)
                err = proc.stderr.decode("utf-8", "replace")
                self.assertIn(fifo + " は通常のファイルではありません", err)
                self.assertEqual(b"", proc.stdout)
                self.assertLess(time.monotonic() - started, LIMIT)
                # Nothing replaced the pipe.
                self.assertTrue(os.path.exists(fifo) and not os.path.isfile(fifo))
                os.unlink(fifo)

    @unittest.skipUnless(os.path.exists(CHIMKO), "Chimko not built")
    def test_start_up_with_a_pipe_as_alarm_file_gets_past_the_read(self):
        # The window's start-up reads the same files. With the pipe refused it
        # goes on to report it (a message box: how that box meets a signal is
        # the exit path's matter, not this test's); a start-up stuck in the
        # open sits in the openat call for good.
        shutil.copy2(CHIMKO, self.dir)
        self.pipe("Chimko.alm")
        proc = subprocess.Popen([self.path("Chimko")], cwd="/", env=cr.env_in(self.dir),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            cr.wait_until_up(self, proc, LIMIT)
            # Waits for the main thread to settle in an event loop's poll.
            self.assertTrue(cr.wait_for_events(proc, LIMIT),
                            "main thread blocked in system call %s" % cr.main_thread_call(proc.pid))
        finally:
            proc.kill()
            proc.communicate(timeout=LIMIT)

    # --- Wingtap --------------------------------------------------------------

    def wingtap_folder(self):
        shutil.copy2(WINGTAP, self.dir)
        with open(self.path("body.txt"), "wb") as f:
            f.write(sjis("本文\r\n"))

    def send_info(self, text_file, bin_file=None):
        lines = ["Name=鈴木", "Address=suzuki@example.net", "Title=件名", f"TextFile={text_file}"]
        if bin_file:
            lines.append(f"BinFile={bin_file}")
        with open(self.path("WtpSendInf.txt"), "wb") as f:
            f.write(sjis("\r\n".join(lines) + "\r\n"))

    def log_text(self):
        folder = self.path("log")
        names = [n for n in os.listdir(folder) if n.startswith("Wingtap_")] if os.path.isdir(folder) else []
        if not names:
            return b""
        with open(os.path.join(folder, names[0]), "rb") as f:
            return f.read()

    @unittest.skipUnless(os.path.exists(WINGTAP), "Wingtap not built")
    def test_wingtap_with_a_pipe_as_send_info_file_ends_by_itself(self):
        self.wingtap_folder()
        self.pipe("pipe.txt")
        proc = self.run_bounded([self.path("Wingtap"), "/sendinf=pipe.txt /sendon /quit"], cr.env_in(self.dir))
        self.assertEqual(0, proc.returncode, proc.stderr)
        self.assertEqual(b"", self.log_text())  # nothing was armed, nothing sent

    @unittest.skipUnless(os.path.exists(WINGTAP), "Wingtap not built")
    def test_wingtap_logs_a_failed_send_for_a_pipe_as_text_or_attachment(self):
        self.wingtap_folder()
        fifo = self.pipe("pipe.bin")
        for text, attach in ((fifo, None), (self.path("body.txt"), fifo)):
            with self.subTest(text=text, attach=attach):
                self.send_info(text, attach)
                before = self.log_text()
                proc = self.run_bounded([self.path("Wingtap"), "/sendinf=WtpSendInf.txt /sendon /quit"],
                                        cr.env_in(self.dir))
                self.assertEqual(0, proc.returncode, proc.stderr)
                entry = self.log_text()[len(before):]
                self.assertTrue(entry.startswith(sjis("★ [送信失敗]  ")), entry)
                self.assertIn(sjis("宛先アドレス: suzuki@example.net\r\n"), entry)


if __name__ == "__main__":
    unittest.main()
