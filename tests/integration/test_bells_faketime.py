"""The real Chimko rings its bells on time under a faked clock (libfaketime
with a time offset, so the programs it starts see the same clock): a setting's
program runs once on its second, its notice reaches a neighbour with the exact
bytes, and a second setting of the same minute rings too."""
import calendar
import os
import shutil
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402
from chimko_files import sjis  # noqa: E402

# The faked clock starts five seconds before the bells' minute (UTC).
FAKE_START = calendar.timegm((2027, 3, 2, 12, 0, 55))
BELL = FAKE_START + 5


class Receiver:
    """A neighbour on 127.0.0.1: keeps what each connection sent until closed."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.messages = []
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop:
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            conn.settimeout(10)
            data = b""
            try:
                while True:
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    data += chunk
            finally:
                conn.close()
            self.messages.append(data)

    def close(self):
        self.stop = True
        self.thread.join()
        self.sock.close()


@unittest.skipUnless(os.path.exists(cf.LIBFAKETIME), "libfaketime is needed")
class BellsUnderFakedClockTest(unittest.TestCase):
    def setUp(self):
        self.dir = cr.program_folder("chimko-bells-")
        self.exe = os.path.join(self.dir, "Chimko")
        self.recorder = cr.write_recorder(self.dir)
        self.receiver = Receiver()

    def tearDown(self):
        self.receiver.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def write_files(self):
        def bell(title, param, notify):
            r = cf.daily_bell(12, 1, title, **cr.runs_recorder(self.recorder, param))
            if notify:
                r.update({"mainNotifyEnabled": 1, "mainNotifyComputer": b"127.0.0.1",
                          "mainNotifyTool": 3, "mainNotifyLevel": 42})
            return r

        records = [{} for _ in range(50)]
        records[0] = bell("朝の会議", "one", True)
        records[1] = bell("同じ分", "two", False)
        path = cf.write_alarm_file(self.dir, records)
        cf.write_options(self.dir, cf.usual_options(saveAlarmFile=1, alarmFilePath=path.encode(),
                                                    notifyPort=self.receiver.port,
                                                    notifyTitle=sjis("居間から")))

    def ran(self, name):
        return cr.ran(self.dir, name)

    def test_program_notice_and_second_bell_of_the_minute(self):
        self.write_files()
        env = cr.program_env(TZ="UTC", **cf.faked_clock(FAKE_START))
        proc = subprocess.Popen([self.exe], cwd=self.dir, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 40
            while time.monotonic() < deadline:
                if self.ran("one") and self.ran("two") and self.receiver.messages:
                    break
                self.assertIsNone(proc.poll(), "Chimko ended early")
                time.sleep(0.05)
            time.sleep(2)  # nothing rings twice
        finally:
            cf.end_with_sigterm(proc)

        one, two = self.ran("one"), self.ran("two")
        self.assertEqual(len(one), 1, one)
        self.assertEqual(len(two), 1, two)
        # The program started on the bell's second (as the faked clock has it).
        self.assertGreaterEqual(one[0], BELL)
        self.assertLess(one[0], BELL + 1.5)
        self.assertGreaterEqual(two[0], BELL)
        self.assertLess(two[0], BELL + 3)

        self.assertEqual(len(self.receiver.messages), 1)
        expected = (b"#tOOLNUM=03$tOOLNUM #sENDER=" + sjis("居間から") + b"$sENDER #mESSAGE="
                    + sjis("お時間ですょ ・・・ 設定番号:01 2027/03/02(火)  12:01\r\n朝の会議")
                    + b"$mESSAGE #lEVEL=0042$lEVEL #lOGIC=2$lOGIC")
        self.assertEqual(self.receiver.messages[0], expected)


if __name__ == "__main__":
    unittest.main()
