#include "wingtap/engine/message_compose.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

#include "common/file_util.h"
#include "common/local_time.h"
#include "common/sjis.h"

namespace wingtap {

namespace {

constexpr char kEscToJis[] = "\x1b$B";
constexpr char kEscToAscii[] = "\x1b(B";
constexpr std::string_view kMimeVersion = "MIME-Version: 1.0\r\n";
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

// ---------------------------------------------------------------------------
// Header lines

constexpr std::string_view kEncodedWordStart = "=?ISO-2022-JP?B?";
constexpr std::string_view kEncodedWordEnd = "?=";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// atext of RFC 5322: what a word of a display name may hold unquoted.
bool IsAtext(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr);
}

// The Shift-JIS text as a header line can carry it, character for character
// as the converter reads it: printable ASCII, blanks and tabs, and double-byte
// characters of JIS X 0208. Every other byte (control bytes, CR and LF among
// them, 0x7F, 0x80, half-width katakana, 0xFD-0xFF, a lead byte without a
// proper second byte) becomes ".", a character of the user-defined area one
// ".", and a lead byte at the very end is dropped. What is left converts to
// ISO-2022-JP without loss, and every byte of 0x80 and above is the first of a
// two-byte character, so the text can be cut anywhere between characters.
std::string HeaderSjis(std::string_view text) {
    text = UpToZero(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = Byte(text[i]);
        if (common::IsSjisLeadByte(c)) {
            if (i + 1 >= text.size()) break;
            const unsigned char c2 = Byte(text[i + 1]);
            if (c2 >= 0x40 && c2 <= 0xFC) {
                if (c < 0xF0) {
                    out.append(text.substr(i, 2));
                } else {
                    out.push_back('.');
                }
                i += 2;
                continue;
            }
        }
        out.push_back((c >= 0x20 && c <= 0x7E) || c == '\t' ? static_cast<char>(c) : '.');
        i += 1;
    }
    return out;
}

// Length of the character at text[i] of a HeaderSjis text.
size_t HeaderCharLength(std::string_view text, size_t i) { return Byte(text[i]) >= 0x80 ? 2 : 1; }

// Length of the encoded word that holds n ISO-2022-JP bytes.
size_t EncodedWordLength(size_t jisBytes) {
    return kEncodedWordStart.size() + (jisBytes + 2) / 3 * 4 + kEncodedWordEnd.size();
}

// The longest prefix of a HeaderSjis text (whole characters) whose encoded word
// has at most limit characters; 0 when not even the first character fits.
size_t EncodedPrefixLength(std::string_view text, size_t limit) {
    size_t jis = 0;  // bytes so far, without the closing escape
    bool doubleByte = false;
    size_t fits = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t len = HeaderCharLength(text, i);
        if (len == 2) {
            jis += (doubleByte ? 0 : 3) + 2;
            doubleByte = true;
        } else {
            jis += (doubleByte ? 3 : 0) + 1;
            doubleByte = false;
        }
        if (EncodedWordLength(jis + (doubleByte ? 3 : 0)) > limit) break;
        i += len;
        fits = i;
    }
    return fits;
}

// One encoded word of a HeaderSjis text: ISO-2022-JP that starts and ends in
// ASCII mode, in base64.
std::string EncodedWord(std::string_view text) {
    std::string jis;
    AppendSjisAsJis(text, jis, std::numeric_limits<size_t>::max());
    std::string word(kEncodedWordStart);
    AppendBase64(word, reinterpret_cast<const unsigned char*>(jis.data()), jis.size());
    word += kEncodedWordEnd;
    return word;
}

// A header line being built: "Name:" and then words, each after its white
// space. A line is folded (CR LF put before a word's white space) when the word
// would take it past 78 characters and the line already holds a word; the
// first word after the field name stays on the name's line.
class FoldedLine {
public:
    explicit FoldedLine(std::string_view fieldName) : out_(fieldName) {
        out_ += ':';
        column_ = out_.size();
    }

    // A word that is never cut (an atom, a quoted-string piece, an address).
    void Word(std::string_view blank, std::string_view word) {
        if (wordOnLine_ && column_ + blank.size() + word.size() > kMaxHeaderLine) Fold();
        Put(blank, word);
    }

