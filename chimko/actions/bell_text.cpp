/*
 * Builds the Shift-JIS text of one bell by joining fixed words, numbers from the bell's logical
 * clock and the setting's own fields. Date, weekday and hour come from a single LogicalClockAt
 * result, so they belong to the same logical day. The fields are appended as stored, which is why
 * the fixed words are converted to Shift-JIS beforehand.
 */
#include "chimko/actions/bell_text.h"

#include <cstdio>

#include "chimko/store/bell_fields.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "common/sjis.h"

namespace chimko {

namespace {

// The fixed words, converted to Shift-JIS once.
struct BellWords {
    std::string mainBell;      // お時間ですょ
    std::string preBell;       // [予鈴]お時間ですょ
    std::string settingNo;     // " ・・・ 設定番号:"
    std::string messageOpen;   // "\r\n・・・ "
    std::string messageClose;  // " ・・・"
    std::string weekdays[7];   // 日 .. 土, Sunday first
};

// The local static is built on the first call and reused afterwards; C++ runs that initialisation
// once even when threads race for it.
const BellWords& Words() {
    static const BellWords words = [] {
        BellWords w;
        w.mainBell = common::Utf8ToSjisLossy("お時間ですょ");
        w.preBell = common::Utf8ToSjisLossy("[予鈴]お時間ですょ");
        w.settingNo = common::Utf8ToSjisLossy(" ・・・ 設定番号:");
        w.messageOpen = common::Utf8ToSjisLossy("\r\n・・・ ");
        w.messageClose = common::Utf8ToSjisLossy(" ・・・");
        const char* days[7] = {"日", "月", "火", "水", "木", "金", "土"};
        for (int i = 0; i < 7; ++i) w.weekdays[i] = common::Utf8ToSjisLossy(days[i]);
        return w;
    }();
    return words;
}

}  // namespace

LogicalClock LogicalClockAt(const AlarmOptions& options, time_t now) {
    return common::LogicalTimeAt(now, DayStartHour(options));
}

std::string BellText(const BellInputs& bell, time_t now) {
    const BellWords& w = Words();

    const LogicalClock clock = LogicalClockAt(bell.options, now);
    const std::tm& date = clock.date;

    char numbers[64];
    // tm_year counts from 1900 and tm_mon from 0. The line is formatted in two halves because the
    // weekday goes between the brackets.
    std::snprintf(numbers, sizeof numbers, "%02d %04d/%02d/%02d(", bell.settingNo, date.tm_year + 1900,
                  date.tm_mon + 1, date.tm_mday);
    char clockText[32];
    std::snprintf(clockText, sizeof clockText, ")  %02d:%02d\r\n", clock.hour, clock.minute);

    std::string text = bell.kind == BellKind::Pre ? w.preBell : w.mainBell;
    text += w.settingNo;
    text += numbers;
    // The double remainder keeps the index within 0..6 for any tm_wday: 7 gives 0, and -1 gives 6.
    text += w.weekdays[((date.tm_wday % 7) + 7) % 7];
    text += clockText;
    text += common::FieldText(bell.setting.title);
    const std::string_view message = common::FieldText(FieldsOf(bell.setting, bell.kind).message);
    if (!message.empty()) {
        text += w.messageOpen;
        text += message;
        text += w.messageClose;
    }
    return text;
}

}  // namespace chimko
