"""Builders and readers of Chimko's stored files for process tests.

The alarm record is a run of signed 32-bit little-endian integers and fixed
Shift-JIS text arrays; older layouts simply lack some fields.
"""
import os
import re
import struct

_SOURCE_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def _read_source(relative):
    with open(os.path.join(_SOURCE_ROOT, relative), encoding="utf-8") as f:
        return f.read()


# The alarm record layouts come from the table the program itself is checked
# against (chimko/store/alarm_layouts.h), so they are written down once.
LAYOUTS = ("current", "previous", "older", "oldest")
_LAYOUT_SOURCE = _read_source("chimko/store/alarm_layouts.h")
_ROWS = [(name, int(size), tuple(int(o) for o in offsets))
         for name, size, *offsets in re.findall(
             r'\{"(\w+)", (\d+), \{(-?\d+), (-?\d+), (-?\d+), (-?\d+)\}\}', _LAYOUT_SOURCE)]
_RECORD_SIZES = [int(n) for n in re.search(r"kAlarmRecordSizes = \{([\d, ]+)\}", _LAYOUT_SOURCE)
                 .group(1).split(",")]
assert len(_ROWS) == 74 and len(_RECORD_SIZES) == 4, "alarm_layouts.h no longer parses"

ALARM_FIELDS = [(name, size) for name, size, _ in _ROWS]
LAYOUT_LACKS = {layout: {name for name, _, offsets in _ROWS if offsets[i] < 0}
                for i, layout in enumerate(LAYOUTS)}


def layout_offsets(layout="current"):
    """{field: (offset, size)} of one record of the layout, and the record size."""
    i = LAYOUTS.index(layout)
    table = {name: (offsets[i], size) for name, size, offsets in _ROWS if offsets[i] >= 0}
    return table, _RECORD_SIZES[i]


def pack_record(values, layout="current"):
    """values: {field: int or bytes (Shift-JIS)}; missing fields are 0 / empty."""
    table, size = layout_offsets(layout)
    rec = bytearray(size)
    for name, value in values.items():
        if name not in table:
            continue
        off, width = table[name]
        if width == 4:
            struct.pack_into("<i", rec, off, value)
        else:
            assert len(value) < width
            rec[off:off + len(value)] = value
    return bytes(rec)


def pack_alarm_file(records, version=125, layout="current"):
    """records: list of 50 value dicts."""
    assert len(records) == 50
    return struct.pack("<i", version) + b"".join(pack_record(r, layout) for r in records)


def unpack_alarm_file(data):
    """-> (version, [50 dicts]) of a current-layout file."""
    table, size = layout_offsets("current")
    assert len(data) == 4 + 50 * size, len(data)
    version = struct.unpack_from("<i", data, 0)[0]
    records = []
    for i in range(50):
        base = 4 + i * size
        rec = {}
        for name, (off, width) in table.items():
            if width == 4:
                rec[name] = struct.unpack_from("<i", data, base + off)[0]
            else:
                raw = data[base + off:base + off + width]
                rec[name] = raw.split(b"\0", 1)[0]
        records.append(rec)
    return version, records


def sjis(text):
    return text.encode("cp932")


def default_record():
    """The values a fresh setting has (dates aside)."""
    return {"mode": 1, "weekday": 1, "repeatInterval": 60, "repeatCount": 2, "preEnabled": 1,
            "preMinutes": 5, "preNotifyLevel": 1, "mainMailHeader": 1, "mainMailFooter": 1,
            "preMailHeader": 1, "preMailFooter": 1, "mainSwitchTarget": 2, "preSwitchTarget": 2,
            "mainKitchenSlot": 2, "preKitchenSlot": 2}


def daily_bell(hour, minute, title, **values):
    """A fresh setting that rings every day at hour:minute without a pre-bell,
    with values on top."""
    r = dict(default_record(), enabled=1, mode=1, hour=hour, minute=minute, preEnabled=0,
             title=sjis(title))
    r.update(values)
    return r


def all_off_alarm_file():
    """An alarm file of 50 fresh settings, none of them on."""
    return pack_alarm_file([dict(default_record(), enabled=0) for _ in range(50)])


def morning_alarm_file():
    """Setting 3 rings daily at 07:45 without a pre-bell; the others are off."""
    recs = [dict(default_record(), preEnabled=0) for _ in range(50)]
    recs[2].update(enabled=1, hour=7, minute=45, title=sjis("朝"))
    return pack_alarm_file(recs)


def sounding_alarm_file(settings):
    """settings: {number: (hour, minute, title)}, each on every day with its
    sound on and a pre-bell 5 minutes before; the other settings all zero."""
    records = [{} for _ in range(50)]
    for no, (hour, minute, title) in settings.items():
        records[no - 1] = {"enabled": 1, "mode": 1, "title": sjis(title)[:127], "hour": hour,
                           "minute": minute, "mainSoundEnabled": 1, "preEnabled": 1, "preMinutes": 5}
    return pack_alarm_file(records)


