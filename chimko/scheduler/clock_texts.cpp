/*
 * Computes what the clock, status line, caption and calendar show, as returned values without
 * shared state. Clock texts, dates and the calendar's base month go through the logical time, so
 * they change over at the day start hour instead of midnight. One MakeCountdownUpdate overload
 * gathers the next bell, the first schedule row and the options; the other picks the state, colour
 * and texts from them. For the calendar, ApplyCalendarHit changes an offset, CalendarMonth turns
 * it into a month and MakeCalendarPage lays that month out.
 */
#include "chimko/scheduler/clock_texts.h"

#include "chimko/scheduler/due_queue.h"

#include <cstdio>

#include "chimko/store/chimko_doc.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "common/sjis.h"

namespace chimko {

namespace {

constexpr std::string_view kWeekdays[7] = {"日", "月", "火", "水", "木", "金", "土"};

// snprintf returns the length the whole text would need, not what it stored. A result of 160 or
// more therefore means the text was cut, and the 159 bytes that fit are returned; an error gives
// an empty string.
template <typename... Args>
std::string Format(const char* fmt, Args... args) {
    char buf[160];
    int n = std::snprintf(buf, sizeof buf, fmt, args...);
    if (n < 0) return {};
    return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

}  // namespace

// The second modulo keeps negative input inside the table: -1 gives -1 + 7 = 6, Saturday, and 8
// gives 1, Monday.
std::string_view WeekdayChar(int wday) { return kWeekdays[((wday % 7) + 7) % 7]; }

std::tm LogicalDate(time_t t, int dayStartHour) { return common::LogicalTimeAt(t, dayStartHour).date; }

int DisplayedHour(const std::tm& t, int dayStartHour) { return common::LogicalTimeOf(t, dayStartHour).hour; }

std::string ClockTimeText(time_t t, int dayStartHour) {
    const common::LogicalTime lt = common::LogicalTimeAt(t, dayStartHour);
    const std::tm& date = lt.date;
    // %s needs a terminated string, which a string_view does not promise, hence the std::string.
    // The temporary lives until Format has returned.
    return Format(" %02d:%02d:%02d - %d/%d(%s)", lt.hour, lt.minute, lt.second, date.tm_mon + 1, date.tm_mday,
                  std::string(WeekdayChar(date.tm_wday)).c_str());
}

// Each unit is the total in that unit less what the larger units hold. For 93784 seconds: d = 1, h
// = 26 - 24 = 2, mi = 1563 - 60 * 26 = 3, sec = 4. From 3600 seconds up the colour stays at the
// struct's default; 3599 gives the last-hour colour and 59 the last-minute one.
Countdown FormatCountdown(long s) {
    const long d = s / 86400;
    const long h = s / 3600 - 24 * d;
    const long mi = s / 60 - 60 * (s / 3600);
    const long sec = s % 60;
    Countdown c;
    if (d >= 1) {
        c.text = Format("♪%ld日%ld時間%ld分%02ld秒 ", d, h, mi, sec);
    } else if (h >= 1) {
        c.text = Format("♪%ld時間%ld分%02ld秒 ", h, mi, sec);
    } else if (mi >= 1) {
        c.text = Format("♪残り %ld分%02ld秒 ", mi, sec);
        c.statusColour = kStatusLastHour;
    } else {
        c.text = Format("♪残り僅か %ld秒 ", sec);
        c.statusColour = kStatusLastMinute;
    }
    return c;
}

CountdownUpdate MakeCountdownUpdate(time_t nextDueTime, time_t tickTime, int nextSettingNo,
                                    std::string_view firstKind, std::string_view firstTitle,
                                    bool titleAlwaysClock, int dayStartHour) {
    CountdownUpdate u;
    // Tested before the times are compared: without a next bell the other overload passes due time
    // 0, which would otherwise look long overdue.
    if (nextSettingNo <= 0) {
        u.state = CountdownUpdate::State::NothingScheduled;
        u.statusColour = kStatusDefault;
        u.caption = ClockTimeText(tickTime, dayStartHour);
        return u;
    }
    u.statusColour = kStatusFar;
    u.secondsLeft = static_cast<long>(nextDueTime - tickTime);
    if (u.secondsLeft <= 0) {
        // The due check hands the bell over; the line names the bell that
        // rings, not the last second of its countdown.
        u.state = CountdownUpdate::State::Due;
        u.countdownText.reserve(std::string_view("♪").size() + firstKind.size() + 1 + firstTitle.size());
        u.countdownText.append("♪").append(firstKind).append(" ").append(firstTitle);
        u.caption = titleAlwaysClock ? ClockTimeText(tickTime, dayStartHour) : u.countdownText;
        return u;
    }
    u.state = CountdownUpdate::State::Counting;
    Countdown c = FormatCountdown(u.secondsLeft);
    u.statusColour = c.statusColour;
    // The countdown ends with a blank and runs straight into the row's kind.
    u.countdownText.reserve(c.text.size() + firstKind.size() + 1 + firstTitle.size());
    u.countdownText.append(c.text).append(firstKind).append(" ").append(firstTitle);
    u.caption = titleAlwaysClock ? ClockTimeText(tickTime, dayStartHour) : u.countdownText;
    return u;
}

CountdownUpdate MakeCountdownUpdate(const CChimkoDoc& doc, const CDueQueue& queue, time_t tickTime) {
    const std::optional<NextBell>& next = queue.Next();
    std::string kind, title;
    const std::span<const ScheduleRow> rows = queue.Table().Rows();
    // A next bell does not prove that the table has rows: RefreshSchedule puts back due bells that
    // the rebuilt table lacks. Kind and title then stay empty.
    if (next && !rows.empty()) {
        kind = common::SjisToUtf8Lossy(common::FieldText(rows[0].kind));
        title = common::SjisToUtf8Lossy(common::FieldText(rows[0].title));
    }
    return MakeCountdownUpdate(next ? next->due : 0, tickTime, next ? next->bell.settingNo : 0, kind, title,
                               doc.options.titleAlwaysClock != 0, DayStartHour(doc.options));
}

DateLine MakeDateLine(time_t t, int dayStartHour) {
    const common::LogicalTime lt = common::LogicalTimeAt(t, dayStartHour);
    DateLine line;
    line.pink = lt.beforeDayStart;
    const std::tm& date = lt.date;
    char buf[64];
    // The weekday comes from the fixed table and not from strftime, whose weekday names follow the
    // locale.
    size_t n = std::strftime(buf, sizeof buf, "%Y年%m月%d日(", &date);
    line.text.assign(buf, n);
    line.text.append(WeekdayChar(date.tm_wday)).append(")");
    return line;
}

// Division truncates toward zero, so months before January need their own branch. From 2024-02,
// offset 11 gives m = 13 and 2025-01; offset -3 gives m = -1, n = 1 and 2023-11; offset -2 gives m
// = 0 and 2023-12.
YearMonth ShiftMonth(int baseYear, int baseMonth, int offset) {
    const int m = baseMonth + offset;
    if (m >= 1) return {baseYear + (m - 1) / 12, (m - 1) % 12 + 1};
    const int n = -m;
    return {baseYear - 1 - n / 12, 12 - n % 12};
}

YearMonth CalendarMonth(time_t now, int dayStartHour, int offset) {
    const std::tm base = LogicalDate(now, dayStartHour);
    // tm counts years from 1900 and months from 0, while ShiftMonth expects the full year and
    // 1..12.
    return ShiftMonth(base.tm_year + 1900, base.tm_mon + 1, offset);
}

CalendarPage MakeCalendarPage(YearMonth shown) {
    CalendarPage page;
    page.shown = shown;
    page.heading = Format("＜   %d年%2d月   ＞", shown.year, shown.month);
    page.weekdayLine = "日 月 火 水 木 金 土";

    // Weekday of the 1st, at noon so that a daylight-saving change cannot move it.
    const int firstWday = common::LocalTm(common::MakeLocalTime(shown.year, shown.month, 1, 12)).tm_wday;
    const int days = common::DaysInMonth(shown.year, shown.month);

    int day = 1;
    // Six lines always suffice: a 31-day month starting on Saturday fills 6 + 31 = 37 of the 42
    // cells.
    for (int line = 0; line < 6 && day <= days; ++line) {
        CalendarWeek week;
        week.text.reserve(21);
        for (int cell = 0; cell < 7; ++cell) {
            // Blank cells are as wide as a day's two digits and its blank, so columns stay
            // aligned. With the 1st on a Wednesday, firstWday is 3 and nine blanks precede it.
            if ((line == 0 && cell < firstWday) || day > days) {
                week.text.append("   ");
                continue;
            }
            std::string num = Format("%2d", day);
            if (cell == 0 && line > 0) {
                week.sundayRed = true;
                week.sundayText = num;
            }
            week.text.append(num).append(" ");
            ++day;
        }
        page.weeks.push_back(std::move(week));
    }
    return page;
}

int ApplyCalendarHit(ClockHit hit, int calendarOffset) {
    switch (hit) {
        case ClockHit::PrevMonth: return calendarOffset - 1;
        // The offset counts from the current logical month, so 0 returns to it whatever was shown
        // before.
        case ClockHit::CurrentMonth: return 0;
        case ClockHit::NextMonth: return calendarOffset + 1;
        default: return calendarOffset;
    }
}

}  // namespace chimko
