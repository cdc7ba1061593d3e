"""Bells also notify the desktop when the option says so: the real Chimko on a
message bus of the test's own, with the fake notification service
(BIN_DIR/fake_notification_service) recording every notice. A bell under a
faked clock sends its notice and the notice's stop action stops the sound
(SDL's "disk" audio driver writes what would be heard into a file); kitchen
timer ends notify too; --notifications switches the running Chimko or, with
none running, the file for the next start; and with a hung service or no bus
at all the bells ring as before, without waiting."""
import array
import calendar
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave

sys.path.insert(0, os.path.dirname(__file__))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402
from chimko_files import sjis  # noqa: E402
from chimko_runs import BIN_DIR  # noqa: E402

FAKE_SERVICE = os.path.join(BIN_DIR, "fake_notification_service")
SETTINGS_FILE = "Chimko-desktop.conf"

# The faked clock starts four seconds before the bells' minute (UTC).
FAKE_START = calendar.timegm((2027, 3, 2, 12, 0, 56))

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir={dir}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
"""


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def peak(data):
    data = data[:len(data) - len(data) % 2]
    return max((abs(v) for v in array.array("h", data)), default=0)


def peak_heard(heard, settle, listen):
    """The peak of what the disk audio driver writes to heard in listen
    seconds, after settle seconds."""
    time.sleep(settle)
    size = os.path.getsize(heard)
    time.sleep(listen)
    with open(heard, "rb") as fh:
        fh.seek(size)
        return peak(fh.read())


class PrivateBus:
    """dbus-daemon on a socket in a temporary folder: no services to start,
    everything allowed."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="chimko-bus-")
        conf = os.path.join(self.dir, "bus.conf")
        with open(conf, "w") as f:
            f.write(BUS_CONFIG.format(dir=self.dir))
        self.proc = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address=1",
                                      "--config-file=" + conf],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.proc.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon gave no address")

    def stop(self):
        self.proc.terminate()
        self.proc.communicate(timeout=10)
        shutil.rmtree(self.dir, ignore_errors=True)


