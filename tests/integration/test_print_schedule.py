"""Chimko --print-schedule under a faked clock: the schedule of the program
folder's files, one TAB-separated UTF-8 line per row, and no file written."""
import hashlib
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

BIN_DIR = os.environ.get("BIN_DIR", "")
FAKETIME = shutil.which("faketime")

# Offsets of the fields used here in one 3492-byte alarm record (current layout).
RECORD_SIZE = 3492
OFFSETS = {
    "enabled": 0, "mode": 4, "title": 8, "dayOffEnabled": 136, "dayOffYear": 140,
    "dayOffMonth": 144, "dayOffDay": 148, "dateYear": 152, "dateMonth": 156, "dateDay": 160,
    "weekday": 164, "weekNumber": 168, "cycleDays": 172, "hour": 176, "minute": 180,
    "repeatEnabled": 184, "repeatInterval": 188, "repeatCount": 192,
    "preEnabled": 1156, "preMinutes": 1160,
}
TITLE_SIZE = 128
OPTIONS_SIZE = 2040
DAY_START_HOUR_OFFSET = 12
ALARM_FILE_PATH_OFFSET = 1204


def record(**fields):
    rec = bytearray(RECORD_SIZE)
    values = {"mode": 1, "repeatInterval": 60, "repeatCount": 2, "preMinutes": 5}
    values.update(fields)
    for name, value in values.items():
        off = OFFSETS[name]
        if name == "title":
            raw = value.encode("cp932")
            assert len(raw) < TITLE_SIZE
            rec[off:off + len(raw)] = raw
        else:
            struct.pack_into("<i", rec, off, value)
    return bytes(rec)


def alarm_file(settings):
    """settings: {number: fields}; the others stay disabled."""
    recs = [record(**settings.get(no, {})) for no in range(1, 51)]
    return struct.pack("<i", 125) + b"".join(recs)


SETTINGS = {
    1: dict(enabled=1, hour=7, minute=30, title="朝会", preEnabled=1, preMinutes=5),
    2: dict(enabled=1, hour=2, minute=30, title="深夜"),
    3: dict(enabled=1, mode=4, dateDay=0, hour=9, minute=0, title="月末"),
    # Tuesdays 08:00: the current minute counts as past.
    7: dict(enabled=1, mode=2, weekday=3, hour=8, minute=0, title="定例"),
    # A one-time date that is over: no row, and the change is not stored.
    8: dict(enabled=1, mode=3, dateYear=2026, dateMonth=3, dateDay=9, hour=9, minute=0,
            title="済"),
    # Pre-bell already past, main bell in a minute.
    9: dict(enabled=1, hour=8, minute=1, title="すぐ", preEnabled=1, preMinutes=5),
    10: dict(enabled=0, hour=8, minute=30, title="無効"),
    # Runs every 20 minutes from 07:00: 08:00 was run 4, run 5 of 6 is next.
    11: dict(enabled=1, hour=7, minute=0, repeatEnabled=1, repeatInterval=20, repeatCount=6,
             title="反復"),
}

EXPECTED = [
    "T09\t2026/03/10(火)\t08:01\tすぐ\t2026/03/10(火)\t08:01",
    "T11\t2026/03/10(火)\t08:20\t#5/6 反復\t2026/03/10(火)\t08:20",
    "T02\t2026/03/11(水)\t02:30\t深夜\t2026/03/10(火)\t26:30",
    "*01\t2026/03/11(水)\t07:25\t朝会\t2026/03/11(水)\t07:25",
    "T01\t2026/03/11(水)\t07:30\t朝会\t2026/03/11(水)\t07:30",
    "W07\t2026/03/17(火)\t08:00\t定例\t2026/03/17(火)\t08:00",
    "M03\t2026/03/31(火)\t09:00\t月末\t2026/03/31(火)\t09:00",
]


def snapshot(folder):
    """{name: sha256} of every file in the folder."""
    out = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = hashlib.sha256(f.read()).hexdigest()
    return out


