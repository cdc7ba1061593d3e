#!/usr/bin/env python3
"""Time from exec to exit of a second Chimko start while one runs for the same
data folder (it hands its command line over and ends), beside `true` and a
bare exec of the same executable (`Chimko --version`: the same libraries
loaded, no hand-over).

    tests/bench/second_start_bench.py [path/to/Chimko] [runs]

Runs offscreen in a temporary program folder with a private runtime folder.
Not run by ctest: the figures depend on the machine; compare the ratios.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
exe_src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "build", "bin", "Chimko")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30
if not os.access(exe_src, os.X_OK):
    sys.exit("no executable: %s (build first, or pass its path)" % exe_src)

folder = tempfile.mkdtemp(prefix="chimko-bench-")
runtime = tempfile.mkdtemp(prefix="chimko-bench-run-")
exe = os.path.join(folder, "Chimko")
shutil.copy2(exe_src, exe)
env = dict(os.environ, QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="dummy", XDG_RUNTIME_DIR=runtime)


def timed(argv):
    """Milliseconds from exec to exit, and the exit code."""
    t0 = time.perf_counter()
    rc = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return (time.perf_counter() - t0) * 1000, rc


def series(argv):
    timed(argv)  # warm the page cache
    out = []
    for _ in range(runs):
        ms, rc = timed(argv)
        if rc != 0:
            sys.exit("%s ended with %d" % (" ".join(argv), rc))
        out.append(ms)
    return out


first = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    # Up once it answers.
    deadline = time.monotonic() + 20
    while timed([exe, "--minimized"])[1] != 0:
        if time.monotonic() > deadline or first.poll() is not None:
            sys.exit("the first Chimko did not come up")
        time.sleep(0.1)
    results = [("true", series(["true"])),
               ("Chimko --version (bare exec)", series([exe, "--version"])),
               ("second start (Chimko --minimized)", series([exe, "--minimized"])),
               ("second start (Chimko --show)", series([exe, "--show"])),
               ("Chimko --next", series([exe, "--next"]))]
finally:
    first.send_signal(signal.SIGTERM)
    try:
        first.wait(timeout=20)
    except subprocess.TimeoutExpired:
        first.kill()
        first.wait()
    shutil.rmtree(folder, ignore_errors=True)
    shutil.rmtree(runtime, ignore_errors=True)

bare = statistics.median(results[1][1])
print("%d runs each, exec to exit in ms" % runs)
print("%-36s %8s %8s %8s %10s" % ("", "median", "p90", "max", "/ bare"))
for name, ms in results:
    ms.sort()
    print("%-36s %8.1f %8.1f %8.1f %10.2f" % (name, statistics.median(ms), ms[int(len(ms) * 0.9) - 1], ms[-1],
                                              statistics.median(ms) / bare))