def write_alarm_file(folder, records, name="Chimko.alm"):
    """Writes the 50 settings (value dicts) as folder's alarm file; its path."""
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(pack_alarm_file(records))
    return path


def _option_fields():
    """(name, size) of AlarmOptions in order, read from its definition."""
    body = re.search(r"struct AlarmOptions \{(.*?)\n\};", _read_source("chimko/store/alarm_options.h"),
                     re.S).group(1)
    fields = []
    for kind, name, dims in re.findall(r"(int32_t|char) (\w+)((?:\[\d+\])*);", body):
        sizes = [int(d) for d in re.findall(r"\d+", dims)]
        if kind == "int32_t":
            fields.append((name, 4))
        elif len(sizes) == 1:
            fields.append((name, sizes[0]))
        else:  # char name[4][32]: notifyComputers -> notifyComputer1..4
            fields += [(f"{name.rstrip('s')}{i + 1}", sizes[1]) for i in range(sizes[0])]
    return fields


OPTION_FIELDS = _option_fields()
assert sum(size for _, size in OPTION_FIELDS) == 2040, "alarm_options.h no longer parses"

OPTION_SIZES = {
    2040: set(),
    2036: {"extendedViewAtStart"},
    1908: {"extendedViewAtStart", "notifyTitle"},
    1776: {"extendedViewAtStart", "notifyPort", "notifyComputer1", "notifyComputer2",
           "notifyComputer3", "notifyComputer4", "notifyTitle"},
}


def usual_options(**values):
    """The options the bell tests start from: the day starts at 05:00, the
    kitchen alarm is setting 50, the message windows stay 10 minutes (main
    bell), 3 minutes (pre-bell) and 30 seconds (kitchen); values on top."""
    return dict({"dayStartHour": 5, "kitchenSettingNo": 50, "mainMessageSeconds": 600,
                 "preMessageSeconds": 180, "kitchenMessageSeconds": 30}, **values)


def write_options(folder, values, size=2040, name="Chimko.cfg"):
    """Writes values as folder's options file (of size bytes)."""
    with open(os.path.join(folder, name), "wb") as f:
        f.write(pack_options(values, size))


def pack_options(values, size=2040):
    lacks = OPTION_SIZES[size]
    out = bytearray()
    for name, width in OPTION_FIELDS:
        if name in lacks:
            continue
        v = values.get(name, 0 if width == 4 else b"")
        if width == 4:
            out += struct.pack("<i", v)
        else:
            assert len(v) < width
            out += v + b"\0" * (width - len(v))
    assert len(out) == size, len(out)
    return bytes(out)


def unpack_options(data):
    assert len(data) == 2040, len(data)
    out, off = {}, 0
    for name, width in OPTION_FIELDS:
        if width == 4:
            out[name] = struct.unpack_from("<i", data, off)[0]
        else:
            out[name] = data[off:off + width].split(b"\0", 1)[0]
        off += width
    return out


def sig_caught(pid, sig):
    """True once the process has a handler for the signal (it is ready to take
    the normal exit path); False once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) & (1 << (sig - 1)))
    except FileNotFoundError:
        pass
    return False


LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def faked_clock(fake_start):
    """Environment entries that start the program's clock at fake_start (epoch
    seconds) and let it run on: libfaketime preloaded into the program itself,
    with a time offset so that the programs it starts see the same clock."""
    import time
    return {"LD_PRELOAD": LIBFAKETIME, "FAKETIME": "%+.3f" % (fake_start - time.time()),
            "FAKETIME_DONT_FAKE_MONOTONIC": "1", "FAKETIME_NO_CACHE": "1"}


def movable_clock(clock_file):
    """Environment entries that preload libfaketime into the program with its
    clock's offset read from clock_file, which set_fake_time moves on while the
    program runs (the programs it starts read the same file)."""
    return {"LD_PRELOAD": LIBFAKETIME, "FAKETIME_TIMESTAMP_FILE": clock_file,
            "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1"}


def set_fake_time(clock_file, fake_now):
    """The movable clock of clock_file reads fake_now (epoch seconds) now and
    runs on from there."""
    import time
    tmp = clock_file + ".new"
    with open(tmp, "w") as f:
        f.write("%+.3f\n" % (fake_now - time.time()))
    os.replace(tmp, clock_file)


def end_with_sigterm(proc, timeout=20):
    """Ends a program through its normal exit path (SIGTERM); kills it when it
    has not ended within timeout seconds. Returns its (stdout, stderr)."""
    import signal
    import subprocess
    proc.send_signal(signal.SIGTERM)
    try:
        return proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        return proc.communicate()
