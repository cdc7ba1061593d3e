"""One Chimko per data folder, whatever another local user or an odd setting
puts in the way: names made first in /tmp by somebody else, a runtime folder
that is too long or open to others, a first start through a linked home, a
running Chimko that is stopped, a crowd of connections past the descriptor
limit, and exit reports that are links or far too long.

The tests of other users run as root: they make a user of their own (and
remove it), and run Chimko as that user."""
import glob
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chimko_runs as cr  # noqa: E402
from chimko_runs import CHIMKO  # noqa: E402

LIMIT = 30  # seconds: far more than any wait here needs
# The sanitizer run (make test-sanitize sets ASAN_OPTIONS): its runtime holds
# descriptors of its own and keeps freed memory in quarantine, so a start under
# a small descriptor limit fails before it listens and memory peaks say little.
SANITIZED = "ASAN_OPTIONS" in os.environ
HAND_OVER_DEADLINE = 5  # seconds: the most a start waits for a running Chimko
IS_ROOT = os.geteuid() == 0
HAS_USERADD = shutil.which("useradd") is not None and shutil.which("userdel") is not None


def cpu_seconds(pid):
    """User and system CPU time of a running process, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class Runs:
    """Chimko processes of a test, ended at its end whatever happens."""

    def __init__(self, test):
        self.test = test
        self.procs = []

    def popen(self, argv, **kw):
        p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd="/", **kw)
        self.procs.append(p)
        return p

    def up(self, p):
        """Waits until p runs its event loop (its handler of SIGTERM is there
        and it waits in poll)."""
        cr.wait_until_up(self.test, p, LIMIT)
        if not cr.wait_for_events(p, LIMIT):
            self.test.fail("Chimko does not wait for events")
        return p

    def end_all(self):
        for p in self.procs:
            if p.poll() is None:
                try:
                    os.kill(p.pid, signal.SIGCONT)
                except ProcessLookupError:
                    pass
                p.kill()
            p.communicate()


def base_env(**extra):
    env = {"PATH": "/usr/bin:/bin", "QT_QPA_PLATFORM": "offscreen", "SDL_AUDIODRIVER": "dummy",
           "LANG": "C.UTF-8", "TZ": "UTC"}
    env.update(extra)
    return env


@unittest.skipUnless(os.path.exists(CHIMKO), "Chimko not built")
@unittest.skipUnless(IS_ROOT and HAS_USERADD, "needs root to make a second user")
class OtherUsersTest(unittest.TestCase):
    """Chimko runs as a user made for the test; root (another user to it)
    puts things in its way."""

    @classmethod
    def setUpClass(cls):
        cls.user = "chk" + uuid.uuid4().hex[:12]
        subprocess.run(["useradd", "-m", "-s", "/bin/sh", cls.user], check=True, capture_output=True)
        pw = pwd.getpwnam(cls.user)
        cls.uid, cls.gid, cls.home = pw.pw_uid, pw.pw_gid, pw.pw_dir

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["userdel", "-r", "-f", cls.user], capture_output=True)

    def setUp(self):
        self.runs = Runs(self)
        self.root = tempfile.mkdtemp(prefix="chimko-users-")
        os.chmod(self.root, 0o755)
        self.tmp_name = f"/tmp/chimko-{self.uid}"
        self.addCleanup(self.cleanup)

    def cleanup(self):
        self.runs.end_all()
        shutil.rmtree(self.root, ignore_errors=True)
        self.cleanup_tmp_name()
        for name in (".cache", ".local"):
            shutil.rmtree(os.path.join(self.home, name), ignore_errors=True)

    def program_folder(self, writable=True):
        """A program folder with a copy of Chimko; the user's own (the data
        folder then) or root's, closed to writes (the data folder then lies
        under the home)."""
        folder = tempfile.mkdtemp(dir=self.root)
        os.chmod(folder, 0o755)
        shutil.copy2(CHIMKO, os.path.join(folder, "Chimko"))
        if writable:
            os.chown(folder, self.uid, self.gid)
        return folder

    def as_user(self, folder, *args, env):
        return self.runs.popen([os.path.join(folder, "Chimko"), *args], env=env, user=self.uid,
                               group=self.gid, extra_groups=[])

    def user_env(self, **extra):
        return base_env(**{"HOME": self.home, "USER": self.user, **extra})

    def assert_one_chimko(self, folder, env, later_env=None):
        """A first start runs; a later one hands over to it and ends, and
        --quit ends the first."""
        first = self.runs.up(self.as_user(folder, env=env))
        later = self.as_user(folder, "--next", env=later_env or env)
        try:
            out, err = later.communicate(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            self.fail("a second Chimko runs on the same data folder")
        self.assertEqual(later.returncode, 0, err.decode(errors="replace"))
        self.assertNotIn("二重起動を確かめられません", err.decode(errors="replace"))
        self.assertIsNone(first.poll())
        quit_ = self.as_user(folder, "--quit", env=env)
        _, err = quit_.communicate(timeout=LIMIT)
        self.assertEqual(quit_.returncode, 0, err.decode(errors="replace"))
        self.assertEqual(first.wait(timeout=LIMIT), 0)

    def make_tmp_name(self, kind):
        """What another user (root here) made first at /tmp/chimko-<uid>."""
        path = self.tmp_name
        self.cleanup_tmp_name()
        if kind == "private folder":
            os.mkdir(path, 0o700)
        elif kind == "open folder":
            os.mkdir(path)
            os.chmod(path, 0o777)
        elif kind == "link":
            target = tempfile.mkdtemp(dir=self.root)
            os.chmod(target, 0o777)
            os.symlink(target, path)
        elif kind == "file":
            with open(path, "w") as f:
                f.write("x")
        return path

    def test_names_made_first_in_tmp_by_another_user_change_nothing(self):
        folder = self.program_folder()
        for kind in ("private folder", "open folder", "link", "file"):
            with self.subTest(kind=kind):
                made = self.make_tmp_name(kind)
                before = os.lstat(made)
                self.assert_one_chimko(folder, self.user_env())
                # The lock is in the user's own folder, not there.
                own = os.path.join(self.home, ".cache", "chimko-instance")
                self.assertTrue(glob.glob(os.path.join(own, "chimko-*.lock")))
                self.assertEqual(os.lstat(own).st_uid, self.uid)
                self.assertEqual(os.lstat(own).st_mode & 0o777, 0o700)
                after = os.lstat(made)
                self.assertEqual((before.st_uid, before.st_mode), (after.st_uid, after.st_mode))

    def cleanup_tmp_name(self):
        if os.path.islink(self.tmp_name) or os.path.isfile(self.tmp_name):
            os.unlink(self.tmp_name)
        elif os.path.isdir(self.tmp_name):
            shutil.rmtree(self.tmp_name)

    def test_a_long_or_open_runtime_folder_still_gives_one_chimko(self):
        folder = self.program_folder()
        long_run = os.path.join(self.root, "r" * 60, "u" * 40)
        os.makedirs(long_run)
        open_run = os.path.join(self.root, "open-run")
        os.mkdir(open_run)
        for path in (long_run, os.path.dirname(long_run), open_run):
            os.chown(path, self.uid, self.gid)
        os.chmod(long_run, 0o700)
        os.chmod(open_run, 0o777)
        # The open one is also made first at /tmp by another user.
        self.make_tmp_name("open folder")
        for runtime in (long_run, open_run):
            with self.subTest(runtime=runtime[:40]):
                self.assert_one_chimko(folder, self.user_env(XDG_RUNTIME_DIR=runtime))
                self.assertEqual(glob.glob(os.path.join(open_run, "chimko-*")), [])

    def test_a_first_start_through_a_linked_home_gives_one_chimko(self):
        folder = self.program_folder(writable=False)
        link = os.path.join(self.root, "home-link")
        os.symlink(self.home, link)
        other = os.path.join(self.root, "elsewhere")
        os.mkdir(other)
        data = os.path.join(self.home, ".local", "share", "chimko")
        for spelling in (link, link + "//", other + "/../home-link", link + "/./"):
            with self.subTest(home=spelling):
                shutil.rmtree(os.path.join(self.home, ".local"), ignore_errors=True)
                # The first start makes the data folder; the later one finds it
                # by the home's own name.
                self.assert_one_chimko(folder, self.user_env(HOME=spelling),
                                       later_env=self.user_env(HOME=self.home))
                self.assertTrue(os.path.isfile(os.path.join(data, "Chimko.cfg")))


@unittest.skipUnless(os.path.exists(CHIMKO), "Chimko not built")
class UnansweringChimkoTest(unittest.TestCase):
    def setUp(self):
        self.runs = Runs(self)
        self.dir = tempfile.mkdtemp(prefix="chimko-stuck-")
        self.runtime = os.path.join(self.dir, "run")
        os.mkdir(self.runtime, 0o700)
        shutil.copy2(CHIMKO, self.dir)
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.addCleanup(self.runs.end_all)

    def env(self):
        return base_env(HOME=self.dir, XDG_RUNTIME_DIR=self.runtime)

    def test_starts_against_a_stopped_chimko_end_at_the_deadline(self):
        first = self.runs.up(self.runs.popen([os.path.join(self.dir, "Chimko")], env=self.env()))
        os.kill(first.pid, signal.SIGSTOP)
        began = time.monotonic()
        starts = [self.runs.popen([os.path.join(self.dir, "Chimko"), *args], env=self.env())
                  for args in [[]] * 12 + [["--next"]] * 6 + [["--kitchen", "3.00"]] * 6]
        for p in starts:
            try:
                _, err = p.communicate(timeout=max(0.1, began + HAND_OVER_DEADLINE + 5 - time.monotonic()))
            except subprocess.TimeoutExpired:
                self.fail("a start still waits %.1f s after it began" % (time.monotonic() - began))
            self.assertNotEqual(p.returncode, 0)
            self.assertIn("動作中の Chimko が応答しません", err.decode(errors="replace"))
        # The running one goes on once it is let go, and runs none of the
        # commands of the starts that gave up.
        os.kill(first.pid, signal.SIGCONT)
        time.sleep(1)
        self.assertIsNone(first.poll())
        r = subprocess.run([os.path.join(self.dir, "Chimko"), "--quit"], env=self.env(), capture_output=True,
                           timeout=LIMIT)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        self.assertEqual(first.wait(timeout=LIMIT), 0)

    @unittest.skipUnless(shutil.which("prlimit"), "prlimit is needed")
    @unittest.skipIf(SANITIZED, "the sanitizer's runtime needs descriptors of its own under the limit")
    def test_no_descriptors_left_does_not_make_the_listener_spin(self):
        limit = 96
        first = self.runs.up(self.runs.popen(["prlimit", f"--nofile={limit}:{limit}",
                                              os.path.join(self.dir, "Chimko")], env=self.env()))
        sock_path = glob.glob(os.path.join(self.runtime, "chimko-*.sock"))[0]
        clients = []
        self.addCleanup(lambda: [c.close() for c in clients])
        # More connections than it has descriptors left: some wait in the
        # queue while accepting fails.
        def connect():
            """One more connection, kept in clients; False when the queue is full."""
            c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            c.setblocking(False)
            try:
                c.connect(sock_path)
                clients.append(c)
                return True
            except BlockingIOError:
                c.close()
                return False

        deadline = time.monotonic() + LIMIT
        while len(os.listdir(f"/proc/{first.pid}/fd")) < limit:
            self.assertLess(time.monotonic(), deadline, "the connections were not taken")
            if not connect():
                time.sleep(0.01)
        for _ in range(20):
            connect()
        # Its CPU time over a few seconds, against the wall time: a listener
        # that wakes at once again and again takes all of it.
        cpu0, wall0 = cpu_seconds(first.pid), time.monotonic()
        time.sleep(3)
        used = (cpu_seconds(first.pid) - cpu0) / (time.monotonic() - wall0)
        self.assertLess(used, 0.2, "the listener spins: %.0f %% of a CPU" % (used * 100))
        # Once the crowd is gone it answers again.
        for c in clients:
            c.close()
        clients.clear()
        r = subprocess.run([os.path.join(self.dir, "Chimko"), "--next"], env=self.env(), capture_output=True,
                           timeout=LIMIT)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        self.assertIsNone(first.poll())


@unittest.skipUnless(os.path.exists(CHIMKO), "Chimko not built")
class ReportFilesTest(unittest.TestCase):
    """The exit report (and the desktop settings) as links to what the
    program must not show, and a report far too long to show."""

    REPORT = "Chimko-exit-messages.txt"

    def setUp(self):
        self.runs = Runs(self)
        self.dir = tempfile.mkdtemp(prefix="chimko-report-")
        self.runtime = os.path.join(self.dir, "run")
        os.mkdir(self.runtime, 0o700)
        self.prog = os.path.join(self.dir, "prog")
        os.mkdir(self.prog)
        shutil.copy2(CHIMKO, self.prog)
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.addCleanup(self.runs.end_all)

    def path(self, name):
        return os.path.join(self.prog, name)

    def run_until_sigterm(self):
        """Starts Chimko, waits for its first box (or its window), ends it
        with SIGTERM; returns standard error and the peak memory."""
        p = self.runs.up(self.runs.popen([self.path("Chimko")],
                                         env=base_env(HOME=self.dir, XDG_RUNTIME_DIR=self.runtime)))
        time.sleep(0.5)
        peak = peak_rss_kb(p.pid)
        _, err = cr.end_or_fail(self, p, LIMIT)
        self.assertEqual(p.returncode, 0)
        return err.decode("utf-8", errors="replace"), peak

    def test_links_are_refused_and_their_targets_never_shown(self):
        secret = os.path.join(self.dir, "secret")
        with open(secret, "w") as f:
            f.write("notifications=on # SECRET-LINE of another file\n")
        os.chmod(secret, 0o600)
        os.symlink(secret, self.path("Chimko-desktop.conf"))
        for target in ("/proc/self/environ", secret):
            with self.subTest(target=target):
                if os.path.lexists(self.path(self.REPORT)):
                    os.unlink(self.path(self.REPORT))
                os.symlink(target, self.path(self.REPORT))
                err, _ = self.run_until_sigterm()
                self.assertNotIn("SECRET-LINE", err)
                self.assertNotIn("XDG_RUNTIME_DIR=", err)
                self.assertIn(self.path(self.REPORT) + " はシンボリックリンク", err)
                self.assertIn(self.path("Chimko-desktop.conf") + " はシンボリックリンク", err)
                # The report's link is gone (what the signal left unread is
                # kept in a file of its own), the settings' one is left as it
                # is, and what they point to is untouched.
                self.assertFalse(os.path.islink(self.path(self.REPORT)))
                if os.path.lexists(self.path(self.REPORT)):
                    with open(self.path(self.REPORT)) as f:
                        self.assertNotIn("SECRET-LINE", f.read())
                self.assertTrue(os.path.islink(self.path("Chimko-desktop.conf")))
                with open(secret) as f:
                    self.assertIn("SECRET-LINE", f.read())

    def test_a_ten_megabyte_report_is_cut_kept_whole_and_shown_once(self):
        line = "ファイルを書き込めませんでした (%07d)\n"
        with open(self.path(self.REPORT), "w") as f:
            f.write("短い報告\n")
        _, small_peak = self.run_until_sigterm()

        whole = "".join(line % i for i in range(10 * 1024 * 1024 // len((line % 0).encode())))
        whole += "LAST-LINE\n"
        with open(self.path(self.REPORT), "w") as f:
            f.write(whole)
        err, peak = self.run_until_sigterm()
        # The box (ended by the signal, so on standard error) has the head
        # and a line that names where the whole report is.
        self.assertIn(line % 0, err)
        self.assertNotIn("LAST-LINE", err)
        kept = glob.glob(self.path("Chimko-exit-messages-*.txt"))
        self.assertEqual(len(kept), 1)
        self.assertIn("長いため", err)
        self.assertIn(kept[0], err)
        with open(kept[0]) as f:
            self.assertEqual(f.read(), whole)
        # Shown once: the signal during the box did not keep it again.
        self.assertFalse(os.path.lexists(self.path(self.REPORT)))
        # What the start holds is the head, not the whole report.
        if not SANITIZED:
            self.assertLess(peak, 2 * small_peak, "peak %d kB against %d kB" % (peak, small_peak))


if __name__ == "__main__":
    unittest.main()
