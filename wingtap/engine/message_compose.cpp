#include "wingtap/engine/message_compose.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/file_util.h"
#include "common/local_time.h"
#include "common/sjis.h"

namespace wingtap {

namespace {

constexpr char kEscToJis[] = "\x1b$B";
constexpr char kEscToAscii[] = "\x1b(B";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Shift-JIS bytes of the date and time units.
constexpr char kSjisYear[] = "\x94\x4e";    // 年
constexpr char kSjisMonth[] = "\x8c\x8e";   // 月
constexpr char kSjisDay[] = "\x93\xfa";     // 日
constexpr char kSjisHour[] = "\x8e\x9e";    // 時
constexpr char kSjisMinute[] = "\x95\xaa";  // 分

inline unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// The text up to its first zero byte.
std::string_view UpToZero(std::string_view s) {
    size_t z = s.find('\0');
    return z == std::string_view::npos ? s : s.substr(0, z);
}

// Appends the base64 form of n bytes (no line break).
void AppendBase64(std::string& out, const unsigned char* p, size_t n) {
    const size_t start = out.size();
    out.resize(start + (n + 2) / 3 * 4);
    char* o = out.data() + start;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8) | p[i + 2];
        o[0] = kBase64Alphabet[v >> 18];
        o[1] = kBase64Alphabet[(v >> 12) & 63];
        o[2] = kBase64Alphabet[(v >> 6) & 63];
        o[3] = kBase64Alphabet[v & 63];
        o += 4;
    }
    if (i < n) {
        unsigned v = unsigned(p[i]) << 16;
        if (i + 1 < n) v |= unsigned(p[i + 1]) << 8;
        o[0] = kBase64Alphabet[v >> 18];
        o[1] = kBase64Alphabet[(v >> 12) & 63];
        o[2] = (i + 1 < n) ? kBase64Alphabet[(v >> 6) & 63] : '=';
        o[3] = '=';
    }
}

