"""The Debian package of this build: cpack (the configuration "make deb" uses)
builds chimko_<version>_<arch>.deb into a scratch folder, lintian finds no
error in it, and it holds the programs, bell sounds and user guide in
/usr/lib/chimko, the launchers, menu entries that start /usr/bin/chimko and
/usr/bin/wingtap, icons, manual pages, the copyright file and the changelog.

As root, the package is installed with dpkg: both launchers answer --help,
Chimko run by a user writes its files into that user's data folder (and
nothing into /usr/lib/chimko), and dpkg -r removes every file the package
installed. The package is always removed again, also when a check fails. A
lock keeps two builds' runs of this test from installing at the same time, and
a chimko package that was installed before the test is left alone (the test is
skipped).

The build folder is only read: the package and cpack's staging files go into
the scratch folder, and cpack records its staging only in
install_manifest_<component>.txt, never in the install_manifest.txt of
"make install" (test_install.py).
"""
import fcntl
import gzip
import io
import os
import pwd
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402
from chimko_runs import BIN_DIR  # noqa: E402

BUILD_DIR = os.path.dirname(os.path.abspath(BIN_DIR))
CPACK_CONFIG = os.path.join(BUILD_DIR, "CPackConfig.cmake")
PROGRAMS = "/usr/lib/chimko"
PROGRAM_FILES = ["Chimko", "CloseBell.wav", "KtmBell.wav", "Malarm.wav", "Salarm.wav", "Wingtap", "guide.html"]
EXECUTABLES = ("Chimko", "Wingtap")
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
LOCK = os.path.join(tempfile.gettempdir(), "chimko-debian-package-test.lock")
WAIT = 30  # seconds for a program to come up or to end

_package = None  # (scratch folder, path of the .deb), built once for the module


def tool(name):
    return shutil.which(name) or (os.path.exists(f"/usr/bin/{name}") and f"/usr/bin/{name}")


def version():
    r = subprocess.run([os.path.join(BIN_DIR, "Chimko"), "--version"], capture_output=True, timeout=WAIT)
    return r.stdout.decode().split()[-1]  # "Chimko Version 1.47"


def architecture():
    return subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                          timeout=WAIT).stdout.strip()


def build_package():
    global _package
    if _package is None:
        scratch = tempfile.mkdtemp(prefix="chimko-deb-")
        os.chmod(scratch, 0o755)
        r = subprocess.run(["cpack", "-G", "DEB", "--config", CPACK_CONFIG, "-B", scratch], cwd=BUILD_DIR,
                           capture_output=True, text=True, timeout=300)
        if r.returncode != 0:
            shutil.rmtree(scratch, ignore_errors=True)
            raise AssertionError("cpack failed:\n" + r.stdout + r.stderr)
        _package = (scratch, os.path.join(scratch, f"chimko_{version()}_{architecture()}.deb"))
    return _package[1]


def tearDownModule():
    if _package is not None:
        shutil.rmtree(_package[0], ignore_errors=True)


def package_status():
    """dpkg's status of the package chimko while any of it is on the machine
    (installed, unpacked, half-installed, configuration files left); "" when
    dpkg does not know it or knows it as not installed."""
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "chimko"], capture_output=True, text=True,
                       timeout=WAIT)
    status = r.stdout.strip() if r.returncode == 0 else ""
    return "" if status.endswith("not-installed") else status


def members(deb):
    """{path: tarfile member} of the package's files, paths as installed."""
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], capture_output=True, check=True,
                          timeout=WAIT).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        found = {}
        for m in tar.getmembers():
            path = "/" + m.name.lstrip("./")
            found[path.rstrip("/") or "/"] = (m, tar.extractfile(m).read() if m.isfile() else None)
        return found