    // A HeaderSjis text in encoded words of at most 75 characters, split
    // between characters. The words after the first are separated by one
    // blank, which a reader drops between two encoded words; the text's own
    // blanks are inside the words.
    void Encoded(std::string_view blank, std::string_view text) {
        size_t pos = 0;
        while (pos < text.size()) {
            const std::string_view rest = text.substr(pos);
            const size_t used = column_ + blank.size();
            const size_t room = used < kMaxHeaderLine ? kMaxHeaderLine - used : 0;
            size_t take = EncodedPrefixLength(rest, std::min(kMaxEncodedWord, room));
            // Rather than a short piece at the end of a line, a word of its own
            // on the next one.
            if (wordOnLine_ && take < rest.size() && room < kMaxEncodedWord / 2) take = 0;
            if (take == 0 && wordOnLine_) {
                Fold();
                continue;
            }
            if (take == 0) take = HeaderCharLength(rest, 0);  // no line is that short
            Put(blank, EncodedWord(rest.substr(0, take)));
            pos += take;
            blank = " ";
        }
    }

    std::string Finish() && {
        out_ += "\r\n";
        return std::move(out_);
    }

private:
    void Fold() {
        out_ += "\r\n";
        column_ = 0;
        wordOnLine_ = false;
    }
    void Put(std::string_view blank, std::string_view word) {
        out_ += blank;
        out_ += word;
        column_ += blank.size() + word.size();
        wordOnLine_ = true;
    }

    std::string out_;
    size_t column_ = 0;
    bool wordOnLine_ = false;
};

// Adds the words of an ASCII text that holds no encoded words: the first after
// firstBlank, each other after the blanks that stand before it in the text.
void AddBlankSeparatedWords(FoldedLine& line, std::string_view firstBlank, std::string_view text) {
    std::string_view blank = firstBlank;
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        line.Word(blank, text.substr(start, i - start));
        start = i;
        while (i < text.size() && IsBlank(text[i])) ++i;
        blank = text.substr(start, i - start);
    }
}

// How the words of a text are read: unstructured text (Subject) keeps every
// blank between plain words and between a plain word and an encoded word; a
// phrase (display name) is read as words separated by single blanks, and a
// plain word of a phrase holds atext only.
enum class TextKind { Unstructured, Phrase };

// Adds a non-empty HeaderSjis text (unstructured, or a phrase with Japanese
// text in it) after firstBlank: words that a reader gives back as they are stay
// plain, the others are encoded (with the blanks between them, which a reader
// would drop between two encoded words, inside).
void AddText(FoldedLine& line, std::string_view firstBlank, std::string_view text, TextKind kind) {
    struct Word {
        size_t blankAt, at, end;  // offsets of the blanks before the word, the word, its end
        bool plain;
    };
    std::vector<Word> words;
    for (size_t i = 0; i < text.size();) {
        const size_t blankAt = i;
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i == text.size()) break;  // blanks at the end
        const size_t at = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        const std::string_view word = text.substr(at, i - at);
        bool plain = word.find("=?") == std::string_view::npos;  // a reader would decode it
        for (char c : word) {
            if (Byte(c) >= 0x80 || (kind == TextKind::Phrase && !IsAtext(Byte(c)))) plain = false;
        }
        words.push_back({blankAt, at, i, plain});
    }
    if (words.empty()) {  // blanks only
        line.Encoded(firstBlank, text);
        return;
    }
    // Readers drop the blanks at the start and the end of a value.
    if (words.front().at > 0) words.front().plain = false;
    if (words.back().end < text.size()) words.back().plain = false;
    if (kind == TextKind::Phrase) {
        // Between the words of a phrase a reader keeps one blank, whatever stands there.
        for (size_t k = 0; k < words.size(); ++k) {
            const bool singleBefore =
                k == 0 || text.substr(words[k].blankAt, words[k].at - words[k].blankAt) == " ";
            const bool singleAfter =
                k + 1 == words.size() ||
                text.substr(words[k + 1].blankAt, words[k + 1].at - words[k + 1].blankAt) == " ";
            if (!singleBefore || !singleAfter) words[k].plain = false;
        }
    }
    for (size_t k = 0; k < words.size();) {
        const std::string_view blank =
            k == 0 ? firstBlank : text.substr(words[k].blankAt, words[k].at - words[k].blankAt);
        if (words[k].plain) {
            line.Word(blank, text.substr(words[k].at, words[k].end - words[k].at));
            ++k;
            continue;
        }
        size_t last = k;
        while (last + 1 < words.size() && !words[last + 1].plain) ++last;
        const size_t from = k == 0 ? 0 : words[k].at;
        const size_t to = last + 1 == words.size() ? text.size() : words[last].end;
        line.Encoded(blank, text.substr(from, to - from));
        k = last + 1;
    }
}

