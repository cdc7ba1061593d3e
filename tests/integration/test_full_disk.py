"""Wingtap's send log and kept copies on a full disk: a mail goes out through
real servers while the log and keep folders have no room left. The log entry
is written whole or not at all and the kept copy is whole or absent; once
there is room again the next entry follows the old ones whole.

The full disk is a small tmpfs mounted for the test (root only); the same
checks also run with a file size limit (RLIMIT_FSIZE) on the program, which
cuts a write short the same way wherever the folders are."""
import datetime
import errno
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wingtap_programs as wp  # noqa: E402
from mail_servers import WAIT, MailServers  # noqa: E402
from wingtap_programs import SENDER_TOOL, WINGTAP, sjis  # noqa: E402

LOGIN = "taro"
PASSWORD = "pw-full-disk-7731"
RUN_LIMIT = 60
PAGE = 4096
ROOM = 100  # bytes left in the log file's last page


def mount_tmpfs(path, size):
    """Mounts a tmpfs of size bytes at path; False where that is not allowed."""
    if os.getuid() != 0 or shutil.which("mount") is None:
        return False
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs", path],
                       capture_output=True, timeout=WAIT)
    return r.returncode == 0


def fill(folder):
    """Writes a file in folder until the file system has no room at all."""
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
        for chunk in (PAGE, 1):
            try:
                while True:
                    f.write(b"\0" * chunk)
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise


@unittest.skipUnless(os.path.exists(WINGTAP) and os.path.exists(SENDER_TOOL),
                     "Wingtap or wingtap_sender_file_tool not built")
class FullDiskTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.servers = MailServers("wingtap-full-", LOGIN, PASSWORD)

    @classmethod
    def tearDownClass(cls):
        cls.servers.close("full_disk_")

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="full-disk-", dir=self.servers.root)
        self.prog = wp.program_folder(os.path.join(self.root, "prog"), "山田太郎", "taro@example.jp",
                                      f"127.0.0.1:{self.servers.smtp_port}", f"127.0.0.1:{self.servers.pop3_port}",
                                      LOGIN, PASSWORD)
        # A body larger than the room left, so its kept copy cannot fit.
        self.body = sjis("本日の連絡です。\r\n") * 400
        with open(os.path.join(self.prog, "body.txt"), "wb") as f:
            f.write(self.body)
        with open(os.path.join(self.prog, "WtpSendInf.txt"), "wb") as f:
            f.write(sjis("Name=鈴木\r\nAddress=suzuki@example.net\r\nTitle=満杯\r\n"
                         f"TextFile={self.prog}/body.txt\r\n"))
        self.mounted = None

    def tearDown(self):
        if self.mounted:
            subprocess.run(["umount", self.mounted], capture_output=True, timeout=WAIT)
        shutil.rmtree(self.root, ignore_errors=True)

    def log_name(self):
        return "Wingtap_" + datetime.datetime.now().strftime("%Y%m") + ".txt"

    def folders_on(self, disk):
        """log/ and keep/ of the program folder lie on disk (symbolic links)."""
        for name in ("log", "keep"):
            os.mkdir(os.path.join(disk, name))
            os.symlink(os.path.join(disk, name), os.path.join(self.prog, name))
        # Earlier entries fill the log up to ROOM bytes before a page's end.
        old = (sjis("☆ [送信成功]  以前の記録\r\n") * 400)[:PAGE - ROOM - 2] + b"\r\n"
        with open(os.path.join(disk, "log", self.log_name()), "wb") as f:
            f.write(old)
        return old

    def send(self, limit=None):
        def limited():
            if limit is not None:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        env = wp.program_env(os.path.join(self.root, "xdg"))
        before = len(self.servers.stored_mails())
        r = subprocess.run([os.path.join(self.prog, "Wingtap"), "/sendinf=WtpSendInf.txt /sendon /quit"],
                           env=env, capture_output=True, timeout=RUN_LIMIT, preexec_fn=limited)
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        return len(self.servers.stored_mails()) - before

    def read(self, *parts):
        with open(os.path.join(*parts), "rb") as f:
            return f.read()

    def check_records(self, disk, old, make_room):
        log_path = os.path.join(disk, "log", self.log_name())
        # The mail went out; neither record could be written whole.
        self.assertEqual(1, self.send_full())
        self.assertEqual(old, self.read(log_path), "the log keeps no part of an entry")
        self.assertEqual([], os.listdir(os.path.join(disk, "keep")), "no empty or cut kept copy")

        make_room()
        self.assertEqual(1, self.send())
        log = self.read(log_path)
        self.assertTrue(log.startswith(old))
        entry = log[len(old):]
        self.assertTrue(entry.startswith(sjis("☆ [送信成功]  ")), entry[:40])
        self.assertTrue(entry.endswith(sjis("本文ファイル: " + self.prog + "/body.txt\r\n添付ファイル: \r\n\r\n")))
        self.assertEqual(1, entry.count(sjis("宛先アドレス: ")))
        kept = os.listdir(os.path.join(disk, "keep"))
        self.assertEqual(1, len(kept))
        self.assertEqual(self.body, self.read(disk, "keep", kept[0]))

    def test_full_tmpfs(self):
        disk = os.path.join(self.root, "disk")
        os.mkdir(disk)
        if not mount_tmpfs(disk, 16 * PAGE):
            self.skipTest("no tmpfs can be mounted here (the file size limit test covers it)")
        self.mounted = disk
        old = self.folders_on(disk)
        self.send_full = lambda: (fill(disk), self.send())[1]
        self.check_records(disk, old, lambda: os.unlink(os.path.join(disk, "filler")))

    def test_file_size_limit(self):
        disk = os.path.join(self.root, "disk")
        os.mkdir(disk)
        old = self.folders_on(disk)
        # No file of the program may grow past the log's old size + ROOM.
        self.send_full = lambda: self.send(limit=len(old) + ROOM)
        self.check_records(disk, old, lambda: None)


if __name__ == "__main__":
    unittest.main()
