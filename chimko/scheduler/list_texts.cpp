#include "chimko/scheduler/list_texts.h"

#include <algorithm>
#include <cstdio>

#include "chimko/scheduler/schedule.h"
#include "chimko/store/bell_fields.h"
#include "common/fixed_text.h"
#include "common/sjis.h"

namespace chimko {
namespace {

// Shift-JIS "●" (enabled) and "…" (disabled, no repeat).
constexpr char kBlackCircle[] = "\x81\x9c";
// Both marks must stay two bytes long, because SettingsListRows writes its letters at fixed byte
// positions behind them.
constexpr char kEllipsis[] = "\x81\x63";

// The marks of a schedule row's bell: a main bell's actions count at 1, a
// pre-bell's at any value but 0, and a pre-bell's only while its switch is 1.
std::string RowMarks(const AlarmSetting& s, BellKind kind) {
    const FlagReading actions = kind == BellKind::Pre ? FlagReading::NonZero : FlagReading::One;
    return ActionMarksOf(s, kind, actions, FlagReading::One).Letters(kind);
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

std::vector<ScheduleListRow> ScheduleListRows(const CChimkoDoc& doc, const ScheduleTable& table,
                                              bool extendedDisplay, bool mainBellsOnly) {
    std::vector<ScheduleListRow> out;
    out.reserve(table.Rows().size());
    for (const ScheduleRow& row : table.Rows()) {
        const bool pre = IsPreBellRow(row);
        if (pre && mainBellsOnly) continue;
        ScheduleListRow r;
        r.kind = std::string(common::FieldText(row.kind));
        r.date = extendedDisplay ? FieldFrom(row.extendedDate, 2) : FieldFrom(row.date, 2);
        r.time =
            std::string(extendedDisplay ? common::FieldText(row.extendedTime) : common::FieldText(row.time));
        const AlarmSetting* s = doc.Setting(ScheduleRowSettingNo(row));
        const BellKind kind = pre ? BellKind::Pre : BellKind::Main;
        r.marks = s ? RowMarks(*s, kind) : ActionMarks{}.Letters(kind);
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
            r.repeat = std::string("  ") + kEllipsis + " ";
        }
        // After the two-byte mark and a space, each action's main-bell letter
        // and pre-bell letter side by side ("SsDdPpMmTt"); here every field,
        // the pre-bell's switch too, counts at any value but 0.
        r.marks = std::string(s.enabled == 1 ? kBlackCircle : kEllipsis) + " ";
        const std::string main = ActionMarksOf(s, BellKind::Main, FlagReading::NonZero, FlagReading::NonZero)
                                     .Letters(BellKind::Main);
        const std::string pre = ActionMarksOf(s, BellKind::Pre, FlagReading::NonZero, FlagReading::NonZero)
                                    .Letters(BellKind::Pre);
        for (size_t i = 0; i < main.size(); ++i) r.marks += {main[i], pre[i]};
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
