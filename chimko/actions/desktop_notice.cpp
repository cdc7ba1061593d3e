/*
 * Composes the UTF-8 notices for a bell and for the standard kitchen timer's end. Both take the
 * time from LogicalClockAt, as BellText does, so a notice and the bell's text show the same hour
 * for the same moment.
 */
#include "chimko/actions/desktop_notice.h"

#include <cstdio>

#include "chimko/actions/bell_text.h"
#include "chimko/store/bell_fields.h"
#include "common/fixed_text.h"
#include "common/sjis.h"

namespace chimko {

namespace {

std::string ClockText(const AlarmOptions& options, time_t now) {
    const LogicalClock clock = LogicalClockAt(options, now);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", clock.hour, clock.minute);
    return text;
}

}  // namespace

DesktopNotice BellDesktopNotice(const BellInputs& bell, time_t now) {
    DesktopNotice notice;
    notice.summary = kDesktopNoticeAppName;
    // The setting's fields hold Shift-JIS while a notice is UTF-8, so the title and the message
    // are each converted before use.
    const std::string title = common::SjisToUtf8Lossy(common::FieldText(bell.setting.title));
    if (!title.empty()) notice.summary = title;
    notice.body =
        ClockText(bell.options, now) + (bell.kind == BellKind::Pre ? " [予鈴]お時間ですょ" : " お時間ですょ");
    const std::string_view message = common::FieldText(FieldsOf(bell.setting, bell.kind).message);
    if (!message.empty()) notice.body += "\n" + common::SjisToUtf8Lossy(message);
    return notice;
}

DesktopNotice KitchenEndDesktopNotice(const AlarmOptions& options, time_t now) {
    return {kDesktopNoticeAppName,
            ClockText(options, now) + " キッチン・タイマーのカウントダウンが終了しました。"};
}

// Only a stored value of exactly 1 counts as enabled.
bool BellShowsMessage(const BellInputs& bell) {
    return FieldsOf(bell.setting, bell.kind).messageEnabled == 1;
}

}  // namespace chimko
