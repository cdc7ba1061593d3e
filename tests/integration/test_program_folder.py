"""The real Chimko in program folders whose names Shift-JIS cannot hold (bytes
that are not UTF-8, a character outside Shift-JIS) or whose files' paths are
longer than a record field: it reads and writes its own files in that folder,
and nowhere else."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402
from chimko_files import morning_alarm_file as alarm_file  # noqa: E402


def folder_cases(base):
    """(label, folder as bytes) of the awkward folder names inside base."""
    long_name = b"L" * (245 - len(base) - 1)  # base + "/" + name + "/" = 246 bytes
    return [("not UTF-8", base + b"/a\xe9b"), ("no Shift-JIS", base + "/Café".encode()),
            ("246 bytes", base + b"/" + long_name)]


@unittest.skipUnless(os.path.exists(cr.CHIMKO), "BIN_DIR with Chimko is needed")
class ProgramFolderTest(unittest.TestCase):
    def setUp(self):
        self.base = os.fsencode(tempfile.mkdtemp(prefix="chimko-folder-"))

    def tearDown(self):
        shutil.rmtree(self.base, ignore_errors=True)

    def prepare(self, folder):
        os.mkdir(folder)
        shutil.copy2(os.fsencode(cr.CHIMKO), folder + b"/Chimko")
        with open(folder + b"/Chimko.alm", "wb") as f:
            f.write(alarm_file())

    def test_print_schedule_reads_the_files_of_the_folder(self):
        for label, folder in folder_cases(self.base):
            with self.subTest(label):
                self.prepare(folder)
                proc = subprocess.run([folder + b"/Chimko", b"--print-schedule"], cwd="/",
                                      env=cr.no_display_env(LANG="C.UTF-8"),
                                      capture_output=True, timeout=60)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(proc.stderr, b"")
                rows = proc.stdout.decode().splitlines()
                self.assertEqual(len(rows), 1, rows)
                fields = rows[0].split("\t")
                self.assertEqual(len(fields), 6, fields)
                self.assertEqual((fields[0], fields[2], fields[3], fields[5]), ("T03", "07:45", "朝", "07:45"))
                self.assertEqual(sorted(os.listdir(folder)), [b"Chimko", b"Chimko.alm"])  # nothing written

    def test_exit_writes_into_the_folder_on_sigterm(self):
        for label, folder in folder_cases(self.base):
            with self.subTest(label):
                self.prepare(folder)
                proc = subprocess.Popen([folder + b"/Chimko"], cwd="/", env=cr.program_env(),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                cr.wait_until_up(self, proc, 20)
                time.sleep(0.5)
                os.remove(folder + b"/Chimko.alm")  # written again at exit
                _, err = cr.end_or_fail(self, proc, 20)
                self.assertEqual(proc.returncode, 0, err)
                self.assertEqual(sorted(os.listdir(folder)),
                                 [b"Chimko", b"Chimko-desktop.conf", b"Chimko.alm", b"Chimko.cfg"])
                with open(folder + b"/Chimko.alm", "rb") as f:
                    self.assertEqual(f.read(), alarm_file())
                with open(folder + b"/Chimko.cfg", "rb") as f:
                    opts = cf.unpack_options(f.read())
                self.assertEqual(opts["mainMessageSeconds"], 600)
                # Nothing was written beside the folder.
                self.assertEqual(sorted(os.listdir(self.base)),
                                 sorted(os.path.basename(f) for _, f in folder_cases(self.base)
                                        if os.path.exists(f)))


if __name__ == "__main__":
    unittest.main()
