// Test converters between the UTF-8 of the test sources and the Shift-JIS of
// the records. A text that does not convert fails the running test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/fixed_text.h"
#include "common/sjis.h"

namespace testsupport {

inline std::string Sjis(std::string_view utf8) {
    common::SjisResult r = common::Utf8ToSjis(utf8);
    EXPECT_TRUE(r.ok) << utf8;
    return r.text;
}

inline std::string Utf8(std::string_view sjis) {
    common::SjisResult r = common::SjisToUtf8(sjis);
    EXPECT_TRUE(r.ok) << sjis;
    return r.text;
}

// Stores a UTF-8 text into a fixed Shift-JIS field.
template <size_t N>
void SetUtf8(char (&field)[N], std::string_view utf8) {
    common::SetFieldText(field, Sjis(utf8));
}

}  // namespace testsupport
