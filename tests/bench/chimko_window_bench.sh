#!/usr/bin/env bash
# Start-up time, CPU time and memory of the Chimko main window on a real X
# server (Xvfb), with fifty enabled settings.
#
#   tests/bench/chimko_window_bench.sh [path/to/Chimko] [seconds]
#
# Copies the executable into a temporary program folder with a Chimko.alm of
# fifty enabled settings (none of them rings during the run) and then:
#   1. starts it several times on a bare X server and takes the time from exec
#      to the MapNotify of its first top-level window;
#   2. starts a window manager (twm), lets the window run visible for the
#      given seconds (default 60) and reads its CPU time and peak memory;
#   3. iconifies the window and measures the same while it is minimised;
#   4. measures an empty Qt window (tests/bare_qt_window of the same build) as
#      the baseline. Memory is reported as the peak, and the resident pages
#      split into the process's own (heap, stacks) and those of files (shared
#      libraries, fonts), which other programs can share.
# Needs Xvfb, twm and Debian's python3 (ctypes over libX11 through x_map_events.py).
# Not run by ctest: the figures depend on the machine.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
bin=${1:-${CHIMKO_BIN:-$repo/build/bin/Chimko}}
seconds=${2:-${BENCH_SECONDS:-60}}
startups=${BENCH_STARTUPS:-5}
[ -x "$bin" ] || { echo "no executable: $bin (build first, or pass its path)" >&2; exit 2; }
for tool in Xvfb twm; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run tools/setup-deps.sh" >&2; exit 2; }
done
exec /usr/bin/python3 - "$bin" "$seconds" "$startups" "$here" <<'PY'
import datetime, os, shutil, signal, struct, subprocess, sys, tempfile, time

bin_path, seconds, startups, here = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
# The empty-window baseline, built with the tests next to the programs' folder.
baseline = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(bin_path))), 'tests', 'bare_qt_window')

# ---- the program folder ---------------------------------------------------
REC = 3492
def setting(no, now):
    b = bytearray(REC)
    def i32(off, v): struct.pack_into('<i', b, off, v)
    # Every bell lies 20 minutes to 22 hours ahead, so nothing rings while we measure.
    at = now + datetime.timedelta(minutes=20 + 27 * (no - 1))
    mode = (1, 1, 2, 4)[no % 4]
    i32(0, 1)                      # enabled
    i32(4, mode)
    title = ('ベンチ設定%02d 定時の確認' % no).encode('cp932')
    b[8:8 + len(title)] = title
    for off, v in ((140, now.year), (144, now.month), (148, now.day),
                   (152, now.year), (156, now.month), (160, now.day)):
        i32(off, v)
    i32(164, (now.isoweekday() + 1) % 7 + 1 if mode == 2 else 1)  # tomorrow's weekday, 1 = Sunday
    i32(160, 0 if mode == 4 else now.day)                         # mode 4: last day of the month
    i32(176, at.hour); i32(180, at.minute)
    i32(188, 60); i32(192, 2)      # repeat interval and count (repeat off)
    i32(452, 1)                    # main sound on (no file: only the list mark)
    i32(1156, 1); i32(1160, 5)     # pre-bell 5 minutes before
    i32(1600, 1)
    for off in (2776, 2780, 3436, 3440): i32(off, 1)
    for off in (3448, 3460, 3472, 3484): i32(off, 2)
    return bytes(b)

folder = tempfile.mkdtemp(prefix='chimko-bench-')
exe = os.path.join(folder, 'Chimko')
shutil.copy2(bin_path, exe)
now = datetime.datetime.now()
with open(os.path.join(folder, 'Chimko.alm'), 'wb') as f:
    f.write(struct.pack('<i', 125) + b''.join(setting(n, now) for n in range(1, 51)))
runtime = os.path.join(folder, 'xdg'); os.mkdir(runtime, 0o700)

# ---- X server and its map events (x_map_events.py beside this script) --------
sys.path.insert(0, here)
from x_map_events import MapWatcher, start_xvfb
xvfb, display = start_xvfb()
env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM='xcb', XDG_RUNTIME_DIR=runtime,
           SDL_AUDIODRIVER=os.environ.get('SDL_AUDIODRIVER', 'dummy'))
env.pop('WAYLAND_DISPLAY', None)
watcher = MapWatcher(display)
drain = watcher.drain
wait_for_map = watcher.wait_for_map
map_state = watcher.map_state

