/*
 * Converts text between UTF-8 and CP932 and compares CP932 text without regard to ASCII case. The
 * conversions go through Run, which reports the offset of the first input it could not convert:
 * the strict functions turn that offset into an error, while the lossy ones put a substitute there
 * and call Run again on the rest. The iconv descriptors are kept per thread and reused, so Run
 * resets their state at the start.
 */
#include "common/sjis.h"

#include <iconv.h>
#include <algorithm>
#include <cctype>
#include <cerrno>

namespace common {
namespace {

// One converter per direction and thread; iconv descriptors are not thread-safe.
struct Converter {
    // iconv_open reports failure as (iconv_t)-1, which is kept here; Run tests for it and the
    // destructor must not close it.
    iconv_t cd;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
};

iconv_t ToSjis() {
    thread_local Converter c("CP932", "UTF-8");
    return c.cd;
}
iconv_t FromSjis() {
    thread_local Converter c("UTF-8", "CP932");
    return c.cd;
}

// Length of the UTF-8 character starting at s (1 for a stray byte).
size_t Utf8CharLen(unsigned char c) {
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// Runs iconv over the whole input. Returns the offset of the first input byte that
// could not be converted, or npos.
size_t Run(iconv_t cd, std::string_view in, std::string& out) {
    out.clear();
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    // An earlier call may have stopped in the middle of its input, so the reused descriptor goes
    // back to its initial state first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inp = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buf[1024];
    while (inLeft > 0) {
        char* outp = buf;
        size_t outLeft = sizeof buf;
        size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        out.append(buf, static_cast<size_t>(outp - buf));
        // E2BIG only means that buf is full: it has been drained above, so the loop goes on from
        // inp. Any other failure, such as an invalid or cut-off sequence, leaves inp at the start
        // of that sequence.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            return static_cast<size_t>(inp - in.data());
        }
    }
    char* outp = buf;
    size_t outLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &outp, &outLeft);
    out.append(buf, static_cast<size_t>(outp - buf));
    return std::string_view::npos;
}

}  // namespace

bool SjisEqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(a[i]);
        const unsigned char d = static_cast<unsigned char>(b[i]);
        // 0x83 0x41 and 0x83 0x61 are different characters although their second bytes are 'A' and
        // 'a', so both bytes must match exactly.
        if (IsSjisLeadByte(c)) {
            if (c != d || i + 1 >= a.size() || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (c < 0x80 && d < 0x80 ? std::tolower(c) != std::tolower(d) : c != d) return false;
    }
    return true;
}

SjisResult Utf8ToSjis(std::string_view utf8) {
    SjisResult r;
    size_t bad = Run(ToSjis(), utf8, r.text);
    if (bad == std::string_view::npos) {
        r.ok = true;
        return r;
    }
    size_t len = Utf8CharLen(static_cast<unsigned char>(utf8[bad]));
    r.badChar = std::string(utf8.substr(bad, len));
    r.error = "「" + r.badChar + "」はシフトJISで表せない文字です。別の文字に置き換えてください。";
    return r;
}

SjisResult SjisToUtf8(std::string_view sjis) {
    SjisResult r;
    size_t bad = Run(FromSjis(), sjis, r.text);
    if (bad == std::string_view::npos) {
        r.ok = true;
        return r;
    }
    r.badChar = std::string(sjis.substr(bad, 1));
    r.error = "シフトJISとして読めないバイト列があります。";
    return r;
}

std::string SjisToUtf8Lossy(std::string_view sjis) {
    std::string out;
    while (!sjis.empty()) {
        std::string part;
        size_t bad = Run(FromSjis(), sjis, part);
        out += part;
        if (bad == std::string_view::npos) break;
        out += "\xEF\xBF\xBD";
        // Only one byte is dropped, so a following byte that is valid by itself is still
        // converted.
        sjis.remove_prefix(bad + 1);
    }
    return out;
}

std::string Utf8ToSjisLossy(std::string_view utf8) {
    std::string out;
    while (!utf8.empty()) {
        std::string part;
        size_t bad = Run(ToSjis(), utf8, part);
        out += part;
        if (bad == std::string_view::npos) break;
        out += '?';
        // A sequence cut short at the end of the text: skip only what is left.
        const size_t len = Utf8CharLen(static_cast<unsigned char>(utf8[bad]));
        utf8.remove_prefix(std::min(bad + len, utf8.size()));
    }
    return out;
}

}  // namespace common
