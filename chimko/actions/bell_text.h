// The text of one bell, as the confirmation message and the neighbour notice
// carry it: the bell line and the title, and the bell's message when it has one.
#pragma once

#include <ctime>
#include <string>

#include "chimko/actions/bell_inputs.h"
#include "chimko/store/alarm_options.h"
#include "common/local_time.h"

namespace chimko {

// Shift-JIS text of the bell rung at now:
//   "<bell word> ・・・ 設定番号:NN YYYY/MM/DD(W)  HH:MM\r\n<title>"
// followed by "\r\n・・・ <message> ・・・" when the bell's message is not empty.
// The bell word is "お時間ですょ" for a main bell and "[予鈴]お時間ですょ" for
// a pre-bell. The date and clock are the logical clock of now (LogicalClockAt):
// before the day start hour the previous calendar day and the hour plus 24
// (01:30 with a day start of 5 shows the previous day and 25:30).
std::string BellText(const BellInputs& bell, time_t now);

// The date and clock that a bell rung at now shows: the logical clock of now
// with the options' day start hour (a damaged value counts as the default).
using LogicalClock = common::LogicalTime;
LogicalClock LogicalClockAt(const AlarmOptions& options, time_t now);

}  // namespace chimko