// An ASCII display name must be quoted when it holds specials or blanks that a
// reader of the phrase would not give back (at either end, two in a row, a tab).
bool NeedsQuoting(std::string_view name) {
    if (IsBlank(name.front()) || IsBlank(name.back())) return true;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ' ' ? i + 1 < name.size() && name[i + 1] == ' ' : !IsAtext(Byte(name[i]))) return true;
    }
    return false;
}

// A quoted-string of an ASCII text, '"' and '\' escaped.
std::string QuotedString(std::string_view ascii) {
    std::string q = "\"";
    for (char c : ascii) {
        if (c == '"' || c == '\\') q.push_back('\\');
        q.push_back(c);
    }
    q.push_back('"');
    return q;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return Byte(c) < 0x80; });
}

// Adds the display name of a From or To line after the field name (nothing for
// an empty name).
void AddDisplayName(FoldedLine& line, std::string_view nameSjis) {
    const std::string name = HeaderSjis(nameSjis);
    if (name.empty()) return;
    if (IsAscii(name) && name.find("=?") == std::string::npos) {
        AddBlankSeparatedWords(line, " ", NeedsQuoting(name) ? QuotedString(name) : name);
        return;
    }
    AddText(line, " ", name, TextKind::Phrase);
}

std::string AddressHeaderLine(std::string_view fieldName, std::string_view nameSjis,
                              std::string_view addressSjis) {
    FoldedLine line(fieldName);
    AddDisplayName(line, nameSjis);
    std::string address = "<";
    for (char c : UpToZero(addressSjis)) address.push_back(Byte(c) >= 0x20 && Byte(c) <= 0x7E ? c : '.');
    address += '>';
    line.Word(" ", address);
    return std::move(line).Finish();
}

// A domain made of labels of letters, digits and hyphens.
bool IsUsableDomain(std::string_view domain) {
    if (domain.empty() || domain.size() > 253) return false;
    size_t label = 0;
    for (char c : domain) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
            continue;
        }
        const unsigned char u = Byte(c);
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-')) {
            return false;
        }
        if (++label > 63) return false;
    }
    return label > 0;
}

std::string HostDomain() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0 && IsUsableDomain(name)) return name;
    return "localhost";
}

uint64_t RandomBits() {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    if (urandom.read(reinterpret_cast<char*>(&bits), sizeof bits)) return bits;
    // No source of randomness: the clock's nanoseconds still differ between
    // two processes that share a pid (one after the other).
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (static_cast<uint64_t>(ts.tv_sec) << 30) ^ static_cast<uint64_t>(ts.tv_nsec);
}

// ---------------------------------------------------------------------------
// Attachment name

// attr-char of RFC 5987 / RFC 2231: what an extended parameter value holds
// without percent-encoding.
bool IsAttrChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("!#$&+-.^_`|~", c) != nullptr);
}

// The characters of a Shift-JIS name in UTF-8, each percent-encoded, one string
// a character. A byte that is no CP932 character becomes "."; a lead byte at
// the very end is dropped.
std::vector<std::string> PercentEncodedCharacters(std::string_view sjis) {
    sjis = UpToZero(sjis);
    std::vector<std::string> chars;
    for (size_t i = 0; i < sjis.size();) {
        const unsigned char c = Byte(sjis[i]);
        size_t len = 1;
        if (common::IsSjisLeadByte(c)) {
            if (i + 1 >= sjis.size()) break;
            const unsigned char c2 = Byte(sjis[i + 1]);
            if (c2 >= 0x40 && c2 <= 0xFC) len = 2;
        }
        std::string utf8;
        if (c < 0x80) {
            utf8.push_back(c >= 0x20 && c != 0x7F ? static_cast<char>(c) : '.');
        } else {
            common::SjisResult r = common::SjisToUtf8(sjis.substr(i, len));
            utf8 = r.ok ? r.text : ".";
        }
        std::string encoded;
        for (char b : utf8) {
            if (IsAttrChar(Byte(b))) {
                encoded.push_back(b);
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", Byte(b));
                encoded += hex;
            }
        }
        chars.push_back(std::move(encoded));
        i += len;
    }
    return chars;
}

