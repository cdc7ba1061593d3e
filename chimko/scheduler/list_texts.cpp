/*
 * Builds the rows of the schedule list and the settings list, and the lines that name bells passed
 * over, as copies of the document's fixed-size fields. The two lists keep their texts in
 * Shift-JIS, while PassedOverLines converts to UTF-8. Both lists show what a bell does as letters
 * at fixed positions, upper case for the main bell and lower case for the pre-bell, with an
 * underscore where an action is off.
 */
#include "chimko/scheduler/list_texts.h"

#include <algorithm>
#include <cstdio>

#include "chimko/scheduler/schedule.h"
#include "common/fixed_text.h"
#include "common/sjis.h"

namespace chimko {
namespace {

// Shift-JIS "●" (enabled) and "…" (disabled, no repeat).
constexpr char kBlackCircle[] = "\x81\x9c";
// Both marks must stay two bytes long, because SettingsListRows writes its letters at fixed byte
// positions behind them.
constexpr char kEllipsis[] = "\x81\x63";

// Only the value 1 counts as on here, while SettingsListRows takes any nonzero main flag. Message
// and notify share D; switch and kitchen share T.
std::string MainBellMarks(const AlarmSetting& s) {
    std::string m = "_____";
    if (s.mainSoundEnabled == 1) m[0] = 'S';
    if (s.mainMessageEnabled == 1 || s.mainNotifyEnabled == 1) m[1] = 'D';
    if (s.mainProgramEnabled == 1) m[2] = 'P';
    if (s.mainMailEnabled == 1) m[3] = 'M';
    if (s.mainSwitchEnabled == 1 || s.mainKitchenEnabled == 1) m[4] = 'T';
    return m;
}

std::string PreBellMarks(const AlarmSetting& s) {
    std::string m = "_____";
    if (s.preEnabled != 1) return m;
    if (s.preSoundEnabled) m[0] = 's';
    if (s.preMessageEnabled || s.preNotifyEnabled) m[1] = 'd';
    if (s.preProgramEnabled) m[2] = 'p';
    if (s.preMailEnabled) m[3] = 'm';
    if (s.preSwitchEnabled || s.preKitchenEnabled) m[4] = 't';
    return m;
}

// Text of a field from its n-th byte (the date texts lose the century).
template <size_t N>
std::string FieldFrom(const char (&field)[N], size_t from) {
    const std::string_view text = common::FieldText(field);
    // substr throws when the start lies past the end, so the clamp turns a text shorter than from
    // into an empty string.
    return std::string(text.substr(std::min(from, text.size())));
}

}  // namespace

std::vector<ScheduleListRow> ScheduleListRows(const CChimkoDoc& doc, bool extendedDisplay,
                                              bool mainBellsOnly) {
    std::vector<ScheduleListRow> out;
    const int n = std::clamp(doc.scheduleCount, 0, kScheduleCapacity);
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const ScheduleRow& row = doc.scheduleRows[i];
        const bool pre = IsPreBellRow(row);
        // Skipped rows leave no gap, so an index in the result can differ from the index in
        // scheduleRows.
        if (pre && mainBellsOnly) continue;
        ScheduleListRow r;
        r.kind = std::string(common::FieldText(row.kind));
        r.date = extendedDisplay ? FieldFrom(row.extendedDate, 2) : FieldFrom(row.date, 2);
        r.time =
            std::string(extendedDisplay ? common::FieldText(row.extendedTime) : common::FieldText(row.time));
        // The marks come from the setting as it is now, not from the row; a row whose number finds
        // no setting gets underscores.
        const AlarmSetting* s = doc.Setting(ScheduleRowSettingNo(row));
        r.marks = !s ? std::string("_____") : pre ? PreBellMarks(*s) : MainBellMarks(*s);
        r.title = std::string(common::FieldText(row.title));
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<SettingsListRow> SettingsListRows(const CChimkoDoc& doc) {
    std::vector<SettingsListRow> out;
    out.reserve(kSettingCount);
    char buf[64];
    for (int no = 1; no <= kSettingCount; ++no) {
        const AlarmSetting& s = doc.settings[no - 1];
        SettingsListRow r;
        std::snprintf(buf, sizeof buf, "%02d", no);
        r.number = buf;
        std::snprintf(buf, sizeof buf, "%02d:%02d", s.hour, s.minute);
        r.time = buf;
        if (s.repeatEnabled) {
            std::snprintf(buf, sizeof buf, "%3d#%d", s.repeatInterval, s.repeatCount);
            r.repeat = buf;
        } else {
            // With its two-byte ellipsis this text is five bytes long, the same as interval 5 with
            // count 3 above.
            r.repeat = std::string("  ") + kEllipsis + " ";
        }
        // Byte positions 3..12 (after the two-byte mark and a space) carry the letters.
        r.marks = std::string(s.enabled == 1 ? kBlackCircle : kEllipsis) + " __________";
        const bool pre = s.preEnabled != 0;
        // Main letters take the odd positions 3 to 11 and pre-bell letters the even ones 4 to 12,
        // the latter only while preEnabled is nonzero.
        if (s.mainSoundEnabled) r.marks[3] = 'S';
        if (s.preSoundEnabled && pre) r.marks[4] = 's';
        if (s.mainMessageEnabled || s.mainNotifyEnabled) r.marks[5] = 'D';
        if ((s.preMessageEnabled || s.preNotifyEnabled) && pre) r.marks[6] = 'd';
        if (s.mainProgramEnabled) r.marks[7] = 'P';
        if (s.preProgramEnabled && pre) r.marks[8] = 'p';
        if (s.mainMailEnabled) r.marks[9] = 'M';
        if (s.preMailEnabled && pre) r.marks[10] = 'm';
        if (s.mainSwitchEnabled || s.mainKitchenEnabled) r.marks[11] = 'T';
        if ((s.preSwitchEnabled || s.preKitchenEnabled) && pre) r.marks[12] = 't';
        r.title = std::string(common::FieldText(s.title));
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace chimko

namespace chimko {

std::vector<std::string> PassedOverLines(const std::vector<ScheduleRow>& rows) {
    std::vector<std::string> lines;
    for (const ScheduleRow& r : rows) {
        const bool pre = r.kind[0] == '*';
        // Unlike the schedule list, this keeps the whole date field and does not use the extended
        // texts.
        lines.push_back(common::SjisToUtf8Lossy(common::FieldText(r.date)) + " " +
                        common::SjisToUtf8Lossy(common::FieldText(r.time)) + (pre ? "  予鈴  " : "  本鈴  ") +
                        common::SjisToUtf8Lossy(common::FieldText(r.title)));
    }
    return lines;
}

}  // namespace chimko