@unittest.skipUnless(os.path.exists(CPACK_CONFIG), "a configured build (CPackConfig.cmake) is needed")
@unittest.skipUnless(tool("dpkg-deb") and tool("dpkg-shlibdeps"), "dpkg-deb and dpkg-shlibdeps (dpkg-dev) are needed")
class PackageTest(unittest.TestCase):
    def test_lintian_finds_no_error(self):
        if not tool("lintian"):
            self.skipTest("lintian is not installed (tools/setup-deps.sh installs it)")
        deb = build_package()
        r = subprocess.run(["lintian", "--fail-on", "error", deb], capture_output=True, text=True, timeout=300)
        errors = [line for line in r.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual((r.returncode, errors), (0, []), r.stdout + r.stderr)

    def test_control_fields_and_contents(self):
        deb = build_package()
        self.assertTrue(os.path.exists(deb), sorted(os.listdir(os.path.dirname(deb))))

        def field(name):
            return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True,
                                  timeout=WAIT).stdout.strip()

        self.assertEqual((field("Package"), field("Version"), field("Architecture")),
                         ("chimko", version(), architecture()))
        self.assertTrue(field("Maintainer") and field("Section") and field("Description"))
        depends = [d.split()[0] for d in field("Depends").split(", ")]
        # Computed from the binaries, and the sound libraries opened only on use.
        for package in ("libqt6widgets6", "libssl3", "libsdl2-mixer-2.0-0", "fonts-ipafont-gothic"):
            self.assertIn(package, depends)

        files = members(deb)
        for name in PROGRAM_FILES:
            m, _ = files[f"{PROGRAMS}/{name}"]
            self.assertTrue(m.isfile(), name)
            self.assertEqual(stat.S_IMODE(m.mode), 0o755 if name in EXECUTABLES else 0o644, name)
            self.assertEqual((m.uid, m.gid), (0, 0), name)
        for launcher, exe in (("chimko", "Chimko"), ("wingtap", "Wingtap")):
            m, _ = files[f"/usr/bin/{launcher}"]
            self.assertTrue(m.issym(), launcher)
            self.assertEqual(os.path.normpath(os.path.join("/usr/bin", m.linkname)), f"{PROGRAMS}/{exe}")
            _, entry = files[f"/usr/share/applications/{launcher}.desktop"]
            self.assertIn(f"\nExec=/usr/bin/{launcher}\n".encode(), entry)
            for size in ICON_SIZES:
                self.assertIn(f"/usr/share/icons/hicolor/{size}x{size}/apps/{launcher}.png", files)
            _, page = files[f"/usr/share/man/man1/{launcher}.1.gz"]
            self.assertIn(b".SH OPTIONS", gzip.decompress(page))
        _, changelog = files["/usr/share/doc/chimko/changelog.gz"]
        self.assertTrue(gzip.decompress(changelog).startswith(f"chimko ({version()}) ".encode()))
        self.assertIn("/usr/share/doc/chimko/copyright", files)
        # The programs write their data files at run time, never into the package.
        self.assertEqual(sorted(p for p, (m, _) in files.items() if p.startswith(PROGRAMS + "/")),
                         sorted(f"{PROGRAMS}/{name}" for name in PROGRAM_FILES))


