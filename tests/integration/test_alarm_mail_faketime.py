"""An alarm mail from end to end: under an offset clock (libfaketime, so the
started Wingtap sees the same clock) a bell of the real Chimko with its mail
action on writes the body and send-info files and starts the real Wingtap from
the same folder; Wingtap logs in to Dovecot, hands the mail to aiosmtpd and
closes. Python's email package reads the stored mail: subject, names and the
body Chimko wrote (header line, message line and footer with the bell's time)."""
import calendar
import collections
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402
import wingtap_programs as wp  # noqa: E402
from chimko_files import sjis  # noqa: E402
from mail_servers import MailServers  # noqa: E402

LOGIN = "taro"
PASSWORD = "pw-Alarm-Mail-3307"
FAKE_START = calendar.timegm((2027, 3, 2, 7, 29, 57))  # three seconds before 07:30 (UTC)


@unittest.skipUnless(os.path.exists(cf.LIBFAKETIME) and os.path.exists(wp.SENDER_TOOL),
                     "libfaketime and wingtap_sender_file_tool are needed")
class AlarmMailEndToEndTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.servers = MailServers("chimko-alarm-mail-", LOGIN, PASSWORD)

    @classmethod
    def tearDownClass(cls):
        cls.servers.close("alarm_mail_")

    def setUp(self):
        self.prog = tempfile.mkdtemp(prefix="program-", dir=self.servers.root)
        for exe in (cr.CHIMKO, wp.WINGTAP):
            shutil.copy2(exe, self.prog)
        wp.write_sender_settings(self.prog, "鈴木太郎", "taro@example.jp", f"127.0.0.1:{self.servers.smtp_port}",
                                 f"127.0.0.1:{self.servers.pop3_port}", LOGIN, PASSWORD)

    def write_files(self, records):
        cf.write_alarm_file(self.prog, records)
        cf.write_options(self.prog, cf.usual_options(useMailSender=1, mailSenderFolder=self.prog.encode() + b"/"))

    def run_chimko_until(self, done, limit=60):
        """Runs Chimko under the offset clock until done() or the limit, then ends it."""
        env = cr.program_env(TZ="UTC", **cf.faked_clock(FAKE_START))
        chimko = subprocess.Popen([os.path.join(self.prog, "Chimko")], cwd=self.prog, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + limit
            while not done() and time.monotonic() < deadline:
                self.assertIsNone(chimko.poll(), "Chimko ended early")
                time.sleep(0.2)
        finally:
            cf.end_with_sigterm(chimko)

    def test_bell_hands_its_mail_to_wingtap_which_sends_it(self):
        records = [{} for _ in range(50)]
        records[6] = cf.daily_bell(7, 30, "朝の会議", mainMessage=sjis("資料を持って行く"), mainMailEnabled=1,
                                   mainMailTo=sjis("山田花子"), mainMailAddress=b"hanako@example.jp",
                                   mainMailHeader=1, mainMailFooter=1)
        self.write_files(records)
        self.run_chimko_until(lambda: len(self.servers.stored_mails()) >= 1)

        mails = [m for m in self.servers.stored_mails() if "hanako@" in str(m["To"])]
        self.assertEqual(len(mails), 1)
        mail = mails[0]
        self.assertEqual(str(mail["Subject"]), "朝の会議")
        self.assertEqual(mail["To"].addresses[0].display_name, "山田花子")
        self.assertEqual(mail["To"].addresses[0].addr_spec, "hanako@example.jp")
        self.assertEqual(mail["From"].addresses[0].display_name, "鈴木太郎")
        lines = mail.get_content().splitlines()
        self.assertEqual(lines[:3], ["朝の会議", "資料を持って行く", ""])
        self.assertIn("-- Chimko ウィングタップ [ 2027年03月02日 07時30分 ] --", lines)
        # Chimko's own hand-off files, and Wingtap's log entry.
        with open(os.path.join(self.prog, "WtpSendInf_007m.txt"), "rb") as f:
            info = f.read()
        self.assertIn(b"TextFile= " + self.prog.encode() + b"/wtp_007.txt\r\n", info)
        self.assertTrue(os.listdir(os.path.join(self.prog, "log")))

    def test_two_bells_of_one_minute_each_send_their_own_mail(self):
        # Two settings ring at 07:30 half a second apart, each with a mail to
        # its own recipient. The sender starts slowly (as on a busy machine:
        # here a wrapper waits two seconds before it runs Wingtap), so the
        # sender started for the first bell reads its send-info file only
        # after the second bell has handed its mail over.
        os.rename(os.path.join(self.prog, "Wingtap"), os.path.join(self.prog, "Wingtap.real"))
        with open(os.path.join(self.prog, "Wingtap"), "w") as f:
            f.write('#!/bin/sh\nsleep 2\nexec "$(dirname "$0")/Wingtap.real" "$@"\n')
        os.chmod(os.path.join(self.prog, "Wingtap"), 0o755)
        records = [{} for _ in range(50)]
        for no, (title, name, address) in {3: ("会議A", "一郎", b"ichiro@example.jp"),
                                           4: ("会議B", "二郎", b"jiro@example.jp")}.items():
            records[no - 1] = cf.daily_bell(7, 30, title, mainMailEnabled=1, mainMailTo=sjis(name),
                                            mainMailAddress=address, mainMailHeader=1, mainMailFooter=0)
        self.write_files(records)
        def mails():
            return collections.Counter((m["To"].addresses[0].addr_spec, str(m["Subject"]))
                                       for m in self.servers.stored_mails())
        before = mails()
        # Both senders close by themselves after sending; the wait after the
        # second mail would also see a third.
        self.run_chimko_until(lambda: sum((mails() - before).values()) >= 2, limit=90)
        time.sleep(6)
        got = mails() - before
        self.assertEqual({("ichiro@example.jp", "会議A"): 1, ("jiro@example.jp", "会議B"): 1}, dict(got))

if __name__ == "__main__":
    unittest.main()