// The parameter "; attr*=UTF-8''..." of an RFC 2231 value on lines of its own,
// or "; attr*0*=UTF-8''...;" "attr*1*=..." ... where one line would pass 78
// characters; a continuation never splits a character.
std::string ExtendedParameter(std::string_view attribute, const std::vector<std::string>& chars) {
    std::string whole = " " + std::string(attribute) + "*=UTF-8''";
    for (const auto& c : chars) whole += c;
    if (whole.size() <= kMaxHeaderLine) return "\r\n" + whole;

    std::string out;
    size_t next = 0;
    for (int section = 0; next < chars.size(); ++section) {
        std::string line = " " + std::string(attribute) + "*" + std::to_string(section) + "*=";
        if (section == 0) line += "UTF-8''";
        // Room for the ";" that ends every section but the last.
        do {
            line += chars[next++];
        } while (next < chars.size() && line.size() + chars[next].size() + 1 <= kMaxHeaderLine);
        out += (section == 0 ? "\r\n" : ";\r\n") + line;
    }
    return out;
}

// Appends the Content-Type and Content-Disposition lines of the attachment.
void AppendAttachmentNameLines(std::string& out, std::string_view attachName) {
    if (IsAscii(attachName)) {
        std::string name;
        for (char c : attachName) name.push_back(Byte(c) >= 0x20 && Byte(c) != 0x7F ? c : '.');
        const std::string quoted = QuotedString(name);
        out += Join({"Content-Type: application/octet-stream; name=", quoted, "\r\n"});
        out += Join({"Content-Disposition: attachment;\r\n filename=", quoted, "\r\n"});
        return;
    }
    // UTF-8 rather than ISO-2022-JP: every CP932 character has a UTF-8 form
    // (ISO-2022-JP has none for the vendor rows or half-width katakana), and a
    // stateless charset lets each continuation stand on its own. No RFC 2047
    // word inside the quotes of name=: that is not a form RFC 2047 allows, and
    // the readers in use read the RFC 2231 form of either parameter.
    const std::vector<std::string> chars = PercentEncodedCharacters(attachName);
    out += "Content-Type: application/octet-stream;" + ExtendedParameter("name", chars) + "\r\n";
    out += "Content-Disposition: attachment;" + ExtendedParameter("filename", chars) + "\r\n";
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

constexpr size_t kBase64LineLength = kBase64LineInput / 3 * 4;
static_assert(kBase64LineInput % 3 == 0 && kBase64LineLength == 76);

// Size of the base64 lines of n bytes (57 bytes a line, CR LF after each).
size_t Base64LinesSize(size_t n) {
    const size_t rest = n % kBase64LineInput;
    return n / kBase64LineInput * (kBase64LineLength + 2) + (rest ? (rest + 2) / 3 * 4 + 2 : 0);
}

// Appends base64 lines of 57 input bytes, each ending in CR LF; only the last
// line may be shorter (and padded).
void AppendBase64Lines(std::string& out, std::string_view bytes) {
    const size_t fullLines = bytes.size() / kBase64LineInput;
    const size_t rest = bytes.size() % kBase64LineInput;
    const size_t start = out.size();
    out.resize(start + Base64LinesSize(bytes.size()));
    char* o = out.data() + start;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t line = 0; line < fullLines; ++line) {
        // Whole groups of 3, no padding.
        for (size_t g = 0; g < kBase64LineInput / 3; ++g) {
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
    AppendAttachmentNameLines(out, UpToZero(attachName));
    out += "Content-Transfer-Encoding: base64\r\n\r\n";

    AppendBase64Lines(out, bytes);
}

void AppendMultipartLayout(std::string& out, std::string_view bodyText, std::string_view attachName,
                           std::string_view attachBytes) {
    out += kMimeVersion;
    out +=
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
// the attachment name at most ninefold (percent-encoded UTF-8, with the
// continuation lines) in each of its two lines.
size_t LayoutCapacity(std::string_view bodyText, std::string_view attachName, std::string_view attachBytes) {
    return 512 + 3 * bodyText.size() + 24 * attachName.size() + Base64LinesSize(attachBytes.size());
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

size_t ConvertSjisToJis(std::string_view source, std::string& out, size_t budget) {
    out.clear();
    return AppendSjisAsJis(source, out, budget);
}

std::string Base64EncodeBytes(std::string_view bytes) {
    std::string out;
    AppendBase64(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return out;
}

std::string Base64EncodeText(std::string_view text) { return Base64EncodeBytes(UpToZero(text)); }

std::string FromHeaderLine(std::string_view senderName, std::string_view senderAddress) {
    return AddressHeaderLine("From", senderName, senderAddress);
}

std::string ToHeaderLine(std::string_view recipientName, std::string_view recipientAddress) {
    return AddressHeaderLine("To", recipientName, recipientAddress);
}

std::string SubjectHeaderLine(std::string_view title) {
    const std::string text = HeaderSjis(title);
    if (text.empty()) return "Subject: \r\n";
    FoldedLine line("Subject");
    AddText(line, " ", text, TextKind::Unstructured);
    return std::move(line).Finish();
}

bool IsFoldedHeaderLine(std::string_view line) {
    if (line.size() < 2 || line.substr(line.size() - 2) != "\r\n") return false;
    const std::string_view body = line.substr(0, line.size() - 2);
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\0' || c == '\n') return false;
        if (c == '\r') {
            if (i + 2 >= body.size() || body[i + 1] != '\n' || !IsBlank(body[i + 2])) return false;
            // A line of blanks alone would read as the end of the header.
            size_t text = i + 2;
            while (text < body.size() && IsBlank(body[text])) ++text;
            if (text == body.size() || body[text] == '\r') return false;
            ++i;
        }
    }
    return true;
}

std::string DateHeaderLine(time_t stamp) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    if (localtime_r(&stamp, &tm) == nullptr) {
        const time_t epoch = 0;
        gmtime_r(&epoch, &tm);
        tm.tm_gmtoff = 0;
    }
    const long offset = tm.tm_gmtoff;
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char line[80];
    std::snprintf(line, sizeof line, "Date: %s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld\r\n",
                  kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return line;
}

std::string NewMessageId(time_t stamp, std::string_view senderAddressSjis) {
    static std::atomic<unsigned long long> counter{0};
    const std::string_view address = UpToZero(senderAddressSjis);
    const size_t at = address.rfind('@');
    const std::string domain = at != std::string_view::npos && IsUsableDomain(address.substr(at + 1))
                                   ? std::string(address.substr(at + 1))
                                   : HostDomain();
    char left[96];
    std::snprintf(left, sizeof left, "%lld.%ld.%llu.%016llx", static_cast<long long>(stamp),
                  static_cast<long>(getpid()), ++counter, static_cast<unsigned long long>(RandomBits()));
    return Join({"<", left, "@", domain, ">"});
}

std::string MessageIdHeaderLine(std::string_view messageId) {
    return Join({"Message-ID: ", messageId, "\r\n"});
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

std::string ComposePlainLayout(std::string_view bodyText) {
    std::string out(kMimeVersion);
    AppendTextPart(out, bodyText);
    return out;
}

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
    out += DateHeaderLine(mail.stamp);
    out += MessageIdHeaderLine(mail.messageId);
    // One buffer for the whole message: a large attachment is encoded once,
    // straight into its place.
    out.reserve(out.size() + kEndOfData.size() +
                LayoutCapacity(mail.bodyText, mail.withAttachment ? mail.attachName : std::string_view(),
                               mail.withAttachment ? mail.attachBytes : std::string_view()));
    if (mail.withAttachment) {
        AppendMultipartLayout(out, mail.bodyText, mail.attachName, mail.attachBytes);
    } else {
        out += kMimeVersion;
        AppendTextPart(out, mail.bodyText);
    }
    out += kEndOfData;
    return out;
}

}  // namespace wingtap