@unittest.skipUnless(os.path.exists(CPACK_CONFIG), "a configured build (CPackConfig.cmake) is needed")
@unittest.skipUnless(tool("dpkg") and tool("dpkg-shlibdeps"), "dpkg and dpkg-shlibdeps are needed")
@unittest.skipUnless(os.geteuid() == 0, "installing a package needs root")
class InstalledPackageTest(unittest.TestCase):
    def setUp(self):
        self.lock = open(LOCK, "a")
        self.addCleanup(self.lock.close)
        fcntl.flock(self.lock, fcntl.LOCK_EX)  # another build's run of this test installs the same package
        if package_status():
            self.skipTest("a chimko package is already installed here (%s); the test would replace and remove it"
                          % package_status())
        deb = build_package()
        self.contents = members(deb)
        there = sorted(p for p, (m, _) in self.contents.items() if not m.isdir() and os.path.lexists(p))
        if there or os.path.lexists(PROGRAMS):
            self.skipTest("files of the package are here without it (an install into /usr?): %s"
                          % (there or [PROGRAMS])[0])
        # Folders of the package that are there before it: those stay after removal.
        self.folders_before = {p for p, (m, _) in self.contents.items() if m.isdir() and os.path.isdir(p)}
        self.addCleanup(self.purge)
        r = subprocess.run(["dpkg", "-i", deb], capture_output=True, text=True, timeout=300,
                           env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.root = tempfile.mkdtemp(prefix="chimko-deb-user-")
        os.chmod(self.root, 0o755)  # reachable for "nobody"
        self.addCleanup(shutil.rmtree, self.root, True)

    def purge(self):
        if package_status():
            subprocess.run(["dpkg", "--purge", "chimko"], capture_output=True, timeout=300,
                           env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        # Whatever a failed check left behind in the program folder, which
        # was not there before the test.
        shutil.rmtree(PROGRAMS, ignore_errors=True)

    def user_folder(self, user, *parts, mode=0o755):
        path = os.path.join(self.root, *parts)
        os.makedirs(path, exist_ok=True)
        os.chown(path, user.pw_uid, user.pw_gid)
        os.chmod(path, mode)
        return path

    def test_installed_programs_keep_users_files_apart_and_removal_leaves_nothing(self):
        # One installation for the three checks: each dpkg run takes seconds.
        self.check_launchers_answer_help()
        self.check_a_users_files_go_to_the_users_data_folder()
        self.check_removal_removes_every_installed_file()

    def check_launchers_answer_help(self):
        for launcher, name in (("chimko", "Chimko"), ("wingtap", "Wingtap")):
            r = subprocess.run([f"/usr/bin/{launcher}", "--help"], cwd="/", capture_output=True, timeout=WAIT,
                               env=dict(os.environ, LANG="C.UTF-8"))
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(r.stdout.decode().startswith(f"使い方: {name}"), r.stdout)
            self.assertIn(f"プログラムフォルダー: {PROGRAMS}/", r.stdout.decode())

    def check_a_users_files_go_to_the_users_data_folder(self):
        # Root may write into /usr/lib/chimko, so a user runs the programs.
        try:
            user = pwd.getpwnam("nobody")
        except KeyError:
            with self.subTest("data folder"):  # the launchers and the removal are still checked
                self.skipTest("no 'nobody' account to run the programs as")
            return
        home = self.user_folder(user, "home")
        cases = [("XDG_DATA_HOME", {"XDG_DATA_HOME": self.user_folder(user, "xdg")},
                  os.path.join(self.root, "xdg", "chimko")),
                 ("HOME only", {}, os.path.join(home, ".local", "share", "chimko"))]
        for label, extra, data in cases:
            with self.subTest(label):
                env = cr.program_env(LANG="C.UTF-8", HOME=home,
                                     XDG_RUNTIME_DIR=self.user_folder(user, "runtime", mode=0o700), **extra)
                env.pop("DISPLAY", None)
                if not extra:
                    env.pop("XDG_DATA_HOME", None)
                run_as = dict(user=user.pw_uid, group=user.pw_gid, extra_groups=[])
                r = subprocess.run(["/usr/bin/chimko", "--help"], cwd="/", env=env, capture_output=True,
                                   timeout=WAIT, **run_as)
                self.assertIn(f"データフォルダー:     {data}/", r.stdout.decode())

                proc = subprocess.Popen(["/usr/bin/chimko"], cwd="/", env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, **run_as)
                cr.wait_until_up(self, proc, WAIT)
                time.sleep(1)
                _, err = cf.end_with_sigterm(proc, WAIT)
                self.assertEqual(proc.returncode, 0, err.decode(errors="replace"))
                self.assertEqual(sorted(os.listdir(data)), ["Chimko-desktop.conf", "Chimko.alm", "Chimko.cfg"])
                self.assertEqual(stat.S_IMODE(os.stat(data).st_mode), 0o700)
                self.assertEqual(os.stat(os.path.join(data, "Chimko.alm")).st_uid, user.pw_uid)
                self.assertEqual(sorted(os.listdir(PROGRAMS)), sorted(PROGRAM_FILES))

    def check_removal_removes_every_installed_file(self):
        listed = subprocess.run(["dpkg", "-L", "chimko"], capture_output=True, text=True, check=True,
                                timeout=WAIT).stdout.splitlines()
        self.assertEqual(sorted(p for p in listed if p != "/."), sorted(p for p in self.contents if p != "/"))
        for path in listed:
            self.assertTrue(os.path.lexists(path), path)
        r = subprocess.run(["dpkg", "-r", "chimko"], capture_output=True, text=True, timeout=300,
                           env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        left = [p for p in listed if p != "/." and os.path.lexists(p)
                and not (os.path.isdir(p) and not os.path.islink(p) and p in self.folders_before)]
        self.assertEqual(left, [])
        self.assertEqual(package_status(), "")  # no configuration files: nothing stays for --purge


if __name__ == "__main__":
    unittest.main()
