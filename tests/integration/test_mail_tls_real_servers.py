"""Encrypted and authenticated mail through real servers on loopback.

The test makes a throwaway certificate authority and server certificates with
the openssl command (a good one for "localhost", an expired one, one for
another host name, one from an authority the client does not trust), then
starts aiosmtpd with STARTTLS and AUTH, with TLS from the first byte, and in
clear text, and Dovecot with STLS and with TLS from the first byte. Each
connection passes a wire tap that keeps what the client sent.

A mail sent in each mode arrives and Python's email package decodes it; every
refusal (wrong host name, unknown authority, expired certificate, STARTTLS or
STLS not offered, AUTH over clear text, wrong password) gives its message,
and neither the server nor the wire saw a password, a login or an envelope in
clear text. The transcript shows the order of what happened.
"""
import base64
import email
import email.policy
import mailbox
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mail_servers import WAIT, MailServers  # noqa: E402
from tls_peers import SmtpServers, TestCertificates, WireTap  # noqa: E402

BIN_DIR = os.environ.get("BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
TOOL = os.path.join(BIN_DIR, "mail_send_tool")

LOGIN = "alice"
PASSWORD = "pw-Tls-Integration-9"
BODY = "%NAME 様\r\n\r\n本日の会議は十時からです。\r\nよろしくお願いします。\r\n"

# What must never cross the wire in clear text (nor show in a transcript).
SECRETS = [PASSWORD.encode(), base64.b64encode(PASSWORD.encode()),
           base64.b64encode(b"\0" + LOGIN.encode() + b"\0" + PASSWORD.encode())]
CLEAR_FORBIDDEN = [b"AUTH", b"MAIL FROM", b"RCPT TO", b"USER ", b"PASS "] + SECRETS


@unittest.skipUnless(os.path.exists(TOOL), "mail_send_tool not built")
class TlsRealServersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="wingtap-tls-")
        os.chmod(cls.root, 0o755)
        cls.certs = TestCertificates(os.path.join(cls.root, "certs"))
        c = cls.certs
        cls.smtp = SmtpServers(cls.root, LOGIN, PASSWORD, {
            "starttls": ("starttls", c.good),
            "tls": ("tls", c.good),
            "clear": ("plain", None),
            "expired": ("starttls", c.expired),
            "wrong_name": ("starttls", c.wrong_name),
            "unknown_issuer": ("starttls", c.unknown_issuer),
            "silent": ("tls-silent", c.good),
        })
        cls.pop3 = None
        cls.pop3_clear = None
        try:
            cls.pop3 = MailServers("wingtap-tls-pop3-", LOGIN, PASSWORD, tls=c.good, smtp=False)
            cls.pop3_clear = MailServers("wingtap-tls-pop3c-", LOGIN, PASSWORD, smtp=False)
        except Exception:
            cls.tearDownClass()
            raise
        cls.text = os.path.join(cls.root, "body.txt")
        with open(cls.text, "wb") as f:
            f.write(BODY.encode("cp932"))

    @classmethod
    def tearDownClass(cls):
        cls.smtp.close()
        for servers, prefix in ((cls.pop3, "mail_tls_pop3_"), (cls.pop3_clear, "mail_tls_pop3_clear_")):
            if servers:
                servers.close(prefix)
        artifacts = os.environ.get("TEST_ARTIFACT_DIR")
        if artifacts:
            os.makedirs(artifacts, exist_ok=True)
            for name in ("smtp-servers.out", "smtp-commands.jsonl"):
                if os.path.exists(os.path.join(cls.root, name)):
                    shutil.copy(os.path.join(cls.root, name), os.path.join(artifacts, "mail_tls_" + name))
        shutil.rmtree(cls.root, ignore_errors=True)

    def pop3_port(self, which):
        return {"stls": self.pop3.pop3_port, "tls": self.pop3.pop3s_port,
                "clear": self.pop3_clear.pop3_port}[which]

    def send(self, smtp, smtp_mode="plain", auth=None, pop3=None, pop3_mode="plain", ca=True,
             auth_password="", title="TLS", extra=()):
        """Sends one mail through wire taps; (completed process, smtp tap, pop3 tap, seconds).
        pop3 names a POP3 listener ("stls", "tls", "clear") or is None for no POP3 login."""
        smtp_tap = WireTap(self.smtp.ports[smtp])
        pop3_tap = WireTap(self.pop3_port(pop3 or "clear"))
        try:
            args = [TOOL, "--pop3", f"localhost:{pop3_tap.port}", "--smtp", f"localhost:{smtp_tap.port}",
                    "--login", LOGIN, "--from-name", "山田花子", "--from-address", "hanako@example.jp",
                    "--to-name", "鈴木一郎", "--to-address", "ichiro@example.net", "--title", title,
                    "--text", self.text, "--transcript", "--smtp-mode", smtp_mode, "--pop3-mode", pop3_mode]
            if auth:
                args += ["--auth", auth]
            if pop3 is None:
                args += ["--no-pop3-login"]
            if ca:
                args += ["--ca-file", self.certs.ca]
            args += list(extra)
            start = time.monotonic()
            r = subprocess.run(args, input=(PASSWORD + "\n" + auth_password + "\n").encode(),
                               capture_output=True, timeout=WAIT * 4)
            seconds = time.monotonic() - start
        finally:
            smtp_tap.close()
            pop3_tap.close()
        return r, smtp_tap, pop3_tap, seconds

    def stored(self, server, title):
        box = os.path.join(self.root, "smtp-" + server)
        if not os.path.isdir(box):
            return []
        md = mailbox.Maildir(box, factory=None, create=False)
        mails = [email.message_from_bytes(m.as_bytes(), policy=email.policy.default) for m in md]
        return [m for m in mails if str(m["subject"]) == title]

    def assert_nothing_secret_in_clear(self, *taps):
        for tap in taps:
            wire = tap.sent()
            for word in CLEAR_FORBIDDEN:
                self.assertNotIn(word, wire)

    def assert_transcript_masked(self, stderr):
        with open(self.smtp.record, "rb") as f:
            record = f.read()
        for secret in SECRETS:
            self.assertNotIn(secret, stderr)
            self.assertNotIn(secret.upper(), record)  # the server's own notes of what it read

    def test_mail_in_each_mode_arrives_and_decodes(self):
        rows = [
            # name, smtp server and mode, AUTH, POP3 listener and mode, how the transcript shows AUTH
            ("STARTTLS, AUTH PLAIN, POP3 STLS", "starttls", "starttls", "auto", "stls", "starttls",
             [b"C: AUTH PLAIN ********"]),
            ("TLS, AUTH LOGIN, POP3 in TLS", "tls", "tls", "login", "tls", "tls",
             [b"C: AUTH LOGIN", b"C: ********\n", b"C: ********\n"]),
            ("STARTTLS, AUTH LOGIN, no POP3 login", "starttls", "starttls", "login", None, "plain",
             [b"C: AUTH LOGIN"]),
        ]
        for name, server, mode, auth, pop3, pop3_mode, shown in rows:
            with self.subTest(name):
                logins_before = self.pop3.dovecot_log().count(f"Login: user=<{LOGIN}>")
                commands_before = len(self.smtp.commands(server))
                title = "会議 " + name
                r, smtp_tap, pop3_tap, _ = self.send(server, mode, auth, pop3, pop3_mode, title=title)
                self.assertEqual(0, r.returncode, r.stdout + r.stderr)
                self.assertGreater(int(r.stdout), 0)

                mails = self.stored(server, title)
                self.assertEqual(1, len(mails))
                msg = mails[0]
                self.assertEqual("山田花子", msg["from"].addresses[0].display_name)
                self.assertEqual("ichiro@example.net", msg["to"].addresses[0].addr_spec)
                part = msg.get_body(preferencelist=("plain",))
                self.assertEqual("iso-2022-jp", part.get_content_charset())
                # The end of the data ("CR LF . CR LF") after the text's own
                # last line end leaves one empty line, as in clear text.
                self.assertEqual(BODY.replace("%NAME", "鈴木一郎").replace("\r\n", "\n") + "\n",
                                 part.get_content().replace("\r\n", "\n"))

                # The server read every command in TLS but, in STARTTLS mode,
                # the first EHLO and STARTTLS.
                commands = self.smtp.commands(server)[commands_before:]
                if mode == "starttls":
                    self.assertEqual([("EHLO", False), ("STARTTLS", False)], commands[:2])
                    commands = commands[2:]
                self.assertEqual([(v, True) for v in ("EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT")], commands)

                self.assert_nothing_secret_in_clear(smtp_tap, pop3_tap)
                self.assert_transcript_masked(r.stderr)
                at = 0
                for line in shown:
                    at = r.stderr.find(line, at)
                    self.assertGreaterEqual(at, 0, line)
                    at += len(line)
                self.assertIn(b"* TLS started: TLSv1.", r.stderr)

                logins = self.pop3.dovecot_log().count(f"Login: user=<{LOGIN}>")
                if pop3:
                    self.assertEqual(logins_before + 1, logins)
                    self.assertIn(b"C: PASS ********", r.stderr)
                    # Nothing but STLS before the TLS records begin.
                    self.assertTrue(pop3_tap.sent().startswith(b"STLS\r\n\x16\x03" if pop3_mode == "starttls"
                                                               else b"\x16\x03"), pop3_tap.sent()[:16])
                else:
                    self.assertEqual(logins_before, logins)
                    self.assertEqual(b"", pop3_tap.sent())

    def test_clear_text_auth_where_allowed_reaches_a_clear_server(self):
        title = "平文の認証"
        r, smtp_tap, _, _ = self.send("clear", "plain", "plain", None, title=title, extra=["--allow-clear-auth"])
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        self.assertEqual(1, len(self.stored("clear", title)))
        self.assertRegex(smtp_tap.sent(), rb"EHLO [^\r\n ]+\r\nAUTH PLAIN ")
        self.assert_transcript_masked(r.stderr)

    def test_refusals(self):
        # name, send() arguments, phrases of the message, commands the SMTP
        # server must have read (and nothing else), the POP3 bytes on the wire
        # (None: a TLS handshake that failed).
        handshake = [("EHLO", False), ("STARTTLS", False)]
        rows = [
            ("wrong host name", dict(smtp="wrong_name", smtp_mode="starttls", auth="auto"),
             ["SMTP サーバー localhost:", "の証明書は別のホスト名のものです"], handshake, b""),
            ("unknown authority", dict(smtp="unknown_issuer", smtp_mode="starttls", auth="auto"),
             ["SMTP サーバー localhost:", "不明な認証局", "(TLS: unable to get local issuer certificate)"],
             handshake, b""),
            ("expired certificate", dict(smtp="expired", smtp_mode="starttls", auth="auto"),
             ["の証明書は有効期限が切れています", "(TLS: certificate has expired)"], handshake, b""),
            ("STARTTLS not offered", dict(smtp="clear", smtp_mode="starttls", auth="auto"),
             ["は STARTTLS (暗号化) に対応していません"], [("EHLO", False)], b""),
            ("AUTH over clear text", dict(smtp="clear", smtp_mode="plain", auth="auto", pop3="clear"),
             ["暗号化しない SMTP 接続ではパスワードを送りません"], [], b""),
            ("wrong password", dict(smtp="starttls", smtp_mode="starttls", auth="plain", auth_password="wrong-pw"),
             ["SMTP 認証を受け付けませんでした。", "ユーザー名とパスワードを確認してください。 (535 5.7.8"],
             handshake + [("EHLO", True), ("AUTH", True), ("QUIT", True)], b""),
            ("STLS not offered", dict(smtp="starttls", smtp_mode="starttls", auth="auto", pop3="clear",
                                      pop3_mode="starttls"),
             ["POP3 サーバー localhost:", "が STLS (暗号化の開始) を受け付けませんでした"], [], b"STLS\r\n"),
            ("POP3 certificate from an authority not given", dict(smtp="tls", smtp_mode="tls", auth="auto",
                                                                   pop3="tls", pop3_mode="tls", ca=False),
             ["POP3 サーバー localhost:", "不明な認証局"], [], None),
        ]
        for name, kwargs, phrases, commands, pop3_wire in rows:
            with self.subTest(name):
                counts = {s: self.smtp.mail_count(s) for s in self.smtp.ports}
                before = {s: len(self.smtp.commands(s)) for s in self.smtp.ports}
                r, smtp_tap, pop3_tap, _ = self.send(title="届かない " + name, **kwargs)
                self.assertEqual(1, r.returncode, r.stdout + r.stderr)
                self.assertEqual(b"0\n", r.stdout)
                messages = [line for line in r.stderr.decode().splitlines() if line.startswith("message: ")]
                self.assertEqual(1, len(messages), r.stderr.decode())
                for phrase in phrases + ["送信を中止しました"]:
                    self.assertIn(phrase, messages[0])
                self.assertEqual(counts, {s: self.smtp.mail_count(s) for s in self.smtp.ports})
                server = kwargs["smtp"]
                self.assertEqual(commands, self.smtp.commands(server)[before[server]:])
                self.assert_nothing_secret_in_clear(smtp_tap, pop3_tap)
                self.assert_transcript_masked(r.stderr)
                if pop3_wire is not None:
                    self.assertEqual(pop3_wire, pop3_tap.sent())
                # Nothing is written after TLS failed to start.
                lines = r.stderr.decode().splitlines()
                failed = [i for i, line in enumerate(lines) if line.startswith("* TLS failed")]
                if failed:
                    self.assertEqual([], [line for line in lines[failed[0]:] if line.startswith("C: ")])

    def test_silent_server_after_the_handshake_ends_at_the_time_limit(self):
        r, _, _, seconds = self.send("silent", "tls", "auto", None, extra=["--receive-ms", "500"])
        self.assertEqual(1, r.returncode, r.stdout + r.stderr)
        self.assertIn(b"* TLS started", r.stderr)
        self.assertNotIn(b"\nC: ", r.stderr.partition(b"* TLS started")[2])
        self.assertLess(seconds, 10)

    def test_mails_of_one_run_resume_the_tls_session(self):
        title = "再開"
        r, _, _, _ = self.send("starttls", "starttls", "auto", None, title=title, extra=["--count", "3"])
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        self.assertEqual(b"5\n5\n5\n", r.stdout)
        self.assertEqual(3, len(self.stored("starttls", title)))
        started = [line for line in r.stderr.decode().splitlines() if line.startswith("* TLS started")]
        self.assertEqual(3, len(started))
        self.assertNotIn("resumed", started[0])
        self.assertIn("session resumed", started[1])
        self.assertIn("session resumed", started[2])


if __name__ == "__main__":
    unittest.main()
