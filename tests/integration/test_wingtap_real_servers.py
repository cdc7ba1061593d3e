"""Wingtap sends an alarm mail by itself through real servers.

The test starts Dovecot (POP3) and aiosmtpd (SMTP) on loopback ports it picks,
makes a temporary program folder with a copy of the Wingtap executable, its
scrambled sender settings file (written by wingtap_sender_file_tool with this
build's key), a body text, an attachment and the send-info file, and runs
Wingtap the way Chimko does: "/sendinf=WtpSendInf.txt /sendon /quit" on the
offscreen platform. Wingtap must send, write its log entry and kept copy, and
close by itself; Python's email package must decode the stored mail to what
was sent. It also checks that a termination signal takes the normal exit path
(both store files written) and the --help and --version answers.
"""
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mail_servers import WAIT, MailServers  # noqa: E402
from wingtap_programs import SENDER_TOOL, WINGTAP, program_env, program_folder, sjis  # noqa: E402

LOGIN = "hanako"
PASSWORD = "pw-Wingtap-Real-5521"
RUN_LIMIT = 90  # seconds: the longest Wingtap may take to send and close


@unittest.skipUnless(os.path.exists(WINGTAP) and os.path.exists(SENDER_TOOL),
                     "Wingtap or wingtap_sender_file_tool not built")
class WingtapRealServersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.servers = MailServers("wingtap-real-", LOGIN, PASSWORD)
        cls.root = cls.servers.root
        cls.pop3_port = cls.servers.pop3_port
        cls.smtp_port = cls.servers.smtp_port

    @classmethod
    def tearDownClass(cls):
        cls.servers.close("wingtap_real_servers_", extra=("transcript.txt",))

    def program_folder(self, name):
        """A program folder with Wingtap and its sender settings."""
        return program_folder(os.path.join(self.root, name), "山田花子", "hanako@example.jp",
                              f"127.0.0.1:{self.smtp_port}", f"127.0.0.1:{self.pop3_port}", LOGIN, PASSWORD)

    def stored_mails(self):
        return self.servers.stored_mails()

    def test_alarm_mail_invocation_sends_logs_and_closes(self):
        prog = self.program_folder("プログラム フォルダ")
        body = "%NAME 様\r\n\r\n07:30 のアラームです。\r\n.で始まる行\r\n以上\r\n"
        with open(os.path.join(prog, "wtp_007.txt"), "wb") as f:
            f.write(sjis(body))
        attach_bytes = bytes(range(256)) * 16 + b"\x00\r\n.\r\nend"
        attach_path = os.path.join(prog, "添付資料 v2.bin")
        with open(attach_path, "wb") as f:
            f.write(attach_bytes)
        with open(os.path.join(prog, "WtpSendInf.txt"), "wb") as f:
            f.write(sjis("Name=鈴木一郎\r\nAddress=ichiro@example.net\r\nTitle=アラーム 07:30 起床\r\n"
                         f"TextFile={prog}/wtp_007.txt\r\nBinFile={attach_path}\r\n"))
        before = len(self.stored_mails())

        # Minimized, as Chimko starts it.
        env = program_env(os.path.join(self.root, "xdg-runtime"), PLATFORM_SHOW_WINDOW="minimized",
                          WINGTAP_TRANSCRIPT=os.path.join(self.root, "transcript.txt"))
        started = time.monotonic()
        r = subprocess.run([os.path.join(prog, "Wingtap"), "/sendinf=WtpSendInf.txt /sendon /quit"],
                           env=env, capture_output=True, timeout=RUN_LIMIT)
        elapsed = time.monotonic() - started
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        # The send starts on the third tick and the program closes two ticks
        # after it: never at once.
        self.assertGreater(elapsed, 3.5)

        mails = self.stored_mails()
        self.assertEqual(before + 1, len(mails))
        msg = [m for m in mails if "ichiro@example.net" in str(m["to"])][0]
        self.assertEqual("アラーム 07:30 起床", str(msg["subject"]))
        self.assertEqual("山田花子", msg["from"].addresses[0].display_name)
        self.assertEqual("hanako@example.jp", msg["from"].addresses[0].addr_spec)
        self.assertEqual("鈴木一郎", msg["to"].addresses[0].display_name)
        self.assertEqual("ichiro@example.net", msg["to"].addresses[0].addr_spec)
        text_part = msg.get_body(preferencelist=("plain",))
        self.assertEqual("iso-2022-jp", text_part.get_content_charset())
        got = text_part.get_content().replace("\r\n", "\n")
        expected = body.replace("%NAME", "鈴木一郎").replace("\r\n", "\n")
        self.assertEqual(expected, got[:len(expected)])
        self.assertEqual("", got[len(expected):].strip())
        attachments = list(msg.iter_attachments())
        self.assertEqual(1, len(attachments))
        self.assertEqual("添付資料 v2.bin", attachments[0].get_filename())
        self.assertEqual(attach_bytes, attachments[0].get_content())

        # The log entry and the kept copy.
        logs = os.listdir(os.path.join(prog, "log"))
        self.assertEqual(1, len(logs))
        self.assertRegex(logs[0], r"^Wingtap_\d{6}\.txt$")
        with open(os.path.join(prog, "log", logs[0]), "rb") as f:
            log = f.read()
        self.assertTrue(log.startswith(sjis("☆ [送信成功]  ")), log[:40])
        self.assertIn(sjis("　　　宛先名: 鈴木一郎\r\n"), log)
        self.assertIn(sjis(f"添付ファイル: {attach_path}\r\n\r\n"), log)
        kept = os.listdir(os.path.join(prog, "keep"))
        self.assertEqual(1, len(kept))
        self.assertRegex(kept[0], r"^\d{8}_\d{6}\(00\)_鈴木一郎\.txt$")
        with open(os.path.join(prog, "keep", kept[0]), "rb") as f:
            self.assertEqual(sjis(body.replace("%NAME", "鈴木一郎")), f.read())

        # The exit writes: both store files, the settings file private.
        self.assertEqual(896, os.path.getsize(os.path.join(prog, "SenderInf.wtp")))
        self.assertEqual(0o600, os.stat(os.path.join(prog, "SenderInf.wtp")).st_mode & 0o777)
        self.assertEqual(776, os.path.getsize(os.path.join(prog, "Wingtap.cfg")))

        # The password shows nowhere: not on the output, in the log or the transcript.
        secret = PASSWORD.encode()
        self.assertNotIn(secret, r.stdout + r.stderr + log)
        with open(env["WINGTAP_TRANSCRIPT"], "rb") as f:
            transcript = f.read()
        self.assertIn(b"USER " + LOGIN.encode(), transcript)
        self.assertNotIn(secret, transcript)
        with open(os.path.join(prog, "SenderInf.wtp"), "rb") as f:
            self.assertNotIn(secret, f.read())
        with open(os.path.join(self.root, "dovecot.log"), encoding="utf-8", errors="replace") as f:
            self.assertIn(f"Login: user=<{LOGIN}>", f.read())

    def test_termination_signal_takes_the_normal_exit(self):
        prog = self.program_folder("signal")
        proc = subprocess.Popen([os.path.join(prog, "Wingtap")], env=program_env(os.path.join(self.root, "xdg-runtime")),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            # The document makes the two folders at start; the window follows.
            deadline = time.monotonic() + WAIT
            while not os.path.isdir(os.path.join(prog, "log")) and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertTrue(os.path.isdir(os.path.join(prog, "keep")))
            time.sleep(1)
            self.assertFalse(os.path.exists(os.path.join(prog, "Wingtap.cfg")))
            proc.send_signal(signal.SIGTERM)
            out, err = proc.communicate(timeout=WAIT)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertEqual(0, proc.returncode, err)
        self.assertEqual(776, os.path.getsize(os.path.join(prog, "Wingtap.cfg")))
        self.assertEqual(896, os.path.getsize(os.path.join(prog, "SenderInf.wtp")))
        with open(os.path.join(prog, "Wingtap.cfg"), "rb") as f:
            cfg = f.read()
        self.assertEqual(64, int.from_bytes(cfg[0:4], "little", signed=True))

    def test_help_and_version(self):
        r = subprocess.run([WINGTAP, "--version"], capture_output=True, timeout=WAIT)
        self.assertEqual(0, r.returncode)
        self.assertRegex(r.stdout.decode(), r"^Wingtap Version \d+\.\d+\n$")
        r = subprocess.run([WINGTAP, "--help"], capture_output=True, timeout=WAIT)
        self.assertEqual(0, r.returncode)
        self.assertIn("/sendinf=", r.stdout.decode())
        self.assertIn("/sendon", r.stdout.decode())


if __name__ == "__main__":
    unittest.main()