// Appends the ISO-2022-JP form of source (see ConvertSjisToJis) to out.
size_t AppendSjisAsJis(std::string_view source, std::string& out, size_t budget) {
    bool jis = false;
    size_t counter = 10;
    size_t i = 0;
    const size_t n = source.size();
    auto toAscii = [&] {
        if (jis) {
            out.append(kEscToAscii, 3);
            counter += 3;
            jis = false;
        }
    };
    auto single = [&](unsigned char c) {
        toAscii();
        const bool plain = (c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\n' || c == '\t';
        out.push_back(plain ? static_cast<char>(c) : '.');
        counter += 1;
    };
    while (counter <= budget && i < n) {
        const unsigned char c1 = Byte(source[i]);
        if (c1 == 0) break;
        if (!common::IsSjisLeadByte(c1)) {
            single(c1);
            i += 1;
            continue;
        }
        if (i + 1 >= n || source[i + 1] == '\0') {
            i += 1;  // a lead byte at the end is dropped
            break;
        }
        const unsigned char c2 = Byte(source[i + 1]);
        if (c2 < 0x40 || c2 > 0xFC) {
            // Not a second byte: the lead byte stands alone.
            single(c1);
            i += 1;
            continue;
        }
        if (c1 >= 0xF0) {
            // A character outside JIS X 0208 (user-defined or vendor area).
            single(c1);
            i += 2;
            continue;
        }
        unsigned j1;
        if (c1 <= 0x9F) {
            j1 = (c2 < 0x9F) ? 2u * c1 - 0xE1 : 2u * c1 - 0xE0;
        } else {
            j1 = (c2 < 0x9F) ? 2u * c1 - 0x161 : 2u * c1 - 0x160;
        }
        unsigned j2;
        if (c2 < 0x7F) {
            j2 = c2 - 0x1F;
        } else if (c2 <= 0x9E) {
            j2 = c2 - 0x20;
        } else {
            j2 = c2 - 0x7E;
        }
        if (!jis) {
            out.append(kEscToJis, 3);
            counter += 3;
            jis = true;
        }
        out.push_back(static_cast<char>(j1));
        out.push_back(static_cast<char>(j2));
        counter += 2;
        i += 2;
    }
    if (jis) out.append(kEscToAscii, 3);
    return i;
}

// Replaces every occurrence of key in text (one pass, left to right).
void ReplaceAll(std::string& text, std::string_view key, std::string_view value) {
    if (text.find(key) == std::string::npos) return;
    std::string result;
    result.reserve(text.size());
    size_t pos = 0;
    for (;;) {
        size_t hit = text.find(key, pos);
        if (hit == std::string::npos) break;
        result.append(text, pos, hit - pos);
        result.append(value);
        pos = hit + key.size();
    }
    result.append(text, pos, std::string::npos);
    text.swap(result);
}

std::string Join(std::initializer_list<std::string_view> parts) {
    size_t total = 0;
    for (auto p : parts) total += p.size();
    std::string s;
    s.reserve(total);
    for (auto p : parts) s.append(p);
    return s;
}

// Appends the text part (see ComposeTextPart).
void AppendTextPart(std::string& out, std::string_view bodyText) {
    bodyText = UpToZero(bodyText);
    out +=
        "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\n"
        "Content-Transfer-Encoding: 7bit\r\n\r\n";

    std::string piece;
    piece.reserve(kJisPieceBudget);
    bool lineStart = true;  // the body's first line starts here
    size_t pos = 0;
    while (pos < bodyText.size()) {
        piece.clear();
        const size_t used = AppendSjisAsJis(bodyText.substr(pos), piece, kJisPieceBudget);
        // Dot stuffing over the converted stream; the line state runs across
        // pieces, so a dot that opens a piece after an LF is caught too.
        for (char c : piece) {
            if (lineStart && c == '.') out.push_back('.');
            out.push_back(c);
            lineStart = (c == '\n');
        }
        pos += used;
        if (used == 0) break;  // cannot happen with a positive budget; guards the loop
    }
}

// Size of the base64 lines of n bytes (72 bytes a line, CR LF after each).
size_t Base64LinesSize(size_t n) {
    const size_t rest = n % kBase64LineInput;
    return n / kBase64LineInput * (96 + 2) + (rest ? (rest + 2) / 3 * 4 + 2 : 0);
}

// Appends base64 lines of 72 input bytes, each ending in CR LF; only the last
// line may be shorter (and padded).
void AppendBase64Lines(std::string& out, std::string_view bytes) {
    const size_t fullLines = bytes.size() / kBase64LineInput;
    const size_t rest = bytes.size() % kBase64LineInput;
    const size_t start = out.size();
    out.resize(start + Base64LinesSize(bytes.size()));
    char* o = out.data() + start;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t line = 0; line < fullLines; ++line) {
        // 72 bytes = 24 groups of 3, no padding.
        for (int g = 0; g < 24; ++g) {
            const unsigned v = (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
            o[0] = kBase64Alphabet[v >> 18];
            o[1] = kBase64Alphabet[(v >> 12) & 63];
            o[2] = kBase64Alphabet[(v >> 6) & 63];
            o[3] = kBase64Alphabet[v & 63];
            o += 4;
            p += 3;
        }
        o[0] = '\r';
        o[1] = '\n';
        o += 2;
    }
    if (rest) {
        std::string last;
        AppendBase64(last, p, rest);
        std::memcpy(o, last.data(), last.size());
        o += last.size();
        o[0] = '\r';
        o[1] = '\n';
    }
}

// Appends the attachment part (see ComposeAttachmentPart).
void AppendAttachmentPart(std::string& out, std::string_view attachName, std::string_view bytes) {
    if (bytes.empty()) return;
    attachName = UpToZero(attachName);
    out += EncodeHeaderText(Join({"Content-Type: application/octet-stream; name=\"", attachName, "\"\r\n"}));
    out += EncodeHeaderText(Join({"Content-Disposition: attachment;\r\n filename=\"", attachName, "\"\r\n"}));
    out += "Content-Transfer-Encoding: base64\r\n\r\n";

    AppendBase64Lines(out, bytes);
}

void AppendMultipartLayout(std::string& out, std::string_view bodyText, std::string_view attachName,
                           std::string_view attachBytes) {
    out +=
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"_MULTIPART_MIXED_\"\r\n"
        "Content-Transfer-Encoding: 7bit\r\n"
        "\r\n--_MULTIPART_MIXED_\r\n";
    AppendTextPart(out, bodyText);
    out += "\r\n\r\n--_MULTIPART_MIXED_\r\n";
    AppendAttachmentPart(out, attachName, attachBytes);
    out += "\r\n--_MULTIPART_MIXED_--\r\n";
}

// Room enough for a layout: converted, the body grows at most threefold
// (an ASCII byte and a double-byte character alternating: 3 bytes become 9),
// the attachment name at most fourfold in each of its two encoded lines.
size_t LayoutCapacity(std::string_view bodyText, std::string_view attachName, std::string_view attachBytes) {
    return 512 + 3 * bodyText.size() + 8 * attachName.size() + Base64LinesSize(attachBytes.size());
}

}  // namespace