def launch(program=None):
    log = open(os.path.join(folder, 'chimko.log'), 'ab')
    t0 = time.monotonic()
    p = subprocess.Popen([program or exe], cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    return p, t0

def stop(p):
    if p.poll() is None:
        p.send_signal(signal.SIGTERM)   # the normal exit path
        try: p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill(); p.wait()

HZ = os.sysconf('SC_CLK_TCK')
def cpu(pid):
    """(utime+stime seconds from stat, on-CPU seconds of all threads from schedstat)"""
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    ns = 0
    for tid in os.listdir('/proc/%d/task' % pid):
        try:
            with open('/proc/%d/task/%s/schedstat' % (pid, tid)) as f: ns += int(f.read().split()[0])
        except OSError:
            pass
    return ticks / HZ, ns / 1e9

def memory(pid):
    """Peak and resident memory, and the resident pages split into the process's
    own (private) and those of shared libraries and fonts (shared), in MB."""
    out = {}
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            k, _, v = line.partition(':')
            if k in ('VmHWM', 'VmRSS'): out[k] = int(v.split()[0]) / 1024.0
    # Resident pages of files (shared libraries, fonts, the executable) and the
    # process's own (heap, stacks, anonymous memory). A library page counts as
    # "Private" in smaps whenever no other process maps it, so the mapping's
    # kind is what tells them apart.
    out['own'] = out['files'] = 0.0
    kind = 'own'
    with open('/proc/%d/smaps' % pid) as f:
        for line in f:
            head = line.split()
            if head and '-' in head[0] and len(head) >= 5 and ':' in head[3]:
                kind = 'files' if len(head) >= 6 and head[5].startswith('/') else 'own'
            elif head and head[0] == 'Rss:':
                out[kind] += int(head[1]) / 1024.0
    return out

def measure(p, secs, label):
    a_stat, a_sched = cpu(p.pid)
    x_stat, _ = cpu(xvfb.pid)
    time.sleep(secs)
    if p.poll() is not None: sys.exit('Chimko ended during the %s run (see %s/chimko.log)' % (label, folder))
    b_stat, b_sched = cpu(p.pid)
    y_stat, _ = cpu(xvfb.pid)
    m = memory(p.pid)
    with open('/proc/loadavg') as f: load = f.read().split()[0]
    print('%-10s load %s; CPU %.3f s in %.0f s = %.4f%% of one core (stat ticks: %.2f s = %.3f%%); '
          'X server %.3f%%; VmHWM %.1f MB, VmRSS %.1f MB (own %.1f MB, files %.1f MB)'
          % (label, load, b_sched - a_sched, secs, 100 * (b_sched - a_sched) / secs, b_stat - a_stat,
             100 * (b_stat - a_stat) / secs, 100 * (y_stat - x_stat) / secs, m['VmHWM'], m['VmRSS'],
             m['own'], m['files']))
    return 100 * (b_sched - a_sched) / secs, m['VmHWM']

try:
    # 1. exec to the first mapped window, on a bare server.
    times = []
    for i in range(startups):
        drain()
        p, t0 = launch()
        t1, win = wait_for_map(20)
        if t1 is None:
            stop(p); sys.exit('no window appeared (see %s/chimko.log)' % folder)
        times.append((t1 - t0) * 1000)
        time.sleep(1.0)
        stop(p)
    times.sort()
    print('first window: median %.1f ms, best %.1f ms, worst %.1f ms over %d starts'
          % (times[len(times) // 2], times[0], times[-1], len(times)))

    # 2. visible under a window manager.
    drain()
    p, t0 = launch()
    t1, win = wait_for_map(20)
    if t1 is None:
        stop(p); sys.exit('no window appeared (see %s/chimko.log)' % folder)
    rc = os.path.join(folder, 'twmrc')
    with open(rc, 'w') as f:
        # Only the server's built-in "fixed" font exists on a bare Xvfb.
        f.write('RandomPlacement\nUsePPosition "on"\nNoGrabServer\n' +
                ''.join('%s "fixed"\n' % k for k in ('TitleFont', 'MenuFont', 'IconFont', 'ResizeFont', 'IconManagerFont')))
    wm = subprocess.Popen(['twm', '-f', rc], env=dict(env, LANG='C', LC_ALL='C'),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(3)   # settle: the window manager takes the window over, start-up work ends
    if wm.poll() is not None: sys.exit('twm did not start')
    visible_cpu, visible_hwm = measure(p, seconds, 'visible')

    # 3. minimised.
    watcher.iconify(win)
    time.sleep(3)
    state = map_state(win)
    print('minimised: %s' % ('yes (window unmapped)' if state == 0 else 'NO (map state %d)' % state))
    min_cpu, min_hwm = measure(p, seconds, 'minimised')
    stop(p)

    # 4. the baseline: an empty Qt window, visible under the same window manager.
    if os.path.exists(baseline):
        drain()
        b, _ = launch(baseline)
        if wait_for_map(20)[0] is not None:
            time.sleep(3)
            measure(b, min(seconds, 10), 'bare Qt')
        stop(b)
    else:
        print('baseline skipped: %s is not built' % baseline)
    wm.terminate(); wm.wait()

    ok_cpu = visible_cpu < 0.05
    ok_mem = max(visible_hwm, min_hwm) < 50
    ok_start = times[len(times) // 2] < 150
    print('targets: CPU < 0.05%% %s, memory < 50 MB %s, first window < 150 ms %s'
          % tuple('met' if ok else 'MISSED' for ok in (ok_cpu, ok_mem, ok_start)))
finally:
    xvfb.terminate(); xvfb.wait()
    if os.environ.get('BENCH_KEEP'):
        print('program folder kept:', folder)
    else:
        shutil.rmtree(folder, ignore_errors=True)
PY
