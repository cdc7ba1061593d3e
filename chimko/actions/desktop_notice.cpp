/*
 * Builds desktop notices in UTF-8, converting the stored Shift-JIS title and message on the way.
 * The hour comes from LogicalClockAt, so it agrees with the bell text. BellDesktopNotice does not
 * test whether the bell's message step is enabled; the caller asks BellShowsMessage for that.
 */
#include "chimko/actions/desktop_notice.h"

#include <cstdio>

#include "chimko/actions/bell_text.h"
#include "chimko/store/bell_fields.h"
#include "chimko/store/chimko_doc.h"
#include "common/fixed_text.h"
#include "common/sjis.h"

namespace chimko {

namespace {

std::string ClockText(const CChimkoDoc& doc, time_t now) {
    const LogicalClock clock = LogicalClockAt(doc, now);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", clock.hour, clock.minute);
    return text;
}

}  // namespace

DesktopNotice BellDesktopNotice(const CChimkoDoc& doc, int settingNo, BellKind kind, time_t now) {
    DesktopNotice notice;
    // Set before the lookup, so an unknown setting returns this summary with an empty body, and an
    // empty title leaves it in place.
    notice.summary = kDesktopNoticeAppName;
    const AlarmSetting* s = doc.Setting(settingNo);
    if (s == nullptr) return notice;
    const std::string title = common::SjisToUtf8Lossy(common::FieldText(s->title));
    if (!title.empty()) notice.summary = title;
    notice.body = ClockText(doc, now) + (kind == BellKind::Pre ? " [予鈴]お時間ですょ" : " お時間ですょ");
    const std::string_view message = common::FieldText(FieldsOf(*s, kind).message);
    if (!message.empty()) notice.body += "\n" + common::SjisToUtf8Lossy(message);
    return notice;
}

DesktopNotice KitchenEndDesktopNotice(const CChimkoDoc& doc, time_t now) {
    return {kDesktopNoticeAppName,
            ClockText(doc, now) + " キッチン・タイマーのカウントダウンが終了しました。"};
}

bool BellShowsMessage(const CChimkoDoc& doc, int settingNo, BellKind kind) {
    const AlarmSetting* s = doc.Setting(settingNo);
    return s != nullptr && FieldsOf(*s, kind).messageEnabled == 1;
}

}  // namespace chimko