bool IsLineSafe(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

int FirstUnsafeValue(std::initializer_list<std::string_view> values) {
    int index = 0;
    for (auto v : values) {
        if (!IsLineSafe(v)) return index;
        ++index;
    }
    return -1;
}

int NextRunLength(std::string_view text) {
    text = UpToZero(text);
    if (text.empty()) return 0;
    const size_t n = text.size();
    size_t i = 0;
    if (Byte(text[0]) < 0x80) {
        while (i < n && Byte(text[i]) < 0x80) ++i;
        return static_cast<int>(i);
    }
    while (i < n && Byte(text[i]) >= 0x80) {
        // The second byte of a pair is taken whatever it is, but a CR or LF
        // is never swallowed: the line end stays outside the encoded word.
        const bool pair = i + 1 < n && text[i + 1] != '\r' && text[i + 1] != '\n';
        i += pair ? 2 : 1;
    }
    return -static_cast<int>(i);
}

size_t ConvertSjisToJis(std::string_view source, std::string& out, size_t budget) {
    out.clear();
    return AppendSjisAsJis(source, out, budget);
}

std::string EncodeHeaderText(std::string_view line) {
    line = UpToZero(line);
    std::string out;
    out.reserve(line.size() * 2 + 16);
    std::string jis;
    size_t pos = 0;
    for (;;) {
        const int n = NextRunLength(line.substr(pos));
        if (n == 0) break;
        if (n > 0) {
            out.append(line.substr(pos, static_cast<size_t>(n)));
            pos += static_cast<size_t>(n);
            continue;
        }
        const size_t len = static_cast<size_t>(-n);
        // The run is converted whole: a header line has no fixed length limit,
        // and any run that fits the usual 1024-byte budget comes out the same.
        ConvertSjisToJis(line.substr(pos, len), jis, std::numeric_limits<size_t>::max());
        out.append("=?ISO-2022-JP?B?");
        AppendBase64(out, reinterpret_cast<const unsigned char*>(jis.data()), jis.size());
        out.append("?=");
        pos += len;
    }
    return out;
}

std::string Base64EncodeBytes(std::string_view bytes) {
    std::string out;
    AppendBase64(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return out;
}

std::string Base64EncodeText(std::string_view text) { return Base64EncodeBytes(UpToZero(text)); }

std::string FromHeaderLine(std::string_view senderName, std::string_view senderAddress) {
    return EncodeHeaderText(Join({"From: ", UpToZero(senderName), " <", UpToZero(senderAddress), ">\r\n"}));
}

std::string ToHeaderLine(std::string_view recipientName, std::string_view recipientAddress) {
    return EncodeHeaderText(
        Join({"To: ", UpToZero(recipientName), " <", UpToZero(recipientAddress), ">\r\n"}));
}

std::string SubjectHeaderLine(std::string_view title) {
    return EncodeHeaderText(Join({"Subject: ", UpToZero(title), "\r\n"}));
}

std::string BodyTextFromFileBytes(std::string_view fileBytes) { return std::string(UpToZero(fileBytes)); }

bool ReadBodyTextFile(const std::string& path, std::string& out) {
    out.clear();
    std::string bytes;
    if (!common::ReadFileBytes(path, bytes, nullptr)) return false;
    out = BodyTextFromFileBytes(bytes);
    return true;
}

std::string ReplacePlaceholders(std::string_view body, std::string_view recipientName,
                                std::string_view recipientAddress, time_t stamp) {
    const std::tm tm = common::LocalTm(stamp);
    char date[64];
    std::snprintf(date, sizeof date, "%04d%s%02d%s%02d%s", tm.tm_year + 1900, kSjisYear, tm.tm_mon + 1,
                  kSjisMonth, tm.tm_mday, kSjisDay);
    char time[32];
    std::snprintf(time, sizeof time, "%02d%s%02d%s", tm.tm_hour, kSjisHour, tm.tm_min, kSjisMinute);

    std::string text(body);
    ReplaceAll(text, "%NAME", UpToZero(recipientName));
    ReplaceAll(text, "%MAILADDRESS", UpToZero(recipientAddress));
    ReplaceAll(text, "%DATE", date);
    ReplaceAll(text, "%TIME", time);
    return text;
}

std::string ComposeTextPart(std::string_view bodyText) {
    std::string out;
    AppendTextPart(out, bodyText);
    return out;
}

std::string AttachmentNameOf(std::string_view sjisPath) {
    sjisPath = UpToZero(sjisPath);
    // '/' (0x2F) is never the second byte of a Shift-JIS character.
    size_t cut = sjisPath.rfind('/');
    return std::string(cut == std::string_view::npos ? sjisPath : sjisPath.substr(cut + 1));
}

bool ReadAttachmentFile(const std::string& path, std::string& out) {
    out.clear();
    return common::ReadFileBytes(path, out, nullptr);
}

std::string ComposeAttachmentPart(std::string_view attachName, std::string_view bytes) {
    std::string out;
    AppendAttachmentPart(out, attachName, bytes);
    return out;
}

std::string ComposePlainLayout(std::string_view bodyText) { return ComposeTextPart(bodyText); }

std::string ComposeMultipartLayout(std::string_view bodyText, std::string_view attachName,
                                   std::string_view attachBytes) {
    std::string out;
    out.reserve(LayoutCapacity(bodyText, attachName, attachBytes));
    AppendMultipartLayout(out, bodyText, attachName, attachBytes);
    return out;
}

std::string ComposeMessage(const MailContent& mail) {
    std::string out = FromHeaderLine(mail.senderName, mail.senderAddress);
    out += ToHeaderLine(mail.recipientName, mail.recipientAddress);
    out += SubjectHeaderLine(mail.title);
    // One buffer for the whole message: a large attachment is encoded once,
    // straight into its place.
    out.reserve(out.size() + kEndOfData.size() +
                LayoutCapacity(mail.bodyText, mail.withAttachment ? mail.attachName : std::string_view(),
                               mail.withAttachment ? mail.attachBytes : std::string_view()));
    if (mail.withAttachment) {
        AppendMultipartLayout(out, mail.bodyText, mail.attachName, mail.attachBytes);
    } else {
        AppendTextPart(out, mail.bodyText);
    }
    out += kEndOfData;
    return out;
}

}  // namespace wingtap
