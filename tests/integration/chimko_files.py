"""Builders and readers of Chimko's stored files for process tests.

The alarm record is a run of signed 32-bit little-endian integers and fixed
Shift-JIS text arrays; older layouts simply lack some fields.
"""
import struct

ALARM_FIELDS = [
    ("enabled", 4), ("mode", 4), ("title", 128), ("dayOffEnabled", 4), ("dayOffYear", 4),
    ("dayOffMonth", 4), ("dayOffDay", 4), ("dateYear", 4), ("dateMonth", 4), ("dateDay", 4),
    ("weekday", 4), ("weekNumber", 4), ("cycleDays", 4), ("hour", 4), ("minute", 4),
    ("repeatEnabled", 4), ("repeatInterval", 4), ("repeatCount", 4), ("mainSoundFile", 256),
    ("mainSoundEnabled", 4), ("mainMessage", 128), ("mainMessageEnabled", 4),
    ("mainMessageAutoClose", 4), ("mainNotifyEnabled", 4), ("mainNotifyComputer", 32),
    ("mainNotifyTool", 4), ("mainNotifyLevel", 4), ("mainProgramFile", 256),
    ("mainProgramParams", 256), ("mainProgramEnabled", 4), ("mainProgramShow", 4),
    ("preEnabled", 4), ("preMinutes", 4), ("preSoundFile", 256), ("preSoundEnabled", 4),
    ("preMessage", 128), ("preMessageEnabled", 4), ("preMessageAutoClose", 4),
    ("preNotifyEnabled", 4), ("preNotifyComputer", 32), ("preNotifyTool", 4),
    ("preNotifyLevel", 4), ("preProgramFile", 256), ("preProgramParams", 256),
    ("preProgramEnabled", 4), ("preProgramShow", 4), ("mainMailEnabled", 4),
    ("mainMailTo", 128), ("mainMailAddress", 256), ("mainMailAppendBody", 4),
    ("mainMailAttachEnabled", 4), ("mainMailAttachFile", 256), ("mainMailHeader", 4),
    ("mainMailFooter", 4), ("preMailEnabled", 4), ("preMailTo", 128), ("preMailAddress", 256),
    ("preMailAppendBody", 4), ("preMailAttachEnabled", 4), ("preMailAttachFile", 256),
    ("preMailHeader", 4), ("preMailFooter", 4), ("mainSwitchEnabled", 4),
    ("mainSwitchTarget", 4), ("mainSwitchAction", 4), ("preSwitchEnabled", 4),
    ("preSwitchTarget", 4), ("preSwitchAction", 4), ("mainKitchenEnabled", 4),
    ("mainKitchenSlot", 4), ("mainKitchenTime", 4), ("preKitchenEnabled", 4),
    ("preKitchenSlot", 4), ("preKitchenTime", 4),
]

_PREVIOUS_LACKS = {"mainNotifyTool", "preNotifyTool"}
_OLDER_LACKS = _PREVIOUS_LACKS | {"cycleDays"}
_OLDEST_LACKS = _OLDER_LACKS | {"mainNotifyEnabled", "mainNotifyComputer", "mainNotifyLevel",
                                "preNotifyEnabled", "preNotifyComputer", "preNotifyLevel"}
LAYOUT_LACKS = {"current": set(), "previous": _PREVIOUS_LACKS, "older": _OLDER_LACKS,
                "oldest": _OLDEST_LACKS}


def layout_offsets(layout="current"):
    """{field: (offset, size)} of one record of the layout, and the record size."""
    off, table = 0, {}
    for name, size in ALARM_FIELDS:
        if name in LAYOUT_LACKS[layout]:
            continue
        table[name] = (off, size)
        off += size
    return table, off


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


def default_record():
    """The values a fresh setting has (dates aside)."""
    return {"mode": 1, "weekday": 1, "repeatInterval": 60, "repeatCount": 2, "preEnabled": 1,
            "preMinutes": 5, "preNotifyLevel": 1, "mainMailHeader": 1, "mainMailFooter": 1,
            "preMailHeader": 1, "preMailFooter": 1, "mainSwitchTarget": 2, "preSwitchTarget": 2,
            "mainKitchenSlot": 2, "preKitchenSlot": 2}


OPTION_FIELDS = [
    ("nec98Workaround", 4), ("windowLeft", 4), ("windowTop", 4), ("dayStartHour", 4),
    ("extendedViewAtStart", 4), ("startMinimized", 4), ("titleAlwaysClock", 4),
    ("kitchenSettingNo", 4), ("useMailSender", 4), ("mainMessageSeconds", 4),
    ("preMessageSeconds", 4), ("kitchenMessageSeconds", 4), ("defaultMainSound", 256),
    ("defaultPreSound", 256), ("kitchenSound", 256), ("kitchenTimes", 128),
    ("mailSenderFolder", 256), ("saveAlarmFile", 4), ("alarmFilePath", 256),
    ("shutdownToolPath", 256), ("shutdownToolParams", 64), ("notifyPort", 4),
    ("notifyComputer1", 32), ("notifyComputer2", 32), ("notifyComputer3", 32),
    ("notifyComputer4", 32), ("notifyTitle", 128),
]

OPTION_SIZES = {
    2040: set(),
    2036: {"extendedViewAtStart"},
    1908: {"extendedViewAtStart", "notifyTitle"},
    1776: {"extendedViewAtStart", "notifyPort", "notifyComputer1", "notifyComputer2",
           "notifyComputer3", "notifyComputer4", "notifyTitle"},
}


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
