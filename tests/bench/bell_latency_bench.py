#!/usr/bin/env python3
"""How late after its due second a bell acts, on a real X server (Xvfb),
against the floor measured in the same run.

    tests/bench/bell_latency_bench.py [path/to/Chimko] [bells] [notice-runs]

Each bell is one run of the real Chimko under an offset clock (libfaketime,
FAKETIME="+N"), started three seconds before a bell whose setting starts a
program (a small static executable that records the time it ran) and shows
its message window. Measured from the due second: the program's
start and the MapNotify of the message window (median, 99th percentile,
maximum).

The floor: before each bell, a small process under the same offset clock
sleeps with clock_nanosleep(TIMER_ABSTIME) to the bell's second and starts
the same recorder the same way (posix_spawn): what any program pays to start
another on a given second on this machine, the offset clock's own cost
included. The bells are measured twice, on a quiet
machine and with every core kept busy (one spinning process per core); each
series is reported with its own floor and the difference.

The notice runs add a bell that falls due while a notice to an unreachable
computer is being retried: the kitchen event timer of a first bell ends 2.4 s
before the measured bell and rings the kitchen setting, whose notice goes to a
port that refuses connections (three attempts, a second's pause after each).
Not run by ctest: the figures depend on the machine.
"""
import calendar
import os
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'integration'))
import chimko_files as cf  # noqa: E402
from x_map_events import MapWatcher, start_xvfb  # noqa: E402

LIBFAKETIME = '/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1'
# The setting's program: a static executable (so it starts without the clock
# library) that writes the wall-clock time it ran; the bench adds the offset.
RECORDER_C = r'''
#include <stdio.h>
#include <time.h>
int main(int argc, char** argv) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    FILE* f = fopen(argv[1], "a");
    if (!f) return 1;
    fprintf(f, "%ld.%09ld\n", (long)ts.tv_sec, ts.tv_nsec);
    return fclose(f);
}
'''


# The floor: sleep to an absolute wall-clock second, then start the recorder.
FLOOR_C = r'''
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
extern char** environ;
int main(int argc, char** argv) {
    struct timespec at = {atol(argv[1]), 0};
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &at, NULL) != 0) {}
    pid_t pid;
    char* args[] = {argv[2], argv[3], NULL};
    if (posix_spawn(&pid, argv[2], NULL, NULL, args, environ) != 0) return 1;
    waitpid(pid, NULL, 0);
    return 0;
}
'''


def build_c(folder, name, source, static):
    src = os.path.join(folder, name + '.c')
    with open(src, 'w') as f:
        f.write(source)
    exe = os.path.join(folder, name)
    subprocess.run(['cc', '-O2'] + (['-static'] if static else []) + ['-o', exe, src], check=True)
    return exe


def build_recorder(folder):
    return build_c(folder, 'record', RECORDER_C, True)


def floor_once(floor, recorder, folder, env):
    """Latency in ms of the floor process starting the recorder on the bell's
    second, under the same offset clock as a bell's run."""
    out = os.path.join(folder, 'floor.txt')
    if os.path.exists(out):
        os.unlink(out)
    bell = calendar.timegm((2027, 3, 2, 12, 1, 0))
    offset = (bell - 2.0) - time.time()
    run_env = dict(env, LD_PRELOAD=LIBFAKETIME, FAKETIME='%+.6f' % offset,
                   FAKETIME_DONT_FAKE_MONOTONIC='1', TZ='UTC')
    subprocess.run([floor, str(bell), recorder, out], env=run_env, check=True, timeout=10)
    with open(out) as f:
        return (float(f.readline()) + offset - bell) * 1000


class Busy:
    """One spinning process per core while in use."""
    def __enter__(self):
        self.procs = [subprocess.Popen([sys.executable, '-c', 'while True: pass'])
                      for _ in range(os.cpu_count() or 1)]
        time.sleep(0.5)
        return self

    def __exit__(self, *exc):
        for p in self.procs:
            p.kill()
            p.wait()


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100.0 * (len(s) - 1))))]


def write_folder(folder, recorder, bell_hour, bell_minute, notice_port=None):
    records = [{} for _ in range(50)]
    bell = cf.default_record()
    bell.update({'enabled': 1, 'mode': 1, 'hour': bell_hour, 'minute': bell_minute, 'preEnabled': 0,
                 'title': 'bench'.encode(), 'mainProgramEnabled': 1, 'mainProgramFile': recorder.encode(),
                 'mainProgramParams': os.path.join(folder, 'ran.txt').encode(),
                 'mainMessageEnabled': 1})
    records[1] = bell
    if notice_port is not None:
        # Setting 1 one minute earlier starts the main-bell event timer; when it
        # runs out the kitchen setting (50) rings and notifies a refusing port.
        starter = cf.default_record()
        starter.update({'enabled': 1, 'mode': 1, 'hour': bell_hour, 'minute': bell_minute - 1,
                        'preEnabled': 0, 'mainKitchenEnabled': 1, 'mainKitchenSlot': 0,
                        'mainKitchenTime': 576})
        records[0] = starter
        kitchen = cf.default_record()
        kitchen.update({'enabled': 0, 'mainNotifyEnabled': 1, 'mainNotifyComputer': b'127.0.0.1'})
        records[49] = kitchen
    with open(os.path.join(folder, 'Chimko.alm'), 'wb') as f:
        f.write(cf.pack_alarm_file(records))
    opts = {'dayStartHour': 5, 'kitchenSettingNo': 50, 'mainMessageSeconds': 600,
            'preMessageSeconds': 180, 'kitchenMessageSeconds': 30, 'saveAlarmFile': 0,
            'notifyPort': notice_port or 9912}
    with open(os.path.join(folder, 'Chimko.cfg'), 'wb') as f:
        f.write(cf.pack_options(opts))