@unittest.skipUnless(BIN_DIR and os.path.exists(os.path.join(BIN_DIR, "Chimko")),
                     "BIN_DIR with the Chimko executable is needed")
@unittest.skipUnless(FAKETIME, "faketime is needed")
class PrintScheduleTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="chimko-print-")
        shutil.copy2(os.path.join(BIN_DIR, "Chimko"), self.folder)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data)

    def run_chimko(self, when="2026-03-10 08:00:00"):
        env = dict(os.environ, TZ="Asia/Tokyo", FAKETIME_DONT_FAKE_MONOTONIC="1",
                   LANG="C.UTF-8")
        env.pop("DISPLAY", None)  # no window may open, so no display is needed
        env.pop("WAYLAND_DISPLAY", None)
        return subprocess.run([FAKETIME, when, "./Chimko", "--print-schedule"],
                              cwd=self.folder, env=env, capture_output=True, timeout=60)

    def test_prints_the_sorted_schedule_and_writes_nothing(self):
        self.write("Chimko.alm", alarm_file(SETTINGS))
        before = snapshot(self.folder)
        proc = self.run_chimko()
        self.assertEqual(proc.returncode, 0, proc.stderr.decode("utf-8", "replace"))
        self.assertEqual(proc.stdout.decode("utf-8").splitlines(), EXPECTED)
        self.assertEqual(proc.stderr, b"")
        self.assertEqual(snapshot(self.folder), before)

    def test_day_start_hour_of_the_options_file(self):
        self.write("Chimko.alm", alarm_file({2: SETTINGS[2]}))
        options = bytearray(OPTIONS_SIZE)
        struct.pack_into("<i", options, DAY_START_HOUR_OFFSET, 2)
        path = os.path.join(self.folder, "Chimko.alm").encode("cp932")
        options[ALARM_FILE_PATH_OFFSET:ALARM_FILE_PATH_OFFSET + len(path)] = path
        self.write("Chimko.cfg", bytes(options))
        proc = self.run_chimko()
        self.assertEqual(proc.returncode, 0, proc.stderr.decode("utf-8", "replace"))
        # 02:30 is no longer before the day start: same time, plain hour.
        self.assertEqual(proc.stdout.decode("utf-8").splitlines(),
                         ["T02\t2026/03/11(水)\t02:30\t深夜\t2026/03/11(水)\t02:30"])

    def test_unknown_alarm_file_size_exits_2_with_the_message(self):
        self.write("Chimko.alm", b"\0" * 1000)
        before = snapshot(self.folder)
        proc = self.run_chimko()
        self.assertEqual(proc.returncode, 2)
        self.assertEqual(proc.stdout, b"")
        err = proc.stderr.decode("utf-8")
        self.assertIn("引継ぎ可能なアラーム設定ファイル(Chimko.alm)ではありません。", err)
        self.assertEqual(snapshot(self.folder), before)

    def test_wrong_options_size_reports_and_goes_on_with_defaults(self):
        self.write("Chimko.alm", alarm_file({2: SETTINGS[2]}))
        self.write("Chimko.cfg", b"\1" * 2000)
        before = snapshot(self.folder)
        proc = self.run_chimko()
        self.assertEqual(proc.returncode, 0)
        self.assertIn("環境設定ファイルのバージョンが違います。", proc.stderr.decode("utf-8"))
        # Default day start hour 5: 02:30 is 26:30 of the day before.
        self.assertEqual(proc.stdout.decode("utf-8").splitlines(),
                         ["T02\t2026/03/11(水)\t02:30\t深夜\t2026/03/10(火)\t26:30"])
        self.assertEqual(snapshot(self.folder), before)

    def test_no_alarm_file_prints_nothing(self):
        proc = self.run_chimko()
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(proc.stdout, b"")
        self.assertEqual(os.listdir(self.folder), ["Chimko"])


if __name__ == "__main__":
    unittest.main()
