"""make install, run from a temporary prefix: "cmake --install" of this build
puts both programs and the user guide in <prefix>/lib/chimko, launchers in
<prefix>/bin, menu entries that desktop-file-validate accepts, the icons in
every size and the manual pages. The
installed Chimko, started offscreen through its launcher, keeps its files next
to itself while that folder is writable; when the folder is read-only (0555) it
reads the files a user copied into $XDG_DATA_HOME/chimko/ and writes there,
and so does Wingtap. The uninstall script removes what the install recorded
and leaves every data file alone.

Root may write into a 0555 folder, so for root a read-only program folder is
writable after all (its files stay there, which is checked); the data folder
case is then run as the user "nobody".
"""
import os
import pwd
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402
from chimko_files import morning_alarm_file as alarm_file  # noqa: E402
from chimko_runs import BIN_DIR  # noqa: E402

BUILD_DIR = os.path.dirname(os.path.abspath(BIN_DIR))
SOURCE_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
UNINSTALL = os.path.join(SOURCE_ROOT, "desktop", "uninstall.cmake")
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SOUNDS = ["CloseBell.wav", "KtmBell.wav", "Malarm.wav", "Salarm.wav"]  # beside the programs
BESIDE = SOUNDS + ["guide.html"]  # what is installed beside the programs, with the user guide
WAIT = 30  # seconds for a program to come up or to end


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def nobody():
    try:
        return pwd.getpwnam("nobody")
    except KeyError:
        return None


