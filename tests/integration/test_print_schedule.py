"""Chimko --print-schedule under a faked clock: the schedule of the program
folder's files, one TAB-separated UTF-8 line per row, and no file written."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402
from chimko_runs import CHIMKO  # noqa: E402

FAKETIME = shutil.which("faketime")


def record(**fields):
    """The values of one setting: fields (the title as text) over those these
    cases share: every day, repeat interval 60 and count 2, pre-bell 5 minutes
    before; on/off switches off."""
    values = {"mode": 1, "repeatInterval": 60, "repeatCount": 2, "preMinutes": 5}
    values.update(fields)
    if "title" in values:
        values["title"] = cf.sjis(values["title"])
    return values


def alarm_file(settings):
    """settings: {number: fields}; the others stay disabled."""
    return cf.pack_alarm_file([record(**settings.get(no, {})) for no in range(1, 51)])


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


@unittest.skipUnless(os.path.exists(CHIMKO), "BIN_DIR with the Chimko executable is needed")
@unittest.skipUnless(FAKETIME, "faketime is needed")
class PrintScheduleTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="chimko-print-")
        shutil.copy2(CHIMKO, self.folder)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data)

    def run_chimko(self, when="2026-03-10 08:00:00"):
        # No window may open, so no display is needed.
        env = cr.no_display_env(TZ="Asia/Tokyo", FAKETIME_DONT_FAKE_MONOTONIC="1", LANG="C.UTF-8")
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
        path = os.path.join(self.folder, "Chimko.alm").encode("cp932")
        self.write("Chimko.cfg", cf.pack_options({"dayStartHour": 2, "alarmFilePath": path}))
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
