#!/usr/bin/env bash
# Start-up, idle CPU and memory of the Chimko main window on a real X server
# (Xvfb), each next to its floor measured in the same run, with the ratios.
#
#   tests/bench/chimko_window_bench.sh [path/to/Chimko] [seconds]
#
# Copies the executable into a temporary program folder with a Chimko.alm of
# ten enabled settings (none of them rings during the run) and then:
#   1. start-up: starts Chimko, an empty Qt window (tests/bare_qt_window of
#      the same build) and, for reference, a window of the same kinds of
#      widgets (bare_qt_window --widgets) in turn on a bare X server and takes
#      the time from exec to the MapNotify of the first top-level window;
#   2. idle CPU: under a window manager (twm), Chimko showing its clock with
#      seconds and the floor, a Qt window whose label shows the time on a timer
#      aligned to every .000 and .500 (bare_qt_window --clock), in turn for the
#      given seconds (default 30) each, BENCH_ROUNDS times (default 2); then
#      Chimko minimised;
#   3. memory: Chimko's peak (VmHWM) against the empty Qt window's peak plus
#      the resident pages of the fonts Chimko maps; resident pages split into
#      the process's own (heap, stacks) and those of files (libraries, fonts),
#      and what each library costs beyond the empty window; for reference,
#      next to the window of the same kinds of widgets too, and the peak of a
#      window that only paints Chimko's texts in the same fonts (bare_qt_window
#      --texts): what the text machinery costs by itself, and what a 1.10
#      target would leave for all the rest.
# Needs Xvfb, twm, dbus-daemon (a private session bus for the run, as a desktop
# has one) and Debian's python3 (ctypes over libX11 through x_map_events.py).
# Not run by ctest: the figures depend on the machine.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
bin=${1:-${CHIMKO_BIN:-$repo/build/bin/Chimko}}
seconds=${2:-${BENCH_SECONDS:-30}}
startups=${BENCH_STARTUPS:-7}
# Idle CPU alternates Chimko and its floor this many times (more rounds, less noise).
rounds=${BENCH_ROUNDS:-2}
[ -x "$bin" ] || { echo "no executable: $bin (build first, or pass its path)" >&2; exit 2; }
for tool in Xvfb twm; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run tools/setup-deps.sh" >&2; exit 2; }
done
exec /usr/bin/python3 - "$bin" "$seconds" "$startups" "$here" "$rounds" <<'PY'
import datetime, os, shutil, signal, struct, subprocess, sys, tempfile, time

bin_path, seconds, startups, here = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
rounds = max(1, int(sys.argv[5]))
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
    f.write(struct.pack('<i', 125) + b''.join(setting(n, now) if n <= 10 else bytes(REC) for n in range(1, 51)))
runtime = os.path.join(folder, 'xdg'); os.mkdir(runtime, 0o700)

# ---- X server and its map events (x_map_events.py beside this script) --------
sys.path.insert(0, here)
from x_map_events import MapWatcher, start_xvfb
xvfb, display = start_xvfb()
env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM='xcb', XDG_RUNTIME_DIR=runtime,
           SDL_AUDIODRIVER=os.environ.get('SDL_AUDIODRIVER', 'dummy'))