@unittest.skipUnless(os.path.exists(os.path.join(BUILD_DIR, "cmake_install.cmake")), "a configured build is needed")
class InstallTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="chimko-install-")
        os.chmod(self.root, 0o755)  # reachable for "nobody" too
        self.prefix = os.path.join(self.root, "prefix")
        self.programs = os.path.join(self.prefix, "lib", "chimko")
        self.manifest = self.install()
        self.user = None  # None: the programs run as the test's own user

    def tearDown(self):
        for dirpath, dirnames, _ in os.walk(self.root):
            for d in dirnames:
                os.chmod(os.path.join(dirpath, d), 0o755)
        shutil.rmtree(self.root, ignore_errors=True)

    def install(self):
        """Installs this build into the prefix; returns the list of installed
        files. cmake writes the list into the build folder, where make uninstall
        reads it: whatever was there before is put back."""
        recorded = os.path.join(BUILD_DIR, "install_manifest.txt")
        saved = None
        if os.path.exists(recorded):
            with open(recorded, "rb") as f:
                saved = f.read()
        try:
            r = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", self.prefix],
                               capture_output=True, timeout=120)
            self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
            manifest = os.path.join(self.root, "install_manifest.txt")
            shutil.copyfile(recorded, manifest)
        finally:
            if saved is None:
                if os.path.exists(recorded):
                    os.remove(recorded)
            else:
                with open(recorded, "wb") as f:
                    f.write(saved)
        return manifest

    def installed(self):
        with open(self.manifest, encoding="utf-8") as f:
            return [line for line in f.read().splitlines() if line]

    def folder_for_user(self, *parts, mode=None):
        """A folder the programs' user owns (a runtime folder must be closed
        to others, or the programs use one in /tmp instead)."""
        path = os.path.join(self.root, *parts)
        os.makedirs(path, exist_ok=True)
        self.give_to_user(path)
        if mode is not None:
            os.chmod(path, mode)
        return path

    def give_to_user(self, path):
        if self.user:
            os.chown(path, self.user.pw_uid, self.user.pw_gid)

    def env(self, xdg):
        env = cr.program_env(LANG="C.UTF-8", HOME=self.folder_for_user("home"), XDG_DATA_HOME=xdg,
                             XDG_RUNTIME_DIR=self.folder_for_user("runtime", mode=0o700))
        env.pop("DISPLAY", None)
        return env

    def popen_args(self):
        if not self.user:
            return {}
        return dict(user=self.user.pw_uid, group=self.user.pw_gid, extra_groups=[])

    def run_program(self, args, xdg):
        return subprocess.run(args, cwd="/", env=self.env(xdg), capture_output=True, timeout=WAIT,
                              **self.popen_args())

    def start_and_stop(self, exe, xdg):
        """Starts a program, waits until it has its window up, ends it with
        SIGTERM (the normal exit path, which writes the files)."""
        proc = subprocess.Popen([exe], cwd="/", env=self.env(xdg), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, **self.popen_args())
        try:
            cr.wait_until_up(self, proc, WAIT, what=exe)
            time.sleep(1)
            _, err = cr.end_or_fail(self, proc, WAIT)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        self.assertEqual(proc.returncode, 0, err.decode(errors="replace"))

    def test_layout_launchers_menu_entries_and_icons(self):
        for name in ("Chimko", "Wingtap"):
            path = os.path.join(self.programs, name)
            self.assertTrue(stat.S_ISREG(os.lstat(path).st_mode), path)
            self.assertTrue(os.access(path, os.X_OK), path)
        for launcher, exe in (("chimko", "Chimko"), ("wingtap", "Wingtap")):
            path = os.path.join(self.prefix, "bin", launcher)
            self.assertTrue(os.path.islink(path), path)
            self.assertEqual(os.path.realpath(path), os.path.join(os.path.realpath(self.programs), exe))
        # The program's own bell sounds lie beside the programs, where the
        # options look for the default sounds.
        for sound in SOUNDS:
            path = os.path.join(self.programs, sound)
            with open(path, "rb") as f:
                head = f.read(12)
            self.assertEqual((head[:4], head[8:]), (b"RIFF", b"WAVE"), path)
        # The user guide the help menu opens, one self-contained Japanese page.
        with open(os.path.join(self.programs, "guide.html"), encoding="utf-8") as f:
            self.assertIn('<html lang="ja">', f.read())
        for page in ("chimko.1.gz", "wingtap.1.gz"):
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, "share", "man", "man1", page)), page)
        # The launcher starts the program, which knows its real folder.
        r = self.run_program([os.path.join(self.prefix, "bin", "chimko"), "--help"], self.folder_for_user("xdg"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("プログラムフォルダー: " + os.path.realpath(self.programs) + "/", r.stdout.decode())
        r = self.run_program([os.path.join(self.prefix, "bin", "wingtap"), "--version"], self.folder_for_user("xdg"))
        self.assertRegex(r.stdout.decode(), r"^Wingtap Version \d+\.\d+\n$")

        apps = os.path.join(self.prefix, "share", "applications")
        entries = {"chimko": "Utility;Clock;", "wingtap": "Network;Email;"}
        for app, categories in entries.items():
            path = os.path.join(apps, app + ".desktop")
            r = subprocess.run(["desktop-file-validate", path], capture_output=True, timeout=WAIT)
            self.assertEqual((r.returncode, r.stdout + r.stderr), (0, b""), path)
            with open(path, encoding="utf-8") as f:
                keys = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
            self.assertEqual(keys["Exec"], os.path.join(self.prefix, "bin", app))
            self.assertEqual(keys["Icon"], app)
            self.assertEqual(keys["Categories"], categories)
            for key in ("Name", "Name[ja]", "Comment", "Comment[ja]"):
                self.assertTrue(keys.get(key), key)
        for size in ICON_SIZES:
            for app in entries:
                path = os.path.join(self.prefix, "share", "icons", "hicolor", f"{size}x{size}", "apps", app + ".png")
                self.assertEqual(png_size(path), (size, size), path)
        # Everything installed is in the list that uninstall works from.
        on_disk = sorted(os.path.join(d, f) for d, _, files in os.walk(self.prefix) for f in files)
        self.assertEqual(on_disk, sorted(self.installed()))

    def test_writable_program_folder_keeps_the_files_beside_the_programs(self):
        xdg = os.path.join(self.root, "xdg")
        self.start_and_stop(os.path.join(self.prefix, "bin", "chimko"), xdg)
        self.assertEqual(sorted(os.listdir(self.programs)),
                         sorted(["Chimko", "Chimko.alm", "Chimko.cfg", "Chimko-desktop.conf", "Wingtap"] + BESIDE))
        self.assertFalse(os.path.exists(xdg))

    def test_read_only_program_folder_keeps_the_files_in_the_data_folder(self):
        if os.geteuid() == 0:
            self.user = nobody()
            if self.user is None:
                self.skipTest("running as root without a 'nobody' account to run the programs as")
        os.chmod(self.programs, 0o555)
        xdg = self.folder_for_user("xdg")
        data = self.folder_for_user("xdg", "chimko")
        # Old files copied in by the user are the ones read.
        with open(os.path.join(data, "Chimko.alm"), "wb") as f:
            f.write(alarm_file())
        self.give_to_user(os.path.join(data, "Chimko.alm"))
        r = self.run_program([os.path.join(self.programs, "Chimko"), "--print-schedule"], xdg)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        fields = r.stdout.decode().splitlines()[0].split("\t")
        self.assertEqual((fields[0], fields[2], fields[3]), ("T03", "07:45", "朝"))
        r = self.run_program([os.path.join(self.programs, "Chimko"), "--help"], xdg)
        self.assertIn("データフォルダー:     " + data + "/", r.stdout.decode())

        self.start_and_stop(os.path.join(self.prefix, "bin", "chimko"), xdg)
        self.start_and_stop(os.path.join(self.prefix, "bin", "wingtap"), xdg)
        self.assertEqual(sorted(os.listdir(self.programs)), sorted(["Chimko", "Wingtap"] + BESIDE))
        self.assertEqual(sorted(os.listdir(data)), ["Chimko-desktop.conf", "Chimko.alm", "Chimko.cfg",
                                                    "SenderInf.wtp", "Wingtap.cfg", "keep", "log"])
        with open(os.path.join(data, "Chimko.alm"), "rb") as f:
            self.assertEqual(f.read(), alarm_file())
        with open(os.path.join(data, "Chimko.cfg"), "rb") as f:
            opts = cf.unpack_options(f.read())
        self.assertEqual(opts["mailSenderFolder"], os.path.realpath(self.programs).encode() + b"/")
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(data, "SenderInf.wtp")).st_mode), 0o600)

        # A data folder that is not there yet is made, private to the user.
        fresh = os.path.join(self.folder_for_user("fresh"), "share")
        self.start_and_stop(os.path.join(self.prefix, "bin", "chimko"), fresh)
        for folder in (fresh, os.path.join(fresh, "chimko")):
            self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700, folder)
        self.assertEqual(sorted(os.listdir(os.path.join(fresh, "chimko"))),
                         ["Chimko-desktop.conf", "Chimko.alm", "Chimko.cfg"])

    def test_root_may_write_into_a_read_only_program_folder(self):
        if os.geteuid() != 0:
            self.skipTest("only root can write into a 0555 folder")
        os.chmod(self.programs, 0o555)
        xdg = os.path.join(self.root, "xdg")
        self.start_and_stop(os.path.join(self.prefix, "bin", "chimko"), xdg)
        self.assertEqual(sorted(os.listdir(self.programs)),
                         sorted(["Chimko", "Chimko.alm", "Chimko.cfg", "Chimko-desktop.conf", "Wingtap"] + BESIDE))
        self.assertFalse(os.path.exists(xdg))

    def uninstall(self):
        r = subprocess.run(["cmake", f"-DMANIFEST={self.manifest}", "-P", UNINSTALL], capture_output=True,
                           timeout=WAIT)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))

    def test_uninstall_removes_what_was_installed_and_leaves_the_data(self):
        for path in self.installed():
            self.assertTrue(os.path.lexists(path), path)
        with open(os.path.join(self.programs, "Chimko.cfg"), "wb") as f:
            f.write(b"user data")
        data = os.path.join(self.root, "xdg", "chimko")
        os.makedirs(data)
        with open(os.path.join(data, "Chimko.cfg"), "wb") as f:
            f.write(b"user data")

        self.uninstall()
        for path in self.installed():
            self.assertFalse(os.path.lexists(path), path)
        self.assertEqual(os.listdir(self.programs), ["Chimko.cfg"])  # kept with its folder
        self.assertEqual(os.listdir(data), ["Chimko.cfg"])

        # Without data files the program folder goes too.
        self.manifest = self.install()
        os.remove(os.path.join(self.programs, "Chimko.cfg"))
        self.uninstall()
        self.assertFalse(os.path.exists(self.programs))
        self.assertEqual(os.listdir(data), ["Chimko.cfg"])


if __name__ == "__main__":
    unittest.main()
