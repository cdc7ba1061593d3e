"""Wingtap's switches through the real program.

A switch it does not take ends it at once with exit status 2 and a Japanese
message naming the switch on standard error, before any window: these runs
have no display at all, so a start that went on to open one would fail
otherwise. The switches it takes (with Qt's own options) still pass, and a
real start with them runs to its end. The manual page lists exactly the
switches of --help, and the parser takes every one of them.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wingtap_programs import WINGTAP  # noqa: E402
MAN_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "desktop", "man", "wingtap.1.in")
LIMIT = 30  # seconds for one run

# (arguments, the unknown switches the message must name, in order)
UNKNOWN = [
    (["--bogus"], ["--bogus"]),
    (["/bogus"], ["/bogus"]),
    (["-x"], ["-x"]),
    (["/quitx"], ["/quitx"]),
    (["/sendinf=WtpSendInf.txt", "/sendon", "/quit", "/nosuch"], ["/nosuch"]),
    (["/option", "--transport"], ["--transport"]),
    (["-reverse=1"], ["-reverse=1"]),
    (["/bogus", "-x", "--help"], ["/bogus", "-x"]),
    (["/bogus", "--version"], ["/bogus"]),
]

# Taken by the parser: with --version the program prints its version and ends
# without a window, so nothing here opens one.
KNOWN = [
    ["/maddropen"], ["/gaddropen"], ["/maddrselect"], ["/gaddrselect"], ["/option"], ["/sender"],
    ["/quit"], ["/sendon/quit"], ["/sendinf=WtpSendInf.txt", "/sendon", "/quit"],
    # A path with blanks and dashes in it is the path, not switches.
    ["/sendinf=/tmp/my -x dir/a.txt", "/sendon"], ["/sendinf=", "/tmp/x.txt", "/quit"],
    # Qt's own options, a value apart or attached.
    ["-platform", "offscreen", "/quit"], ["--style=fusion", "-reverse"], ["-platformpluginpath", "/usr/lib/qt6"],
]


@unittest.skipUnless(os.path.exists(WINGTAP), "BIN_DIR with Wingtap is needed")
class WingtapSwitches(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="wtp-switches-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        shutil.copy(WINGTAP, self.folder)
        self.exe = os.path.join(self.folder, "Wingtap")
        # No display: a run that tried to open a window could not.
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        self.env.update(LANG="C.UTF-8", HOME=self.folder, XDG_DATA_HOME=os.path.join(self.folder, "share"))

    def run_wingtap(self, args, env=None):
        p = subprocess.run([self.exe, *args], capture_output=True, timeout=LIMIT, env=env or self.env)
        return p.returncode, p.stdout.decode(), p.stderr.decode()

    def test_an_unknown_switch_ends_with_status_2_naming_it(self):
        for args, unknown in UNKNOWN:
            with self.subTest(args=args):
                rc, out, err = self.run_wingtap(args)
                self.assertEqual(rc, 2, err)
                self.assertEqual(out, "")
                self.assertEqual(re.findall(r'Wingtap: 不明なスイッチ "([^"]*)" です', err), unknown, err)
        # Nothing was written: it ended before the files.
        self.assertEqual(sorted(os.listdir(self.folder)), ["Wingtap"])

    def test_known_switches_and_qt_options_pass(self):
        for args in KNOWN:
            with self.subTest(args=args):
                rc, out, err = self.run_wingtap(args + ["--version"])
                self.assertEqual(rc, 0, err)
                self.assertTrue(out.startswith("Wingtap Version "), out)
                self.assertEqual(err, "")

    def test_a_start_with_known_switches_runs_to_its_end(self):
        env = dict(self.env, QT_QPA_PLATFORM="offscreen")
        for args in (["/quit"], ["-platform", "offscreen", "/sendinf=missing.txt", "/sendon", "/quit"]):
            with self.subTest(args=args):
                rc, _, err = self.run_wingtap(args, env)
                self.assertEqual(rc, 0, err)
                self.assertNotIn("不明なスイッチ", err)

    def test_transport_keeps_its_own_switches(self):
        rc, out, err = self.run_wingtap(["--transport"])
        self.assertEqual(rc, 0, err)
        self.assertIn("smtp-security=", out)
        rc, out, err = self.run_wingtap(["--transport", "smtp-security=tls", "keyring=off"])
        self.assertEqual(rc, 0, err)
        rc, out, err = self.run_wingtap(["--transport", "--bogus"])
        self.assertEqual(rc, 2)
        self.assertIn("Wingtap --transport: ", err)

    def test_the_manual_page_lists_the_switches_of_the_help_and_the_parser_takes_them(self):
        rc, help_text, err = self.run_wingtap(["--help"])
        self.assertEqual(rc, 0, err)
        in_help = set(re.findall(r"(?m)^\s+((?:--|/)[a-z][a-z-]*=?)", help_text))
        self.assertEqual(len(in_help), 12, in_help)
        with open(MAN_PAGE, encoding="utf-8") as f:
            page = f.read().replace("\\-", "-")
        listed = set(re.findall(r"(?m)^\.B[IR]? ((?:--|/)[a-z][a-z-]*=?)", page))
        self.assertEqual(in_help - listed, set(), "switches of --help missing from the manual page")
        self.assertEqual(listed - in_help, set(), "switches of the manual page missing from --help")
        for switch in sorted(listed - {"--help", "--version", "--transport"}):
            with self.subTest(switch=switch):
                rc, _, err = self.run_wingtap([switch + ("x.txt" if switch.endswith("=") else ""), "--version"])
                self.assertEqual(rc, 0, err)
                rc, _, err = self.run_wingtap([switch.rstrip("=") + "zz", "--version"])
                self.assertEqual(rc, 2, f"{switch}zz was taken")


if __name__ == "__main__":
    unittest.main()
