"""A new user's first bell is heard: Chimko comes with its own bell sounds
(synthesised at build time beside the programs), the options of a first start
take them as the default sounds, and a setting with its sound switched on and no
file of its own plays the default main bell. SDL's "disk" audio driver writes
what would be heard into a file; the bell's samples must not be silence."""
import array
import calendar
import os
import shutil
import subprocess
import sys
import time
import unittest
import wave

sys.path.insert(0, os.path.dirname(__file__))
import chimko_files as cf  # noqa: E402
import chimko_runs as cr  # noqa: E402
from chimko_runs import BIN_DIR  # noqa: E402

SOUNDS = ("Malarm.wav", "Salarm.wav", "KtmBell.wav", "CloseBell.wav")

# The faked clock starts four seconds before the bell's minute (UTC).
FAKE_START = calendar.timegm((2027, 3, 2, 12, 0, 56))


def peak(samples):
    return max((abs(v) for v in samples), default=0)


class BundledSoundFilesTest(unittest.TestCase):
    """The four files are short, distinct, audible PCM waves."""

    def test_files_are_distinct_audible_waves(self):
        seen = set()
        for name in SOUNDS:
            with wave.open(os.path.join(BIN_DIR, name)) as w:
                self.assertEqual((w.getnchannels(), w.getsampwidth()), (1, 2), name)
                seconds = w.getnframes() / w.getframerate()
                self.assertTrue(1.0 <= seconds <= 5.0, (name, seconds))
                frames = w.readframes(w.getnframes())
            samples = array.array("h", frames)
            self.assertGreater(peak(samples), 8000, name)
            seen.add(frames)
        self.assertEqual(len(seen), len(SOUNDS))


@unittest.skipUnless(os.path.exists(cf.LIBFAKETIME), "libfaketime is needed")
class DefaultBellIsHeardTest(unittest.TestCase):
    def setUp(self):
        self.dir = cr.program_folder("chimko-sound-")
        for name in SOUNDS:
            shutil.copy2(os.path.join(BIN_DIR, name), os.path.join(self.dir, name))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_bell(self, with_own_sounds):
        if not with_own_sounds:
            for name in SOUNDS:
                os.remove(os.path.join(self.dir, name))
        # Setting 1 rings at 12:01 with its sound on and no file of its own;
        # there is no options file yet: a first start.
        records = [{} for _ in range(50)]
        records[0] = cf.daily_bell(12, 1, "はじめてのアラーム", mainSoundEnabled=1)
        cf.write_alarm_file(self.dir, records)
        heard = os.path.join(self.dir, "heard.raw")
        env = cr.program_env(TZ="UTC", LANG="C.UTF-8", SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=heard,
                             SDL_DISKAUDIODELAY="0", **cf.faked_clock(FAKE_START))
        proc = subprocess.Popen([os.path.join(self.dir, "Chimko")], cwd=self.dir, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            time.sleep(9)  # four seconds to the bell, a few of sound
            self.assertIsNone(proc.poll(), "Chimko ended early")
        finally:
            cf.end_with_sigterm(proc)
        if not os.path.exists(heard):
            return 0
        with open(heard, "rb") as f:
            data = f.read()
        data = data[:len(data) - len(data) % 2]
        return peak(array.array("h", data))

    def test_first_bell_plays_the_program_s_own_main_bell(self):
        self.assertGreater(self.run_bell(with_own_sounds=True), 1000)

    def test_without_the_sound_files_the_same_bell_is_silent(self):
        # The control: what is heard above comes from the bundled file.
        self.assertLess(self.run_bell(with_own_sounds=False), 100)


if __name__ == "__main__":
    unittest.main()
