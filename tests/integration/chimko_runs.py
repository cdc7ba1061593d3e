"""Runs of the real Chimko in the process tests: the built program copied into
a program folder of its own, the environment it runs in without a desktop, a
recorder of the programs its bells start, the waits until it is up, its end on
a signal, and a virtual X server to show its window on."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import chimko_files as cf
from wingtap_programs import BIN_DIR  # both programs are built into one folder

CHIMKO = os.path.join(BIN_DIR, "Chimko")
_SOURCE_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# The recorder a bell's program action starts: it appends the time it ran (as
# this process sees the clock, faked or not) to ran-<its argument>.txt beside it.
RECORDER = """#!/bin/sh
date +%s.%N >> "$(dirname "$0")/ran-$1.txt"
"""


def program_folder(prefix):
    """A new temporary folder holding a copy of Chimko; its path. The caller
    removes it."""
    folder = tempfile.mkdtemp(prefix=prefix)
    shutil.copy2(CHIMKO, folder)
    return folder


def write_recorder(folder):
    """The recorder script in folder (record.sh); its path."""
    path = os.path.join(folder, "record.sh")
    with open(path, "w") as f:
        f.write(RECORDER)
    os.chmod(path, 0o755)
    return path


def runs_recorder(recorder, name):
    """The values of a setting whose main bell starts the recorder with name."""
    return {"mainProgramEnabled": 1, "mainProgramFile": recorder.encode(),
            "mainProgramParams": str(name).encode()}


def ran(folder, name):
    """The times (epoch seconds) at which the recorder in folder ran with name."""
    try:
        with open(os.path.join(folder, "ran-%s.txt" % name)) as f:
            return [float(line) for line in f if line.strip()]
    except FileNotFoundError:
        return []


def program_env(runtime_dir=None, **extra):
    """The environment of a window run without a desktop: Qt's offscreen
    platform, SDL's silent audio driver and, when given, a private runtime
    folder (made here); extra on top."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="dummy")
    if runtime_dir is not None:
        os.makedirs(runtime_dir, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime_dir
    env.update(extra)
    return env


def env_in(folder):
    """program_env with the private runtime folder in folder (xdg-runtime) and
    UTF-8 messages."""
    return program_env(os.path.join(folder, "xdg-runtime"), LANG="C.UTF-8")


def no_display_env(**extra):
    """The environment of a run that opens no window (--print-schedule,
    --help): no display to reach; extra on top."""
    env = dict(os.environ, **extra)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def wait_until_up(test, proc, limit, what="Chimko", pause=0.02, sig=signal.SIGTERM):
    """Waits until proc has its handler of sig (it is ready to take the normal
    exit path); fails test when it ends first or takes longer than limit
    seconds (and then kills it)."""
    deadline = time.monotonic() + limit
    while not cf.sig_caught(proc.pid, sig):
        if proc.poll() is not None:
            test.fail("%s ended early: %r" % (what, proc.communicate()))
        if time.monotonic() > deadline:
            proc.kill()
            proc.communicate()
            test.fail("%s did not come up within %s s" % (what, limit))
        time.sleep(pause)


_EVENT_WAITS = ("7", "271")  # poll, ppoll


def main_thread_call(pid):
    """The number of the system call the main thread of pid is in, as text."""
    with open(f"/proc/{pid}/syscall") as f:
        return f.read().split()[0]


def wait_for_events(proc, limit):
    """Waits up to limit seconds until the main thread of proc waits in an
    event loop's poll (its window or a box is up); whether it got there."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if main_thread_call(proc.pid) in _EVENT_WAITS:
            return True
        time.sleep(0.05)
    return False


def end_or_fail(test, proc, limit, sig=signal.SIGTERM):
    """Sends sig and waits up to limit seconds for proc to end by itself;
    (stdout, stderr). Kills it and fails test when it does not end (it waits
    for a person, at a message box)."""
    proc.send_signal(sig)
    try:
        return proc.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        test.fail("Chimko did not end after signal %d (a message box left open?)" % sig)


def start_xvfb(geometry="1280x1024x24"):
    """Xvfb on a free display: (process, ":N"); RuntimeError when it does not
    start."""
    sys.path.insert(0, os.path.join(_SOURCE_ROOT, "tests", "bench"))
    from x_map_events import start_xvfb as start
    return start(geometry)
