// The text of one bell, as the confirmation message and the neighbour notice
// carry it: the bell line and the title, and the bell's message when it has one.
#pragma once

#include <ctime>
#include <string>

#include "chimko/store/bell_kind.h"

namespace chimko {

class CChimkoDoc;

// Shift-JIS text of a bell of setting settingNo (1..50) rung at now:
//   "<bell word> ・・・ 設定番号:NN YYYY/MM/DD(W)  HH:MM\r\n<title>"
// followed by "\r\n・・・ <message> ・・・" when the bell's message is not empty.
// The bell word is "お時間ですょ" for a main bell and "[予鈴]お時間ですょ" for
// a pre-bell. Before the option
// dayStartHour the text shows the logical day: the date 24 hours earlier and that
// earlier hour plus 24 (01:30 with a day start of 5 shows the previous day and
// 25:30). The hour is compared with the option as stored, as the clock and the
// scheduler do, so a value below 0 never moves the date and one above 23 always
// does. Empty for a setting number outside 1..50.
std::string BellText(const CChimkoDoc& doc, int settingNo, BellKind kind, time_t now);

// The date and clock that a bell rung at now shows: before the option
// dayStartHour (as BellText compares it) the date 24 hours earlier and that
// earlier hour plus 24, else now's own date and hour.
struct LogicalClock {
    std::tm date{};
    int hour = 0;
    int minute = 0;
};
LogicalClock LogicalClockAt(const CChimkoDoc& doc, time_t now);

}  // namespace chimko
