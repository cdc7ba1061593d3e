"""Wingtap --transport: the settings from a terminal, through the real program.

Print, set (a password from standard input), print again in a program folder of
its own; the printed lines set the same on a second folder; refusals exit 2
with a message and leave the file alone; no password reaches standard output
or standard error; --help lists the keys. No window opens (no display is set).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wingtap_programs import WINGTAP  # noqa: E402
LIMIT = 30  # seconds for one run

KEYS = ["smtp-security", "pop3-security", "auth", "clear-auth", "auth-user", "pop3-login",
        "password-command", "token-command", "ca-file", "keyring"]


class TransportSwitch(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="wtp-transport-")
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env["QT_QPA_PLATFORM"] = "offscreen"

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def folder(self, name):
        path = os.path.join(self.tmp, name)
        os.makedirs(path, exist_ok=True)
        shutil.copy(WINGTAP, path)
        return path

    def run_switch(self, folder, args, stdin=""):
        p = subprocess.run([os.path.join(folder, "Wingtap"), "--transport", *args], input=stdin.encode(),
                           capture_output=True, timeout=LIMIT, env=self.env)
        return p.returncode, p.stdout.decode(), p.stderr.decode()

    def test_print_set_print_and_back_on_another_folder(self):
        a = self.folder("a")
        rc, out, err = self.run_switch(a, [])
        self.assertEqual(rc, 0, err)
        self.assertEqual([line.split("=", 1)[0] for line in out.splitlines()], KEYS)
        self.assertFalse(os.path.exists(os.path.join(a, "SenderTls.wtp")))

        args = ["smtp-security=tls", "auth=xoauth2", "auth-user=花子@example.jp", "pop3-login=off",
                "token-command=/home/me/bin/get-token 'my account'", "keyring=off", "auth-password=-"]
        rc, out, err = self.run_switch(a, args, stdin="Tr4nsport-Secret\n")
        self.assertEqual(rc, 0, err)
        self.assertEqual(out, "")
        self.assertEqual(os.stat(os.path.join(a, "SenderTls.wtp")).st_mode & 0o777, 0o600)
        with open(os.path.join(a, "SenderTls.wtp"), "rb") as f:
            self.assertNotIn(b"Secret", f.read())

        rc, printed, err = self.run_switch(a, [])
        self.assertEqual(rc, 0, err)
        for line in args[:-1]:
            self.assertIn(line + "\n", printed)
        self.assertNotIn("Secret", printed + err)

        b = self.folder("b")
        rc, _, err = self.run_switch(b, printed.splitlines())
        self.assertEqual(rc, 0, err)
        self.assertEqual(self.run_switch(b, [])[1], printed)

    def test_refusals_exit_two_and_leave_the_file(self):
        a = self.folder("a")
        self.assertEqual(self.run_switch(a, ["auth=plain"])[0], 0)
        with open(os.path.join(a, "SenderTls.wtp"), "rb") as f:
            before = f.read()
        for args, stdin in [(["auth=kerberos"], ""), (["auth-password=Secret-on-argv"], ""),
                            (["auth-password=-"], ""), (["nonsense"], ""), (["auth=oauthbearer"], "")]:
            with self.subTest(args=args):
                rc, out, err = self.run_switch(a, args, stdin)
                self.assertEqual(rc, 2)
                self.assertEqual(out, "")
                self.assertIn("Wingtap --transport: ", err)
                self.assertNotIn("Secret", err)
                with open(os.path.join(a, "SenderTls.wtp"), "rb") as f:
                    self.assertEqual(f.read(), before)

    def test_help_lists_the_keys(self):
        p = subprocess.run([WINGTAP, "--help"], capture_output=True, timeout=LIMIT, env=self.env)
        self.assertEqual(p.returncode, 0)
        text = p.stdout.decode()
        self.assertIn("--transport", text)
        for key in KEYS + ["auth-password=-", "pop3-password=-"]:
            self.assertIn(key, text)


if __name__ == "__main__":
    unittest.main()