class FakeService:
    """The fake notification service on a bus, recording into a file."""

    def __init__(self, bus, *flags):
        self.bus = bus
        fd, self.record = tempfile.mkstemp(prefix="chimko-notices-")
        os.close(fd)
        self.proc = subprocess.Popen([FAKE_SERVICE, bus.address, self.record, *flags],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("the fake service did not start: " + self.proc.stderr.read())

    def _lines(self):
        with open(self.record) as f:
            return [json.loads(line) for line in f if line.strip()]

    def notices(self):
        return [r for r in self._lines() if "closed" not in r]

    def closed(self):
        """The ids CloseNotification was called with, in order."""
        return [r["closed"] for r in self._lines() if "closed" in r]

    def invoke(self, notice_id, key):
        """What the user's click on an action of the notice sends."""
        subprocess.run(["dbus-send", "--bus=" + self.bus.address, "--print-reply",
                        "--dest=org.freedesktop.Notifications", "/org/chimko/test",
                        "org.chimko.test.Control.Invoke", "uint32:%d" % notice_id, "string:" + key],
                       check=True, capture_output=True, timeout=10)

    def stop(self):
        self.proc.terminate()
        self.proc.communicate(timeout=10)
        os.remove(self.record)


def write_long_wave(path, seconds=60, rate=22050):
    """A tone long enough to be still playing when the test stops it."""
    period = [int(12000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(rate // 10)]
    chunk = struct.pack("<%dh" % len(period), *period)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(chunk * (seconds * 10))


class ProgramFolder:
    """A temporary program folder with a copy of Chimko, a recorder script,
    the two files and (unless notifications is None) the desktop settings."""

    def __init__(self, notifications="on"):
        self.dir = cr.program_folder("chimko-notify-")
        self.exe = self.path("Chimko")
        cr.write_recorder(self.dir)
        self.write_bells({})
        if notifications is not None:
            self.write_settings("notifications=%s\n" % notifications)

    def write_bells(self, bells):
        """bells: {setting number: values over an enabled daily setting}."""
        records = [{} for _ in range(50)]
        for number, values in bells.items():
            r = cf.default_record()
            r.update({"enabled": 1, "mode": 1, "preEnabled": 0})
            r.update(values)
            records[number - 1] = r
        path = cf.write_alarm_file(self.dir, records)
        cf.write_options(self.dir, cf.usual_options(saveAlarmFile=1, alarmFilePath=path.encode()))

    def path(self, name):
        return os.path.join(self.dir, name)

    def recorder(self, name):
        return cr.runs_recorder(self.path("record.sh"), name)

    def write_settings(self, text):
        with open(self.path(SETTINGS_FILE), "w") as f:
            f.write(text)

    def settings(self):
        with open(self.path(SETTINGS_FILE)) as f:
            return [line.strip() for line in f if line.strip() and not line.startswith("#")]

    def ran(self, name):
        return cr.ran(self.dir, name)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


@unittest.skipUnless(shutil.which("dbus-daemon") and shutil.which("dbus-send"), "dbus-daemon is needed")
class DesktopNotificationsTest(unittest.TestCase):
    def setUp(self):
        self.runtime = tempfile.mkdtemp(prefix="chimko-runtime-")
        self.bus = PrivateBus()
        self.addCleanup(self.bus.stop)

    def tearDown(self):
        shutil.rmtree(self.runtime, ignore_errors=True)

    def folder(self, notifications="on"):
        f = ProgramFolder(notifications)
        self.addCleanup(f.remove)
        return f

    def service(self, *flags):
        s = FakeService(self.bus, *flags)
        self.addCleanup(s.stop)
        return s

    def env(self, fake_clock=True, bus_address=None, **extra):
        env = cr.program_env(self.runtime, TZ="UTC", LANG="C.UTF-8",
                             DBUS_SESSION_BUS_ADDRESS=bus_address or self.bus.address)
        if fake_clock:
            env.update(cf.faked_clock(FAKE_START))
        env.update(extra)
        return env

    def start(self, folder, env):
        """Starts Chimko and waits until it is ready to take the normal exit path."""
        p = subprocess.Popen([folder.exe], cwd="/", env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.communicate()))
        cr.wait_until_up(self, p, 20)
        return p

    def run_cmd(self, folder, *args, env=None):
        return subprocess.run([folder.exe, *args], cwd="/", env=env or self.env(fake_clock=False),
                              capture_output=True, timeout=30)

    def end(self, proc):
        out, err = cf.end_with_sigterm(proc)
        self.assertEqual(proc.returncode, 0, err.decode(errors="replace"))

    @unittest.skipUnless(os.path.exists(cf.LIBFAKETIME), "libfaketime is needed")
    def test_a_bell_notifies_and_its_stop_action_stops_its_sound(self):
        f = self.folder()
        write_long_wave(f.path("long.wav"))
        f.write_bells({1: {"hour": 12, "minute": 1, "title": sjis("昼の鐘"), "mainMessageEnabled": 1,
                           "mainMessage": sjis("お弁当の時間"), "mainSoundEnabled": 1,
                           "mainSoundFile": f.path("long.wav").encode()}})
        service = self.service()
        heard = f.path("heard.raw")
        proc = self.start(f, self.env(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=heard))

        notices = wait_until(service.notices, 20, "the bell's notice")
        self.assertEqual(len(notices), 1, notices)
        n = notices[0]
        self.assertEqual(n["app_name"], "Chimko")
        self.assertEqual(n["app_icon"], "chimko")
        self.assertEqual(n["summary"], "昼の鐘")
        self.assertEqual(n["body"], "12:01 お時間ですょ\nお弁当の時間")
        self.assertEqual(n["actions"], ["stop", "止める", "default", "表示"])
        self.assertEqual(n["hints"]["urgency"], 2)
        self.assertEqual(n["hints"]["desktop-entry"], "chimko")
        self.assertEqual(n["expire_timeout"], -1)

        # The bell's sound plays on...
        self.assertGreater(peak_heard(heard, 1.5, 1.0), 5000, "the bell is not heard before the stop")
        # ...until the user picks the notice's action.
        service.invoke(n["id"], "stop")
        self.assertLess(peak_heard(heard, 1.5, 1.5), 100, "the sound goes on after the stop")
        # The stopped bell's notice leaves the desktop; its window is still open.
        self.assertEqual(wait_until(service.closed, 10, "the notice's close"), [n["id"]])
        self.assertIsNone(proc.poll())
        self.end(proc)

    def test_the_switch_reaches_the_running_chimko_and_kitchen_ends_notify(self):
        # Setting 50 is the kitchen alarm's: the event timers ring it.
        f = self.folder(notifications="off")
        f.write_bells({50: dict(f.recorder("kitchen"), hour=0, minute=0, enabled=0, title=sjis("キッチン"))})
        service = self.service()
        env = self.env(fake_clock=False)
        proc = self.start(f, env)

        # Off: the event timer's bell runs its program and notifies nobody.
        self.assertEqual(self.run_cmd(f, "--kitchen", "0.01", "main", env=env).returncode, 0)
        wait_until(lambda: len(f.ran("kitchen")) == 1, 20, "the first kitchen bell")

        r = self.run_cmd(f, "--notifications", "on", env=env)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        self.assertIn("オンにしました", r.stdout.decode())
        self.assertEqual(f.settings(), ["notifications=on"])
        self.assertIsNone(proc.poll())

        self.assertEqual(self.run_cmd(f, "--kitchen", "0.01", "main", env=env).returncode, 0)
        notices = wait_until(service.notices, 20, "the event timer's notice")
        wait_until(lambda: len(f.ran("kitchen")) == 2, 20, "the second kitchen bell")
        # The first bell, rung while off, sent nothing before this one.
        self.assertEqual(len(notices), 1, notices)
        self.assertEqual(notices[0]["summary"], "キッチン")
        self.assertEqual(notices[0]["actions"], ["default", "表示"])  # the bell has no sound to stop

        self.assertEqual(self.run_cmd(f, "--kitchen", "0.01", env=env).returncode, 0)
        notices = wait_until(lambda: service.notices()[1:], 20, "the standard timer's notice")
        self.assertEqual(notices[0]["summary"], "Chimko")
        self.assertTrue(notices[0]["body"].endswith(" キッチン・タイマーのカウントダウンが終了しました。"),
                        notices[0]["body"])

        r = self.run_cmd(f, "--notifications", "off", env=env)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        self.assertEqual(f.settings(), ["notifications=off"])
        self.end(proc)

    def test_the_switch_without_a_running_chimko_sets_the_next_start(self):
        f = self.folder(notifications=None)
        # A first start writes the file with the option off.
        proc = self.start(f, self.env(fake_clock=False))
        wait_until(lambda: os.path.exists(f.path(SETTINGS_FILE)), 10, "the settings file")
        self.assertEqual(f.settings(), ["notifications=off"])
        self.end(proc)

        r = self.run_cmd(f, "--notifications", "on")
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        self.assertIn(f.path(SETTINGS_FILE), r.stdout.decode())
        self.assertEqual(f.settings(), ["notifications=on"])
        self.assertEqual(r.stderr, b"")
        # It only wrote the file: nobody runs now.
        self.assertIn("動作していません", self.run_cmd(f, "--quit").stderr.decode())

        # A damaged file is named once and replaced.
        f.write_settings("notifications=perhaps\n")
        r = self.run_cmd(f, "--notifications", "off")
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        self.assertEqual(r.stderr.decode().count("「perhaps」"), 1, r.stderr.decode())
        self.assertEqual(f.settings(), ["notifications=off"])

        for bad in (["--notifications"], ["--notifications", "yes"]):
            r = self.run_cmd(f, *bad)
            self.assertEqual(r.returncode, 2, bad)
            self.assertIn("--notifications", r.stderr.decode(), bad)
        self.assertEqual(f.settings(), ["notifications=off"])

        help_text = self.run_cmd(f, "--help").stdout.decode()
        self.assertIn("--notifications on|off", help_text)
        self.assertIn(SETTINGS_FILE, help_text)

    def ring_two_bells(self, **env_changes):
        """Two bells at 12:01: setting 1 runs a program and then opens a window
        (and notifies), setting 2 runs a program. Returns how long after the
        first bell's program the second bell's program ran."""
        f = self.folder()
        f.write_bells({1: dict(f.recorder("first"), hour=12, minute=1, title=sjis("窓"),
                               mainMessageEnabled=1),
                       2: dict(f.recorder("second"), hour=12, minute=1)})
        proc = self.start(f, self.env(**env_changes))
        second = wait_until(lambda: f.ran("second"), 40, "the second bell")
        first = f.ran("first")
        self.assertEqual(len(first), 1)
        self.assertIsNone(proc.poll())
        self.end(proc)
        return second[0] - first[0]

    @unittest.skipUnless(os.path.exists(cf.LIBFAKETIME), "libfaketime is needed")
    def test_a_hung_service_holds_no_bell(self):
        service = self.service("--hang")
        late = self.ring_two_bells()
        # A bell that waited for the service would hold the next one for the
        # call's whole timeout (15 seconds); as it is, the next bell comes on
        # the next ticks.
        self.assertLess(late, 8, late)
        self.assertEqual(service.notices(), [])

    @unittest.skipUnless(os.path.exists(cf.LIBFAKETIME), "libfaketime is needed")
    def test_without_a_bus_the_bells_ring_as_before(self):
        late = self.ring_two_bells(bus_address="unix:path=/nonexistent/bus")
        self.assertLess(late, 8, late)


if __name__ == "__main__":
    unittest.main()
