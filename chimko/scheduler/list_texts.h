// Texts of the two lists of the main view, as data (the widgets fill from these).
// All texts are Shift-JIS, as stored; the UI converts them for display.
#pragma once

#include <string>
#include <vector>

#include "chimko/store/chimko_doc.h"

namespace chimko {

// One row of the schedule list: "No", "実行 年月日", "時刻", "Event", "タイトル名".
struct ScheduleListRow {
    std::string kind, date, time, marks, title;
};

// One row of the settings list: "No", "時刻", "分毎#回", "有無/Event", "タイトル名".
struct SettingsListRow {
    std::string number, time, repeat, marks, title;
};

// The rows of the schedule list from the table; the marks come from doc's settings.
std::vector<ScheduleListRow> ScheduleListRows(const CChimkoDoc& doc, const ScheduleTable& table,
                                              bool extendedDisplay, bool mainBellsOnly);
std::vector<SettingsListRow> SettingsListRows(const CChimkoDoc& doc);

// The heading of the list of bells a jump of the wall clock passed over.
inline constexpr char kPassedOverHeading[] = "スリープ中に過ぎたアラーム";

// The bells a jump of the wall clock passed over (BellsPassedOver), one line
// each: "2026/03/10(火) 10:30  本鈴  title" (UTF-8, unlike the lists).
std::vector<std::string> PassedOverLines(const std::vector<ScheduleRow>& rows);

}  // namespace chimko
