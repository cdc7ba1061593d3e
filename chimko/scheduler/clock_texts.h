// Texts and decisions of the clock band, the status line and the caption, as
// plain data: the painter and the view only draw what these return. All texts
// are UTF-8.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace chimko {

class CChimkoDoc;
class CDueQueue;

// The weekday character of tm_wday (0 = Sunday): one of "日月火水木金土".
std::string_view WeekdayChar(int wday);

// --- logical day --------------------------------------------------------

// The date the program shows for t (common::LogicalTime::date): before the
// day start hour the calendar day before.
std::tm LogicalDate(time_t t, int dayStartHour);

// The hour shown by the big numbers: t's hour, plus 24 before the day start hour.
int DisplayedHour(const std::tm& t, int dayStartHour);

// --- time text, countdown, caption --------------------------------------

// " %02d:%02d:%02d - %d/%d(%s)": before the day start hour the previous day's
// date with that earlier time's hour plus 24 (01:10 shows 25:10).
std::string ClockTimeText(time_t t, int dayStartHour);

// Background index of the status line.
enum StatusColour { kStatusDefault = 0, kStatusFar = 1, kStatusLastHour = 2, kStatusLastMinute = 3 };

// The countdown part, e.g. "♪1時間2分03秒 ", with the colour it gives; secondsLeft >= 1.
struct Countdown {
    std::string text;
    int statusColour = kStatusFar;
};
Countdown FormatCountdown(long secondsLeft);

// What one tick does to the status line and the caption.
struct CountdownUpdate {
    enum class State {
        NothingScheduled,  // statusColour 0, caption = time text, status line unchanged
        Due,               // statusColour 1, the ringing bell's "♪" kind title in both
        Counting,          // everything renewed
    };
    State state = State::NothingScheduled;
    int statusColour = kStatusDefault;
    std::string countdownText;  // the status line (Counting, Due)
    std::string caption;        // the window caption
    long secondsLeft = 0;       // nextDueTime - tickTime
};

// firstKind is the first schedule row's kind field ("T05", "*05"), firstTitle its
// title, both UTF-8.
CountdownUpdate MakeCountdownUpdate(time_t nextDueTime, time_t tickTime, int nextSettingNo,
                                    std::string_view firstKind, std::string_view firstTitle,
                                    bool titleAlwaysClock, int dayStartHour);

// The same from the document's options and the queue's next bell and first
// schedule row.
CountdownUpdate MakeCountdownUpdate(const CChimkoDoc& doc, const CDueQueue& queue, time_t tickTime);

// --- big numbers and date line ------------------------------------------

// "%Y年%m月%d日(" weekday ")" of the logical date; pink before the day start hour.
struct DateLine {
    std::string text;
    bool pink = false;
};
DateLine MakeDateLine(time_t t, int dayStartHour);

// --- calendar -----------------------------------------------------------

struct YearMonth {
    int year = 0;
    int month = 0;  // 1..12
};

// baseMonth (1..12) + offset carried into the year in both directions.
YearMonth ShiftMonth(int baseYear, int baseMonth, int offset);

// The month the calendar shows at time now: the logical date's month + offset.
YearMonth CalendarMonth(time_t now, int dayStartHour, int offset);

struct CalendarWeek {
    std::string text;        // 21 characters: seven cells of "%2d" and a blank
    bool sundayRed = false;  // the first cell is drawn once more in red
    std::string sundayText;  // that cell's "%2d" (when sundayRed)
};

struct CalendarPage {
    YearMonth shown;
    std::string heading;              // "＜   %d年%2d月   ＞"
    std::string weekdayLine;          // "日 月 火 水 木 金 土" (its "日" drawn once more in red)
    std::vector<CalendarWeek> weeks;  // two to six lines
};

CalendarPage MakeCalendarPage(YearMonth shown);

// --- mouse release on the band ------------------------------------------

enum class ClockHit { None, PrevMonth, CurrentMonth, NextMonth, StopSound };

// calendarOffset after a hit (unchanged for StopSound and None).
int ApplyCalendarHit(ClockHit hit, int calendarOffset);

}  // namespace chimko
