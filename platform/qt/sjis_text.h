// The one conversion of stored Shift-JIS text for the windows: a QString for a
// control (an undecodable byte shows as U+FFFD).
#pragma once

#include <QString>
#include <string_view>

#include "common/sjis.h"

namespace platform {

inline QString QStringFromSjis(std::string_view sjis) {
    return QString::fromStdString(common::SjisToUtf8Lossy(sjis));
}

}  // namespace platform
