"""A mail goes through real servers: Dovecot for the POP3 login, aiosmtpd for SMTP.

Both servers are started by the test on loopback ports it picks, with every
file in a temporary folder; the mail is sent by mail_send_tool (the mail
session's driver) and read back from aiosmtpd's maildir with Python's email
package, which must decode the names, the subject, the body and the
attachment to exactly what was sent.
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mail_servers import WAIT, MailServers  # noqa: E402

BIN_DIR = os.environ.get("BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
TOOL = os.path.join(BIN_DIR, "mail_send_tool")

LOGIN = "alice"
PASSWORD = "pw-Integration-7"


def to_sjis(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("cp932"))


@unittest.skipUnless(os.path.exists(TOOL), "mail_send_tool not built")
class RealServersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.servers = MailServers("wingtap-mail-", LOGIN, PASSWORD, folders=("files",))
        cls.root = cls.servers.root
        cls.pop3_port = cls.servers.pop3_port
        cls.smtp_port = cls.servers.smtp_port

    @classmethod
    def tearDownClass(cls):
        cls.servers.close("mail_real_servers_")

    def stored_mails(self):
        return self.servers.stored_mails()

    def send(self, password, attach=None, **texts):
        args = [TOOL, "--pop3", f"127.0.0.1:{self.pop3_port}", "--smtp", f"127.0.0.1:{self.smtp_port}",
                "--login", LOGIN]
        for k, v in texts.items():
            args += ["--" + k.replace("_", "-"), v]
        if attach:
            args += ["--attach", attach]
        return subprocess.run(args, input=(password + "\n").encode(), capture_output=True, timeout=WAIT * 2)

    def test_japanese_mail_with_attachment_decodes_to_what_was_sent(self):
        body = "%NAME 様\r\n\r\n明日の会議は十時からです。\r\n.で始まる行\r\nよろしくお願いします。\r\n"
        text_path = os.path.join(self.root, "files", "本文.txt")
        to_sjis(text_path, body)
        attach_bytes = bytes(range(256)) * 40 + b"\x00\r\n.\r\nend"
        attach_path = os.path.join(self.root, "files", "資料.bin")
        with open(attach_path, "wb") as f:
            f.write(attach_bytes)
        before = len(self.stored_mails())

        r = self.send(PASSWORD, attach=attach_path, from_name="山田花子", from_address="hanako@example.jp",
                      to_name="鈴木一郎", to_address="ichiro@example.net", title="会議のお知らせ 10:00",
                      text=text_path)
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        self.assertGreater(int(r.stdout), 0)

        mails = self.stored_mails()
        self.assertEqual(before + 1, len(mails))
        mine = [m for m in mails if "ichiro@example.net" in str(m["to"])]
        self.assertEqual(1, len(mine))
        msg = mine[0]
        self.assertEqual("会議のお知らせ 10:00", str(msg["subject"]))
        self.assertEqual("山田花子", msg["from"].addresses[0].display_name)
        self.assertEqual("hanako@example.jp", msg["from"].addresses[0].addr_spec)
        self.assertEqual("鈴木一郎", msg["to"].addresses[0].display_name)
        self.assertEqual("ichiro@example.net", msg["to"].addresses[0].addr_spec)

        text_part = msg.get_body(preferencelist=("plain",))
        self.assertEqual("iso-2022-jp", text_part.get_content_charset())
        got = text_part.get_content().replace("\r\n", "\n")
        # The layout leaves one empty line between the text and the next boundary,
        # which a MIME reader keeps as the part's last line end.
        self.assertEqual(body.replace("%NAME", "鈴木一郎").replace("\r\n", "\n") + "\n", got)

        attachments = list(msg.iter_attachments())
        self.assertEqual(1, len(attachments))
        self.assertEqual("資料.bin", attachments[0].get_filename())
        self.assertEqual(attach_bytes, attachments[0].get_content())

        # The POP3 login really took place before the SMTP connection.
        with open(os.path.join(self.root, "dovecot.log"), encoding="utf-8", errors="replace") as f:
            self.assertIn(f"Login: user=<{LOGIN}>", f.read())

    def test_refused_pop3_login_sends_nothing(self):
        text_path = os.path.join(self.root, "files", "short.txt")
        to_sjis(text_path, "テスト\r\n")
        before = len(self.stored_mails())
        r = self.send("wrong-password", from_name="山田花子", from_address="hanako@example.jp",
                      to_name="鈴木一郎", to_address="ichiro@example.net", title="届かない", text=text_path)
        self.assertEqual(1, r.returncode, r.stdout + r.stderr)
        self.assertEqual(b"0\n", r.stdout)
        self.assertNotIn(b"wrong-password", r.stdout + r.stderr)
        self.assertEqual(before, len(self.stored_mails()))


if __name__ == "__main__":
    unittest.main()
