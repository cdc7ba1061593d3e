"""A mail goes through real servers: Dovecot for the POP3 login, aiosmtpd for SMTP.

Both servers are started by the test on loopback ports it picks, with every
file in a temporary folder; the mail is sent by mail_send_tool (the mail
session's driver) and read back from aiosmtpd's maildir with Python's email
package, which must decode the names, the subject, the body and the
attachment to exactly what was sent.
"""
import email
import email.policy
import mailbox
import os
import pwd
import grp
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

BIN_DIR = os.environ.get("BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
TOOL = os.path.join(BIN_DIR, "mail_send_tool")
DOVECOT = "/usr/sbin/dovecot"
PYTHON = "/usr/bin/python3"  # Debian's, which has aiosmtpd

LOGIN = "alice"
PASSWORD = "pw-Integration-7"
WAIT = 15  # seconds: the longest any step of this test waits


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_greeting(port, prefix, proc):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise RuntimeError("server ended early with status %s" % proc.returncode)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
                if s.recv(256).startswith(prefix):
                    s.sendall(b"QUIT\r\n")
                    return
        except OSError:
            pass
        time.sleep(0.1)
    raise RuntimeError("no greeting on port %d" % port)


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=WAIT)


def dovecot_config(root, port):
    """Config of a POP3-only Dovecot whose every file lives under root."""
    if os.getuid() == 0:
        internal, internal_group, login_user = "dovecot", "dovecot", "dovenull"
        mail_uid, mail_gid = "nobody", grp.getgrgid(pwd.getpwnam("nobody").pw_gid).gr_name
    else:
        me = pwd.getpwuid(os.getuid()).pw_name
        internal, internal_group, login_user = me, grp.getgrgid(os.getgid()).gr_name, me
        mail_uid, mail_gid = me, internal_group
    return f"""
protocols = pop3
listen = 127.0.0.1
base_dir = {root}/run
state_dir = {root}/state
log_path = {root}/dovecot.log
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
default_internal_user = {internal}
default_internal_group = {internal_group}
default_login_user = {login_user}
mail_location = maildir:{root}/pop3mail/%u
first_valid_uid = 1
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {root}/passwd
}}
userdb {{
  driver = static
  args = uid={mail_uid} gid={mail_gid} home={root}/pop3mail/%u
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {port}
  }}
  inet_listener pop3s {{
    port = 0
  }}
}}
"""


def to_sjis(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("cp932"))


@unittest.skipUnless(os.path.exists(TOOL), "mail_send_tool not built")
class RealServersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="wingtap-mail-")
        os.chmod(cls.root, 0o755)  # the servers' own users look inside
        for d in ("run", "state", "pop3mail", "smtpmail", "files"):
            os.mkdir(os.path.join(cls.root, d))
        os.chmod(os.path.join(cls.root, "pop3mail"), 0o777)
        with open(os.path.join(cls.root, "passwd"), "w") as f:
            f.write(f"{LOGIN}:{{PLAIN}}{PASSWORD}::::::\n")
        os.chmod(os.path.join(cls.root, "passwd"), 0o644)
        conf = os.path.join(cls.root, "dovecot.conf")
        cls.pop3_port = free_port()
        with open(conf, "w") as f:
            f.write(dovecot_config(cls.root, cls.pop3_port))
        cls.smtp_port = free_port()
        cls.logs = []
        cls.procs = []
        try:
            dovecot_log = open(os.path.join(cls.root, "dovecot.out"), "wb")
            cls.logs.append(dovecot_log)
            cls.dovecot = subprocess.Popen([DOVECOT, "-F", "-c", conf], stdout=dovecot_log,
                                           stderr=subprocess.STDOUT)
            cls.procs.append(cls.dovecot)
            smtp_log = open(os.path.join(cls.root, "aiosmtpd.out"), "wb")
            cls.logs.append(smtp_log)
            cls.smtpd = subprocess.Popen(
                [PYTHON, "-m", "aiosmtpd", "-n", "-l", f"127.0.0.1:{cls.smtp_port}",
                 "-c", "aiosmtpd.handlers.Mailbox", os.path.join(cls.root, "smtpmail", "box")],
                stdout=smtp_log, stderr=subprocess.STDOUT)
            cls.procs.append(cls.smtpd)
            wait_for_greeting(cls.pop3_port, b"+OK", cls.dovecot)
            wait_for_greeting(cls.smtp_port, b"220", cls.smtpd)
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for p in cls.procs:
            stop(p)
        for f in cls.logs:
            f.close()
        artifacts = os.environ.get("TEST_ARTIFACT_DIR")
        if artifacts:
            os.makedirs(artifacts, exist_ok=True)
            for name in ("dovecot.log", "dovecot.out", "aiosmtpd.out"):
                src = os.path.join(cls.root, name)
                if os.path.exists(src):
                    shutil.copy(src, os.path.join(artifacts, "mail_real_servers_" + name))
        shutil.rmtree(cls.root, ignore_errors=True)

    def stored_mails(self):
        box = os.path.join(self.root, "smtpmail", "box")
        if not os.path.isdir(box):
            return []
        md = mailbox.Maildir(box, factory=None, create=False)
        return [email.message_from_bytes(m.as_bytes(), policy=email.policy.default) for m in md]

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
