"""Wingtap started the way Chimko starts it for an alarm mail
("/sendinf=... /sendon /quit", minimised, offscreen) never waits for a person:
a POP3 server that resets the connection at USER, and a send-info value too
long for the send form, each end the run by itself within a bounded time with
a failed entry in the send log and the message on standard error. The report
is kept for the next start with a person, which shows it.

The body file is named without a folder, as Chimko names it when its whole
path is too long: Wingtap takes it in its data folder, whatever folder it was
started from.
"""
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chimko_files as cf  # noqa: E402
from wingtap_programs import (SENDER_TOOL, WINGTAP, log_bytes, program_env, program_folder, run_to_end,  # noqa: E402
                              sjis, write_alarm_mail_info)

RUN_LIMIT = 60  # seconds: the longest a run may take to end by itself
WAIT = 10  # seconds: any other wait
FAILED = "★ [送信失敗]  ".encode("cp932")
EARLIER = "前回の終了時"


class ResettingPop3:
    """A POP3 peer on loopback that greets, reads the USER line and closes
    with a reset (SO_LINGER 0), on every connection until stopped."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.lines = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stop.is_set():
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            with conn:
                conn.settimeout(WAIT)
                try:
                    conn.sendall(b"+OK ready\r\n")
                    line = b""
                    while not line.endswith(b"\n"):
                        chunk = conn.recv(1)
                        if not chunk:
                            break
                        line += chunk
                    self.lines.append(line)
                except OSError:
                    pass
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))

    def close(self):
        self.stop.set()
        self.thread.join(WAIT)
        self.sock.close()


@unittest.skipUnless(os.path.exists(WINGTAP) and os.path.exists(SENDER_TOOL),
                     "Wingtap or wingtap_sender_file_tool not built")
class WingtapUnattendedSendTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="wingtap-unattended-")
        self.pop3 = ResettingPop3()
        # No SMTP server: nothing may get that far.
        self.prog = program_folder(os.path.join(self.root, "プログラム"), "山田花子", "hanako@example.jp",
                                   "127.0.0.1:1", f"127.0.0.1:{self.pop3.port}", "hanako", "pw-unattended")
        self.env = program_env(os.path.join(self.root, "xdg-runtime"), LANG="C.UTF-8",
                               PLATFORM_SHOW_WINDOW="minimized")

    def tearDown(self):
        self.pop3.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def write_info(self, name):
        write_alarm_mail_info(self.prog, name)

    def run_alarm_mail(self):
        """Runs Wingtap as a bell does, from another folder; returns its
        standard error. Fails (and kills it) when it does not end by itself."""
        status, _, err = run_to_end(self, [os.path.join(self.prog, "Wingtap"), "/sendinf=WtpSendInf_007m.txt",
                                           "/sendon", "/quit"], self.env, RUN_LIMIT, cwd="/")
        self.assertEqual(0, status, err)
        return err.decode("utf-8", errors="replace")

    def log(self):
        return log_bytes(self.prog)

    def report(self):
        with open(os.path.join(self.prog, "Wingtap-exit-messages.txt"), "rb") as f:
            return f.read().decode("utf-8")

    def person_start_until_sigterm(self):
        """Starts Wingtap as a person does, waits until it waits for events
        (the box of the earlier report), ends it with SIGTERM; returns its
        standard error. A box that a signal ends unread goes to standard error."""
        proc = subprocess.Popen([os.path.join(self.prog, "Wingtap")], cwd="/", env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + RUN_LIMIT
            while not cf.sig_caught(proc.pid, signal.SIGTERM):
                self.assertIsNone(proc.poll(), "Wingtap ended early")
                self.assertLess(time.monotonic(), deadline, "no signal handler installed")
                time.sleep(0.02)
            while time.monotonic() < deadline:
                with open(f"/proc/{proc.pid}/syscall") as f:
                    if f.read().split()[0] in ("7", "271"):  # poll, ppoll
                        break
                time.sleep(0.05)
            time.sleep(1.0)
            proc.send_signal(signal.SIGTERM)
            _, err = proc.communicate(timeout=RUN_LIMIT)
        except BaseException:
            proc.kill()
            proc.communicate()
            raise
        self.assertEqual(0, proc.returncode)
        return err.decode("utf-8", errors="replace")

    def test_failed_and_refused_alarm_mails_end_by_themselves_and_are_reported(self):
        # (a) The POP3 server resets the connection at USER.
        self.write_info("鈴木一郎")
        err = self.run_alarm_mail()
        # The body was found in the data folder: the session ran.
        self.assertTrue(self.pop3.lines, "no POP3 login was tried")
        self.assertTrue(all(line.startswith(b"USER hanako") for line in self.pop3.lines), self.pop3.lines)
        self.assertIn("Wingtap: ", err)
        self.assertIn("WSAECONNRESET", err)
        log = self.log()
        self.assertEqual(1, log.count(FAILED), log)
        self.assertIn(sjis("　　　宛先名: 鈴木一郎\r\n"), log)
        self.assertIn(sjis("本文ファイル: wtp_007.txt\r\n"), log)
        self.assertIn("WSAECONNRESET", self.report())

        # (b) A name one byte longer than the form takes: refused, nothing sent.
        logins = len(self.pop3.lines)
        self.write_info("n" * 128)
        err = self.run_alarm_mail()
        reason = "宛先名が長すぎます (128 バイト、上限 127 バイト)。送信しませんでした。"
        self.assertIn("Wingtap: " + reason, err)
        self.assertEqual(logins, len(self.pop3.lines))
        log = self.log()
        self.assertEqual(2, log.count(FAILED), log)
        self.assertIn(sjis("　　　宛先名: " + "n" * 127 + "\r\n"), log)
        self.assertTrue(log.endswith(sjis("　　　　理由: " + reason + "\r\n\r\n")), log[-200:])
        # The unattended runs kept each other's reports.
        report = self.report()
        self.assertIn("WSAECONNRESET", report)
        self.assertIn(reason, report)

        # The next start with a person shows both (a box; ended here by a
        # signal, it goes to standard error unread and stays kept).
        err = self.person_start_until_sigterm()
        self.assertIn(EARLIER, err)
        self.assertIn("WSAECONNRESET", err)
        self.assertIn(reason, err)


if __name__ == "__main__":
    unittest.main()
