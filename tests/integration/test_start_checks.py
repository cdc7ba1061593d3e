"""What the real Chimko says at start before it opens its window: an unknown
switch or word on the command line is named in a Japanese message and the
start ends with exit code 2 (Qt's own options still pass); a data folder that
cannot be written is named, with what stands in the way and what to do, as
soon as the program starts, while the user has not changed anything yet."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402
from chimko_runs import CHIMKO  # noqa: E402

MAN_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "desktop", "man", "chimko.1.in")


@unittest.skipUnless(os.path.exists(CHIMKO), "BIN_DIR with Chimko is needed")
class StartChecksTest(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="chimko-start-")
        self.addCleanup(shutil.rmtree, self.base, True)
        self.env = cr.program_env(os.path.join(self.base, "run"), LANG="C.UTF-8", HOME=self.base,
                                  XDG_DATA_HOME=os.path.join(self.base, "share"),
                                  XDG_CACHE_HOME=os.path.join(self.base, "cache"))
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)

    def program_folder(self, where):
        os.makedirs(where, exist_ok=True)
        shutil.copy2(CHIMKO, os.path.join(where, "Chimko"))
        with open(os.path.join(where, "Chimko.alm"), "wb") as f:
            f.write(cf.all_off_alarm_file())
        return where

    def test_an_unknown_switch_is_named_and_ends_with_code_2(self):
        folder = self.program_folder(os.path.join(self.base, "prog"))
        for args, named in ((["--bogus"], "--bogus"), (["-x"], "-x"), (["--show", "--minimised"], "--minimised"),
                            (["stray"], "stray"), (["--kitchen", "3.00", "main", "-q"], "-q"),
                            (["-platform"], "-platform")):
            with self.subTest(args=args):
                r = subprocess.run([os.path.join(folder, "Chimko"), *args], env=self.env, capture_output=True,
                                   timeout=30)
                err = r.stderr.decode()
                self.assertEqual(r.returncode, 2, err)
                self.assertIn('"%s"' % named, err)
                self.assertTrue(err.startswith("Chimko: "), err)
                self.assertTrue("不明" in err or "値を指定" in err, err)
                self.assertEqual(r.stdout, b"")
        self.assertEqual(sorted(os.listdir(folder)), ["Chimko", "Chimko.alm"])  # nothing started, nothing written

    def test_qt_options_still_pass(self):
        folder = self.program_folder(os.path.join(self.base, "prog"))
        # --list with nobody running reads the files and prints; Qt's options,
        # separate or with their value attached, are passed over.
        for args in (["-platform", "offscreen", "--list"], ["--style=Fusion", "-reverse", "--list"]):
            with self.subTest(args=args):
                r = subprocess.run([os.path.join(folder, "Chimko"), *args], env=self.env, capture_output=True,
                                   timeout=30)
                self.assertEqual(r.returncode, 0, r.stderr.decode())
                self.assertNotIn("不明", r.stderr.decode())

    def test_the_manual_page_lists_every_switch_of_the_help(self):
        folder = self.program_folder(os.path.join(self.base, "prog"))
        r = subprocess.run([os.path.join(folder, "Chimko"), "--help"], env=self.env, capture_output=True,
                           timeout=30)
        self.assertEqual(r.returncode, 0)
        switches = set(re.findall(r"(?m)^\s+(--[a-z][a-z-]*)", r.stdout.decode()))
        self.assertIn("--notifications", switches)
        self.assertGreaterEqual(len(switches), 10, switches)
        with open(MAN_PAGE, encoding="utf-8") as f:
            page = f.read().replace("\\-", "-")
        listed = set(re.findall(r"(?m)^\.B[IR]? (--[a-z][a-z-]*)", page))
        self.assertEqual(switches - listed, set(), "switches of --help missing from the manual page")
        self.assertEqual(listed - switches, set(), "switches of the manual page missing from --help")

    def unwritable_folder(self):
        """A program folder whose data folder cannot be written, and how: a
        read-only mount for root (who may write anywhere else), permissions
        0555 for anyone else. None where neither can be arranged."""
        folder = os.path.join(self.base, "prog")
        if os.getuid() != 0:
            self.program_folder(folder)
            data = os.path.join(self.env["XDG_DATA_HOME"], "chimko")
            os.makedirs(data)
            os.chmod(folder, 0o555)
            os.chmod(data, 0o555)
            self.addCleanup(os.chmod, data, 0o755)
            self.addCleanup(os.chmod, folder, 0o755)
            return folder, data, "権限 0555"
        if shutil.which("mount") is None:
            return None
        os.makedirs(folder)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m,mode=0755", "tmpfs", folder],
                           capture_output=True, timeout=30)
        if r.returncode != 0:
            return None
        self.addCleanup(subprocess.run, ["umount", "-l", folder], capture_output=True, timeout=30)
        self.program_folder(folder)
        # The data folder the program falls back on lies on the same mount.
        self.env["XDG_DATA_HOME"] = os.path.join(folder, "share")
        data = os.path.join(folder, "share", "chimko")
        os.makedirs(data)
        r = subprocess.run(["mount", "-o", "remount,ro", folder], capture_output=True, timeout=30)
        if r.returncode != 0:
            return None
        return folder, data, "読み取り専用"

    def test_an_unwritable_data_folder_is_said_at_start(self):
        arranged = self.unwritable_folder()
        if arranged is None:
            self.skipTest("no read-only folder can be arranged here")
        folder, data, why = arranged
        err_path = os.path.join(self.base, "stderr.txt")
        with open(err_path, "wb") as err:
            proc = subprocess.Popen([os.path.join(folder, "Chimko")], cwd="/", env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=err)
        try:
            deadline = time.monotonic() + 20
            text = ""
            while "データフォルダー" not in text and time.monotonic() < deadline:
                self.assertIsNone(proc.poll(), "Chimko ended early: " + text)
                time.sleep(0.1)
                with open(err_path, "rb") as f:
                    text = f.read().decode(errors="replace")
            # Said while the program runs (its box is up), before any change.
            self.assertIsNone(proc.poll())
            self.assertIn(data, text)
            self.assertIn(why, text)
            self.assertIn("保存されず", text)
        finally:
            cf.end_with_sigterm(proc)
        # The signal ended the box; the program took its normal exit path.
        self.assertIsNotNone(proc.poll())

    def test_a_writable_data_folder_says_nothing(self):
        folder = self.program_folder(os.path.join(self.base, "prog"))
        proc = subprocess.Popen([os.path.join(folder, "Chimko")], cwd="/", env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        cr.wait_until_up(self, proc, 20, pause=0.05)
        time.sleep(1.0)  # past the start-up's checks
        _, err = cf.end_with_sigterm(proc)
        self.assertNotIn("データフォルダー", err.decode(errors="replace"))
        self.assertEqual(proc.returncode, 0, err)


if __name__ == "__main__":
    unittest.main()
