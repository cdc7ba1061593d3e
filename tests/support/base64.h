// The tests' own base64 decoder, apart from the code under test: strict about
// the alphabet and the padding, so that a wrong encoding fails the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testsupport {

// The bytes of a base64 text; a line end after the text is left out.
inline std::string DecodeBase64(std::string_view in) {
    if (in.ends_with("\r\n")) in.remove_suffix(2);
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    EXPECT_EQ(in.size() % 4, 0u) << in;
    std::string out;
    for (size_t i = 0; i + 4 <= in.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            if (in[i + k] == '=') {
                v[k] = 0;
                ++pad;
            } else {
                v[k] = value(in[i + k]);
                EXPECT_GE(v[k], 0) << "bad base64 character in " << in;
                EXPECT_EQ(pad, 0) << "data after padding in " << in;
            }
        }
        const unsigned bits = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | v[3];
        out.push_back(static_cast<char>(bits >> 16));
        if (pad < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
        if (pad < 1) out.push_back(static_cast<char>(bits & 0xFF));
    }
    return out;
}

}  // namespace testsupport