def one_bell(exe_src, recorder, env, watcher, lead, notice_port=None):
    """Latencies (program, window) in ms of one bell, or None for a missed one."""
    folder = tempfile.mkdtemp(prefix='chimko-bell-bench-')
    try:
        exe = os.path.join(folder, 'Chimko')
        shutil.copy2(exe_src, exe)
        write_folder(folder, recorder, 12, 1, notice_port)
        bell = calendar.timegm((2027, 3, 2, 12, 1, 0))
        offset = (bell - lead) - time.time()
        run_env = dict(env, LD_PRELOAD=LIBFAKETIME, FAKETIME='%+.6f' % offset,
                       FAKETIME_DONT_FAKE_MONOTONIC='1', TZ='UTC')
        watcher.drain()
        p = subprocess.Popen([exe], cwd=folder, env=run_env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = None
            end = time.monotonic() + lead + 10
            while time.monotonic() < end:
                t, _ = watcher.wait_for_map(0.5, clock=time.time)
                if t is not None and t + offset >= bell - 0.2:  # the main window maps at start
                    window = (t + offset - bell) * 1000
                    break
            ran = os.path.join(folder, 'ran.txt')
            for _ in range(100):
                if os.path.exists(ran) and os.path.getsize(ran) > 0:
                    break
                time.sleep(0.05)
            with open(ran) as f:
                program = (float(f.readline()) + offset - bell) * 1000
        finally:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(15)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        return program, window
    except (OSError, ValueError) as e:
        print('a bell was missed:', e)
        return None
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def report(label, values):
    print('%-24s n=%d  median %.1f ms  p99 %.1f ms  max %.1f ms'
          % (label, len(values), statistics.median(values), percentile(values, 99), max(values)))


def series(title, exe, recorder, floor, env, watcher, runtime, bells, median_limit, max_limit):
    """bells rounds of (floor, bell); prints both and the bell's excess over the floor."""
    floors, results = [], []
    for _ in range(bells):
        floors.append(floor_once(floor, recorder, runtime, env))
        r = one_bell(exe, recorder, env, watcher, 3.0)
        if r:
            results.append(r)
    print('--', title)
    report('floor (clock_nanosleep)', floors)
    report('program started', [r[0] for r in results])
    report('message window mapped', [r[1] for r in results if r[1] is not None])
    programs = [r[0] for r in results]
    if programs:
        dm = statistics.median(programs) - statistics.median(floors)
        dx = max(programs) - max(floors)
        print('program over the floor:  median %+.1f ms (target at most %+.1f), max %+.1f ms%s'
              % (dm, median_limit, dx, '' if max_limit is None else ' (target at most %+.1f)' % max_limit))
    if bells - len(results):
        print('missed bells:', bells - len(results))


def main():
    repo = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
    exe = sys.argv[1] if len(sys.argv) > 1 else os.path.join(repo, 'build', 'bin', 'Chimko')
    bells = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    notice_runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    if not os.path.exists(LIBFAKETIME) or not shutil.which('Xvfb'):
        sys.exit('needs libfaketime and Xvfb: run tools/setup-deps.sh')
    xvfb, display = start_xvfb()
    runtime = tempfile.mkdtemp(prefix='chimko-bell-xdg-')
    recorder = build_recorder(runtime)
    os.chmod(runtime, 0o700)
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM='xcb', XDG_RUNTIME_DIR=runtime,
               SDL_AUDIODRIVER='dummy')
    env.pop('WAYLAND_DISPLAY', None)
    try:
        watcher = MapWatcher(display)
        with open('/proc/loadavg') as f:
            print('load average at start:', f.read().split()[0])
        floor = build_c(runtime, 'floor', FLOOR_C, False)
        series('quiet machine', exe, recorder, floor, env, watcher, runtime, bells, 1.5, 8.0)
        with Busy():
            series('every core busy', exe, recorder, floor, env, watcher, runtime, bells, 5.0, None)
        if notice_runs:
            refused = socket.socket()
            refused.bind(('127.0.0.1', 0))  # bound, not listening: connections are refused
            port = refused.getsockname()[1]
            noisy = [r for r in (one_bell(exe, recorder, env, watcher, 62.0, port) for _ in range(notice_runs)) if r]
            refused.close()
            report('during notice: program', [r[0] for r in noisy])
            report('during notice: window', [r[1] for r in noisy if r[1] is not None])
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == '__main__':
    main()