env.pop('WAYLAND_DISPLAY', None)
# A desktop session has a session bus: Qt's accessibility bridge connects to it
# when the first widget announces itself, and Chimko asks it about the tray.
# Without one, the D-Bus library first tries to launch a bus (a fork and a
# wait of about 10 ms), which no desktop pays. A private bus with no services
# serves all the programs measured here.
bus = None
if shutil.which('dbus-daemon'):
    with open(os.path.join(folder, 'bus.conf'), 'w') as f:
        f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"\n'
                ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                '<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth>'
                '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n'
                % folder)
    bus = subprocess.Popen(['dbus-daemon', '--nofork', '--print-address=1',
                            '--config-file=' + os.path.join(folder, 'bus.conf')],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    env['DBUS_SESSION_BUS_ADDRESS'] = bus.stdout.readline().strip()
else:
    print('dbus-daemon is missing: measuring without a session bus (tools/setup-deps.sh installs it)')
watcher = MapWatcher(display)
drain = watcher.drain
wait_for_map = watcher.wait_for_map
map_state = watcher.map_state

def launch(program=None, args=()):
    log = open(os.path.join(folder, 'chimko.log'), 'ab')
    t0 = time.monotonic()
    p = subprocess.Popen([program or exe] + list(args), cwd=folder, env=env, stdin=subprocess.DEVNULL,
                         stdout=log, stderr=log)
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

def mappings(pid):
    """Resident MB per mapped file, and of the process's own pages (key None)."""
    out = {}
    key = None
    with open('/proc/%d/smaps' % pid) as f:
        for line in f:
            head = line.split()
            if head and '-' in head[0] and len(head) >= 5 and ':' in head[3]:
                key = head[5] if len(head) >= 6 and head[5].startswith('/') else None
            elif head and head[0] == 'Rss:':
                out[key] = out.get(key, 0.0) + int(head[1]) / 1024.0
    return out

def memory(pid):
    """Peak and resident memory, and the resident pages split into the process's
    own (heap, stacks, anonymous memory) and those of files (shared libraries,
    fonts), which other programs can share, in MB. A library page counts as
    "Private" in smaps whenever no other process maps it, so the mapping's kind
    is what tells them apart."""
    out = {}
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            k, _, v = line.partition(':')
            if k in ('VmHWM', 'VmRSS'): out[k] = int(v.split()[0]) / 1024.0
    m = mappings(pid)
    out['own'] = m.get(None, 0.0)
    out['files'] = sum(v for k, v in m.items() if k is not None)
    out['fonts'] = sum(v for k, v in m.items() if k and k.lower().endswith(('.ttf', '.otf', '.ttc', '.pcf.gz')))
    out['map'] = m
    return out

def measure(p, secs, label):
    a_stat, a_sched = cpu(p.pid)
    x_stat, _ = cpu(xvfb.pid)
    time.sleep(secs)
    if p.poll() is not None: sys.exit('%s ended during the run (see %s/chimko.log)' % (label, folder))
    b_stat, b_sched = cpu(p.pid)
    y_stat, _ = cpu(xvfb.pid)
    m = memory(p.pid)
    with open('/proc/loadavg') as f: load = f.read().split()[0]
    print('%-14s load %s; CPU %.3f s in %.0f s = %.4f%% of one core; X server %.3f%%; '
          'VmHWM %.1f MB, VmRSS %.1f MB (own %.1f MB, files %.1f MB, of them fonts %.1f MB)'
          % (label, load, b_sched - a_sched, secs, 100 * (b_sched - a_sched) / secs,
             100 * (y_stat - x_stat) / secs, m['VmHWM'], m['VmRSS'], m['own'], m['files'], m['fonts']))
    return 100 * (b_sched - a_sched) / secs, m

def first_window(program, args=()):
    drain()
    p, t0 = launch(program, args)
    t1, win = wait_for_map(20)
    if t1 is None:
        stop(p); sys.exit('no window appeared (see %s/chimko.log)' % folder)
    return p, (t1 - t0) * 1000, win

def median(values):
    v = sorted(values)
    return v[len(v) // 2] if len(v) % 2 else (v[len(v) // 2 - 1] + v[len(v) // 2]) / 2

try:
    if not os.path.exists(baseline): sys.exit('the floor %s is not built' % baseline)
    # 1. exec to the first mapped window, on a bare server, in turn.
    starts = {'Chimko': [], 'empty Qt window': [], 'same widgets': []}
    for i in range(startups):
        for name, program, args in (('Chimko', exe, ()), ('empty Qt window', baseline, ()),
                                    ('same widgets', baseline, ('--widgets',))):
            p, ms, _ = first_window(program, args)
            starts[name].append(ms)
            time.sleep(1.0)
            stop(p)
    for name, v in starts.items():
        print('first window, %-16s median %.1f ms, best %.1f ms, worst %.1f ms over %d starts'
              % (name + ':', median(v), min(v), max(v), len(v)))
    start_ratio = median(starts['Chimko']) / median(starts['empty Qt window'])

    # 2. visible under a window manager, in turn with the floor.
    rc = os.path.join(folder, 'twmrc')
    with open(rc, 'w') as f:
        # Only the server's built-in "fixed" font exists on a bare Xvfb.
        f.write('RandomPlacement\nUsePPosition "on"\nNoGrabServer\n' +
                ''.join('%s "fixed"\n' % k for k in ('TitleFont', 'MenuFont', 'IconFont', 'ResizeFont', 'IconManagerFont')))
    wm = subprocess.Popen(['twm', '-f', rc], env=dict(env, LANG='C', LC_ALL='C'),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    if wm.poll() is not None: sys.exit('twm did not start')
    chimko_cpu, floor_cpu = [], []
    chimko_mem = None
    for round_ in range(rounds):
        p, _, win = first_window(exe)
        time.sleep(3)   # settle: the window manager takes the window over, start-up work ends
        c, chimko_mem = measure(p, seconds, 'Chimko')
        chimko_cpu.append(c)
        if round_ == rounds - 1:
            watcher.iconify(win)
            time.sleep(3)
            print('minimised: %s' % ('yes (window unmapped)' if map_state(win) == 0 else 'NO'))
            measure(p, seconds, 'minimised')
        stop(p)
        b, _, _ = first_window(baseline, ['--clock'])
        time.sleep(3)
        c, _ = measure(b, seconds, 'Qt clock floor')
        floor_cpu.append(c)
        stop(b)
    b, _, _ = first_window(baseline)
    time.sleep(3)
    _, empty_mem = measure(b, 3, 'empty Qt')
    stop(b)
    b, _, _ = first_window(baseline, ['--widgets'])
    time.sleep(3)
    _, widgets_mem = measure(b, 3, 'same widgets')
    stop(b)
    b, _, _ = first_window(baseline, ['--texts'])
    time.sleep(3)
    _, texts_mem = measure(b, 3, 'only texts')
    stop(b)
    wm.terminate(); wm.wait()

    # 3. memory: what each file costs beyond the empty window.
    extra = sorted(((v - empty_mem['map'].get(k, 0.0), k) for k, v in chimko_mem['map'].items() if k),
                   reverse=True)
    print('resident beyond the empty Qt window, by file:')
    for mb, name in extra[:12]:
        if mb >= 0.1: print('  %6.1f MB  %s' % (mb, name))
    print('  %6.1f MB  own pages (empty window %.1f MB)' % (chimko_mem['own'] - empty_mem['own'], empty_mem['own']))
    mem_floor = empty_mem['VmHWM'] + chimko_mem['fonts']
    cpu_ratio = sum(chimko_cpu) / sum(floor_cpu) if sum(floor_cpu) > 0 else float('inf')
    mem_ratio = chimko_mem['VmHWM'] / mem_floor
    print()
    print('idle CPU:  Chimko %.4f%% / floor %.4f%% = %.2f (target at most 1.10); round by round %s'
          % (sum(chimko_cpu) / rounds, sum(floor_cpu) / rounds, cpu_ratio,
             ', '.join('%.2f' % (c / f) if f > 0 else 'inf' for c, f in zip(chimko_cpu, floor_cpu))))
    print('memory:    Chimko peak %.1f MB / (empty Qt %.1f MB + fonts %.1f MB) = %.2f (target at most 1.10)'
          % (chimko_mem['VmHWM'], empty_mem['VmHWM'], chimko_mem['fonts'], mem_ratio))
    print('start-up:  Chimko %.1f ms / empty Qt %.1f ms = %.2f (target at most 1.20)'
          % (median(starts['Chimko']), median(starts['empty Qt window']), start_ratio))
    print()
    print('for reference, a window of the same kinds of widgets in the same fonts (bare_qt_window --widgets):')
    print('memory:    Chimko peak %.1f MB / same widgets %.1f MB = %.2f (own pages %.1f / %.1f MB)'
          % (chimko_mem['VmHWM'], widgets_mem['VmHWM'], chimko_mem['VmHWM'] / widgets_mem['VmHWM'],
             chimko_mem['own'], widgets_mem['own']))
    print('start-up:  Chimko %.1f ms / same widgets %.1f ms = %.2f'
          % (median(starts['Chimko']), median(starts['same widgets']),
             median(starts['Chimko']) / median(starts['same widgets'])))
    print()
    print('for reference, a window that only paints Chimko\'s texts in the same fonts (bare_qt_window --texts):')
    texts_floor = empty_mem['VmHWM'] + texts_mem['fonts']
    print('memory:    only texts peak %.1f MB / (empty Qt %.1f MB + its fonts %.1f MB) = %.2f'
          % (texts_mem['VmHWM'], empty_mem['VmHWM'], texts_mem['fonts'], texts_mem['VmHWM'] / texts_floor))
    # The budget a 1.10 target leaves once the text machinery (without its
    # fonts) and Chimko's fonts are paid for.
    left = 1.10 * mem_floor - (texts_mem['VmHWM'] - texts_mem['fonts'] + chimko_mem['fonts'])
    exe_mb = chimko_mem['map'].get(exe, 0.0)
    print('           at 1.10 of the floor, %.1f MB would be left beyond these texts for all of Chimko\'s'
          % left)
    print('           code, data and widgets; its executable alone keeps %.1f MB resident' % exe_mb)
finally:
    xvfb.terminate(); xvfb.wait()
    if bus: bus.terminate(); bus.wait()
    if os.environ.get('BENCH_KEEP'):
        print('program folder kept:', folder)
    else:
        shutil.rmtree(folder, ignore_errors=True)
PY
