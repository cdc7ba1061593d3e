// Shift-JIS field text to and from what the controls show. The one place where
// Wingtap's windows convert; the engine and the stores keep Shift-JIS bytes.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "common/sjis.h"
#include "platform/qt/sjis_text.h"

namespace wingtap {

// Shift-JIS bytes for a control (an undecodable byte shows as U+FFFD).
inline QString ShownText(std::string_view sjis) { return platform::QStringFromSjis(sjis); }

// A filesystem path (UTF-8) as the Shift-JIS text of a form field.
inline std::string SjisOfPath(const std::string& utf8Path) { return common::Utf8ToSjisLossy(utf8Path); }

// The filesystem path (UTF-8) of a Shift-JIS field; empty when it does not convert.
inline std::string PathOfSjis(std::string_view sjis) {
    common::SjisResult r = common::SjisToUtf8(sjis);
    return r.ok ? r.text : std::string();
}

}  // namespace wingtap
