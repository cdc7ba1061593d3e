#include "chimko/scheduler/schedule.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <optional>
#include <span>
#include <string_view>

#include "chimko/store/date_mode.h"
#include "common/civil_date.h"
#include "common/fixed_text.h"
#include "common/local_time.h"

namespace chimko {
namespace {

namespace civil = common::civil;
using civil::CivilFromDays;
using civil::DaysFromCivil;
using civil::DaysFromFields;
using civil::FloorDiv;
using civil::FloorMod;

constexpr int64_t kMinutesPerDay = 24 * 60;
constexpr int64_t kMinYear = 1;
constexpr int64_t kMaxYear = 9999;  // the date text has room for four digits

// Weekday letters in Shift-JIS, 1 = Sunday: 日 月 火 水 木 金 土.
constexpr std::string_view kWeekdayLetters[8] = {"",         "\x93\xfa", "\x8c\x8e", "\x89\xce",
                                                 "\x90\x85", "\x96\xd8", "\x8b\xe0", "\x93\x79"};

bool Representable(int64_t day) {
    const int64_t y = CivilFromDays(day).year;
    return y >= kMinYear && y <= kMaxYear;
}

// The clock reading of one build, in logical-day terms.
struct BuildClock {
    time_t now;
    int64_t dayStartHour;
    int64_t refDay;      // day number of the logical day that contains now
    int64_t nowMinutes;  // minutes of now since the start of that logical day
};

int64_t DayNumberOf(const std::tm& tm) {
    return DaysFromCivil(tm.tm_year + int64_t{1900}, tm.tm_mon + 1, tm.tm_mday);
}

// The instant a bell at minutes-into-day m of logical day refDay rings.
time_t RingTimeOfLogicalMinute(int64_t refDay, int64_t dayStartHour, int64_t m) {
    const civil::Date d = CivilFromDays(refDay);
    return common::FirstLocalTime(static_cast<int>(d.year), d.month, d.day, 0,
                                  static_cast<int>(dayStartHour * 60 + m));
}

BuildClock ReadBuildClock(time_t now, const std::tm& tm, int32_t dayStartHour) {
    BuildClock c{};
    c.now = now;
    c.dayStartHour = dayStartHour;
    const common::LogicalTime lt = common::LogicalTimeOf(tm, dayStartHour);
    c.refDay = DayNumberOf(lt.date);
    c.nowMinutes = (lt.hour - c.dayStartHour) * 60 + lt.minute;

    // A bell counts as past once the instant it rings at is no later than the
    // start of now's minute. Mostly that is the minute the clock shows; in the
    // second pass of an hour the clock shows twice, every bell of that hour
    // rang in the first pass, so the count runs on to the last minute of the
    // day whose bell has rung (found by halving: ring times grow with the minute).
    if (!Representable(c.refDay) || !Representable(c.refDay + 1)) return c;
    const time_t minuteStart = now - tm.tm_sec;
    if (RingTimeOfLogicalMinute(c.refDay, c.dayStartHour, c.nowMinutes) >= minuteStart) return c;
    int64_t rung = c.nowMinutes, notYet = kMinutesPerDay;
    while (notYet - rung > 1) {
        const int64_t mid = rung + (notYet - rung) / 2;
        (RingTimeOfLogicalMinute(c.refDay, c.dayStartHour, mid) <= minuteStart ? rung : notYet) = mid;
    }
    c.nowMinutes = rung;
    return c;
}

bool IsDayOff(const AlarmSetting& s, int64_t day) {
    if (s.dayOffEnabled == 0) return false;
    const civil::Date d = CivilFromDays(day);
    return d.year == s.dayOffYear && d.month == s.dayOffMonth && d.day == s.dayOffDay;
}

int64_t MonthStart(int64_t year, int month) { return DaysFromCivil(year, month, 1); }

void NextMonth(int64_t& year, int& month) {
    if (++month > 12) {
        month = 1;
        ++year;
    }
}

// Day number of the N-th weekday w (1..7) of a month; a day beyond the month's end
// is carried into the month after (week numbers 5 and 6).
int64_t NthWeekdayOfMonth(int64_t year, int month, int w, int64_t n) {
    const int64_t first = MonthStart(year, month);
    const int f = civil::Weekday1(first);
    const int d1 = w >= f ? w - f + 1 : w - f + 8;
    return first + (d1 - 1) + 7 * (n - 1);
}

int64_t NthWeekdayOnOrAfter(int64_t base, int w, int64_t n) {
    const civil::Date b = CivilFromDays(base);
    const int64_t candidate = NthWeekdayOfMonth(b.year, b.month, w, n);
    if (candidate >= base) return candidate;
    int64_t year = b.year;
    int month = b.month;
    NextMonth(year, month);
    return NthWeekdayOfMonth(year, month, w, n);
}

// Day h of a month, or its last day when the month is shorter (h >= 1), or its
// last day (h = 0).
int64_t DayOfMonth(int64_t year, int month, int64_t h) {
    const int len = civil::DaysInMonth(year, month);
    const int64_t day = (h == 0 || h > len) ? len : h;
    return MonthStart(year, month) + day - 1;
}

// The date of the next occurrence by the setting's date rule (mode, read from
// s), or nullopt when the setting gets no row. later: the chosen block is still
// ahead in the logical day.
std::optional<int64_t> DateByMode(AlarmSetting& s, DateMode mode, const BuildClock& c, bool later) {
    const int64_t ref = c.refDay;
    switch (mode) {
        case DateMode::Daily: {
            int64_t day = later ? ref : ref + 1;
            if (IsDayOff(s, day)) day += 1;
            return day;
        }
        case DateMode::Weekday: {  // every week, or the N-th of the month
            const int w = static_cast<int>(FloorMod(int64_t{s.weekday} - 1, 7)) + 1;
            if (s.weekNumber <= 0) {
                const int refWeekday = civil::Weekday1(ref);
                int64_t day;
                if (w == refWeekday) {
                    day = later ? ref : ref + 7;
                } else {
                    day = ref + FloorMod(w - refWeekday, 7);
                }
                if (IsDayOff(s, day)) day += 7;
                return day;
            }
            const int64_t n = s.weekNumber;
            int64_t day = NthWeekdayOnOrAfter(later ? ref : ref + 1, w, n);
            if (IsDayOff(s, day)) {
                const civil::Date d = CivilFromDays(day);
                const int64_t base = d.month == 12 ? DaysFromCivil(d.year + 1, 1, 1) : day + 1;
                day = NthWeekdayOnOrAfter(base, w, n);
            }
            return day;
        }
        case DateMode::Date: {  // optionally repeated every cycleDays days
            const int64_t start = DaysFromFields(s.dateYear, s.dateMonth, s.dateDay);
            const int64_t c3 = s.cycleDays;
            if (c3 > 0) {
                const int64_t d = start - ref;
                int64_t day;
                if (d > 0 || (d == 0 && later)) {
                    day = start;
                } else {
                    const int64_t elapsed = -d;
                    day = start + (elapsed + c3 - 1) / c3 * c3;
                    if (day == ref && !later) day += c3;
                }
                if (IsDayOff(s, day)) day += c3;
                return day;
            }
            // That date only (a negative cycle cannot repeat either).
            if (IsDayOff(s, start)) s.dayOffEnabled = 0;
            if (start < ref || (start == ref && !later)) {
                s.enabled = 0;
                return std::nullopt;
            }
            return start;
        }
        case DateMode::MonthDay: {  // 0 = the month's last day
            const int64_t h = s.dateDay;
            if (h < 0) return std::nullopt;
            const civil::Date r = CivilFromDays(ref);
            int64_t day = DayOfMonth(r.year, r.month, h);
            if (day < ref || (day == ref && !later)) {
                int64_t year = r.year;
                int month = r.month;
                NextMonth(year, month);
                day = DayOfMonth(year, month, h);
            }
            if (IsDayOff(s, day)) {
                const civil::Date d = CivilFromDays(day);
                int64_t year = d.year;
                int month = d.month;
                NextMonth(year, month);
                day = DayOfMonth(year, month, h);
            }
            return day;
        }
    }
    return std::nullopt;  // not reached: every mode has its case
}

// The letter of a main bell's row kind.
char KindLetter(DateMode mode) {
    switch (mode) {
        case DateMode::Daily: return 'T';
        case DateMode::Weekday: return 'W';
        case DateMode::Date: return 'D';
        case DateMode::MonthDay: return 'M';
    }
    return '?';  // not reached
}

// A local date and time at minute resolution.
struct LocalStamp {
    int64_t day;  // day number
    int hour;
    int minute;
};

LocalStamp StampOf(const std::tm& tm) { return LocalStamp{DayNumberOf(tm), tm.tm_hour, tm.tm_min}; }

LocalStamp StampAt(time_t t) { return StampOf(common::LocalTm(t)); }

std::tm FieldsOf(const LocalStamp& st) {
    const civil::Date d = CivilFromDays(st.day);
    std::tm tm{};
    tm.tm_year = static_cast<int>(d.year - 1900);
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = st.hour;
    tm.tm_min = st.minute;
    return tm;
}

// The instant a bell of a local stamp rings: the first time the clock shows
// it, or the first instant after the gap when the clock skips it (and the
// stamp becomes what the clock shows then, the time the lists give).
time_t RingTime(LocalStamp& st) {
    std::tm tm = FieldsOf(st);
    const time_t t = common::FirstLocalTime(tm);
    st = StampOf(tm);
    return t;
}

// The same, leaving the stamp as it is.
time_t FirstTimeOf(LocalStamp st) { return RingTime(st); }

// Fixed-width decimals; the callers' values are in range (years 1..9999,
// everything else below 100).
char* Put2(char* p, int v) {
    p[0] = static_cast<char>('0' + v / 10 % 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
}
char* Put4(char* p, int v) { return Put2(Put2(p, v / 100), v % 100); }

// "%04d/%02d/%02d(%s)" with the weekday letter; the rest of the field is zeroed.
template <size_t N>
void SetDateText(char (&field)[N], int64_t day) {
    static_assert(N >= 15);
    const civil::Date d = CivilFromDays(day);
    std::memset(field, 0, N);
    char* p = Put4(field, static_cast<int>(d.year));
    *p++ = '/';
    p = Put2(p, d.month);
    *p++ = '/';
    p = Put2(p, d.day);
    *p++ = '(';
    const std::string_view letter = kWeekdayLetters[civil::Weekday1(day)];
    std::memcpy(p, letter.data(), letter.size());
    p[letter.size()] = ')';
}

// "%02d:%02d"; the rest of the field is zeroed (the sort reads all of it).
template <size_t N>
void SetTimeText(char (&field)[N], int hour, int minute) {
    static_assert(N >= 6);
    std::memset(field, 0, N);
    char* p = Put2(field, hour);
    *p++ = ':';
    Put2(p, minute);
}

void SetKind(ScheduleRow& row, char letter, int settingNo) {
    std::memset(row.kind, 0, sizeof row.kind);
    row.kind[0] = letter;
    Put2(row.kind + 1, settingNo);
}

// Date and time texts, general and extended (the logical clock of the stamp).
void SetWhen(ScheduleRow& row, const LocalStamp& st, int64_t dayStartHour) {
    SetDateText(row.date, st.day);
    SetTimeText(row.time, st.hour, st.minute);
    const common::LogicalTime lt = common::LogicalTimeOf(FieldsOf(st), static_cast<int>(dayStartHour));
    SetDateText(row.extendedDate, DayNumberOf(lt.date));
    SetTimeText(row.extendedTime, lt.hour, lt.minute);
}

// The title, with "#run/total " in front for settings that ring several times.
void SetTitle(ScheduleRow& row, const AlarmSetting& s, int64_t run, int64_t total) {
    const std::string_view title = common::FieldText(s.title);
    std::memset(row.title, 0, sizeof row.title);
    if (total < 2) {
        std::memcpy(row.title, title.data(), title.size());
        return;
    }
    char buf[sizeof row.title + 48];
    char* p = buf;
    *p++ = '#';
    p = std::to_chars(p, buf + 24, run).ptr;
    *p++ = '/';
    p = std::to_chars(p, buf + 46, total).ptr;
    *p++ = ' ';
    const size_t room = static_cast<size_t>(buf + sizeof buf - p);
    const size_t n = std::min(title.size(), room);
    std::memcpy(p, title.data(), n);
    common::SetFieldText(row.title, std::string_view(buf, static_cast<size_t>(p + n - buf)));
}

// Sort key order: ten date bytes, then ten bytes from the time field (the time
// and the first two title bytes), compared as signed bytes.
int CompareRows(const ScheduleRow& a, const ScheduleRow& b) {
    const auto* da = reinterpret_cast<const signed char*>(a.date);
    const auto* db = reinterpret_cast<const signed char*>(b.date);
    for (int i = 0; i < 10; ++i) {
        if (da[i] != db[i]) return da[i] < db[i] ? -1 : 1;
    }
    const auto* ta = reinterpret_cast<const signed char*>(&a) + offsetof(ScheduleRow, time);
    const auto* tb = reinterpret_cast<const signed char*>(&b) + offsetof(ScheduleRow, time);
    for (int i = 0; i < 10; ++i) {
        if (ta[i] != tb[i]) return ta[i] < tb[i] ? -1 : 1;
    }
    return 0;
}

// Leading decimal number of a text field ("0012abc" -> 12).
template <size_t N>
int64_t LeadingNumber(const char (&field)[N], size_t from) {
    int64_t v = 0;
    bool negative = false;
    size_t i = from;
    if (i < N && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    for (; i < N && field[i] >= '0' && field[i] <= '9' && v < 100000000; ++i) v = v * 10 + (field[i] - '0');
    return negative ? -v : v;
}

}  // namespace

void BuildSchedule(CChimkoDoc& doc, ScheduleTable& table, time_t now) {
    std::tm nowTm{};
    localtime_r(&now, &nowTm);
    const BuildClock c = ReadBuildClock(now, nowTm, DayStartHour(doc.options));
    table.count = 0;

    for (int no = 1; no <= kSettingCount; ++no) {
        AlarmSetting& s = doc.settings[no - 1];
        if (s.enabled != 1) continue;
        // A damaged mode has no date rule: the setting gets no row.
        const std::optional<DateMode> mode = DateModeOf(s.mode);
        if (!mode) continue;

        // Base block: the main-bell time on the logical day.
        const int64_t baseHour = s.hour < c.dayStartHour ? int64_t{s.hour} + 24 : s.hour;
        const int64_t baseMinutes = (baseHour - c.dayStartHour) * 60 + s.minute;
        // An interval below 1 cannot space runs: such a setting rings once a day.
        const bool repeats = s.repeatEnabled == 1 && s.repeatInterval >= 1;
        const int64_t total = repeats ? s.repeatCount : 1;

        // Run selection: the next run of today, if one is left before the day ends.
        int64_t minutes = baseMinutes;
        int64_t run = 1;
        if (repeats && c.nowMinutes >= baseMinutes) {
            const int64_t k = (c.nowMinutes - baseMinutes) / s.repeatInterval;
            if (s.repeatCount >= k + 2) {
                const int64_t next = baseMinutes + (k + 1) * s.repeatInterval;
                if (next < kMinutesPerDay) {
                    minutes = next;
                    run = k + 2;
                }
            }
        }
        const bool later = minutes > c.nowMinutes;

        const std::optional<int64_t> day = DateByMode(s, *mode, c, later);
        if (!day) continue;
        if (*day != c.refDay) {  // a later run only ever applies to today
            minutes = baseMinutes;
            run = 1;
        }

        // Calendar date and wall time of the occurrence.
        const int64_t wall = c.dayStartHour * 60 + minutes;
        const int64_t minuteOfDay = FloorMod(wall, kMinutesPerDay);
        LocalStamp main{*day + FloorDiv(wall, kMinutesPerDay), static_cast<int>(minuteOfDay / 60),
                        static_cast<int>(minuteOfDay % 60)};
        if (!Representable(main.day)) continue;
        const time_t mainTime = RingTime(main);

        ScheduleRow& row = table.rows[table.count++];
        SetKind(row, KindLetter(*mode), no);
        SetWhen(row, main, c.dayStartHour);
        SetTitle(row, s, run, total);

        // Pre-bell: its minutes are counted back from the instant the main bell
        // rings; the clock time it falls on rings the first time the clock
        // shows it (an hour early when it lies in the second pass of a
        // repeated hour), and only when that is strictly in the future.
        if (s.preEnabled == 1) {
            const time_t preTime = mainTime - static_cast<time_t>(s.preMinutes) * 60;
            if (preTime > now) {
                const LocalStamp pre = StampAt(preTime);
                if (Representable(pre.day) && FirstTimeOf(pre) > now) {
                    ScheduleRow& preRow = table.rows[table.count++];
                    SetKind(preRow, '*', no);
                    SetWhen(preRow, pre, c.dayStartHour);
                    std::memcpy(preRow.title, row.title, sizeof row.title);
                }
            }
        }
    }
}

void SortSchedule(ScheduleTable& table) {
    const int n = std::clamp(table.count, 0, kScheduleCapacity);
    if (n < 2) return;
    const ScheduleRow* rows = table.rows;
    bool sorted = true;
    for (int i = 0; i + 1 < n && sorted; ++i) sorted = CompareRows(rows[i], rows[i + 1]) <= 0;
    if (sorted) return;

    // A stable sort by the key puts the rows in the order that repeated adjacent
    // swaps would, equal rows keeping their build order.
    int order[kScheduleCapacity];
    std::iota(order, order + n, 0);
    std::stable_sort(order, order + n, [rows](int a, int b) { return CompareRows(rows[a], rows[b]) < 0; });
    ScheduleRow sortedRows[kScheduleCapacity];
    for (int i = 0; i < n; ++i) sortedRows[i] = rows[order[i]];
    std::copy(sortedRows, sortedRows + n, table.rows);
}

time_t ScheduleRowTime(const ScheduleRow& row) {
    return common::FirstLocalTime(
        static_cast<int>(LeadingNumber(row.date, 0)), static_cast<int>(LeadingNumber(row.date, 5)),
        static_cast<int>(LeadingNumber(row.date, 8)), static_cast<int>(LeadingNumber(row.time, 0)),
        static_cast<int>(LeadingNumber(row.time, 3)), 0);
}

int ScheduleRowSettingNo(const ScheduleRow& row) { return static_cast<int>(LeadingNumber(row.kind, 1)); }

}  // namespace chimko
