// Message composition: the exact bytes after DATA, checked against hand-built
// fixtures; Japanese text is also decoded back through iconv as a cross-check,
// and header lines are read back the way an RFC 2047 reader reads them.
#include "wingtap/engine/message_compose.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/local_time.h"
#include "common/sjis.h"
#include "support/base64.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

using namespace wingtap;

namespace {

using testsupport::DecodeBase64;
using testsupport::Sjis;
using testsupport::Utf8;

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string Iconv(const std::string& in, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    EXPECT_NE(r, static_cast<size_t>(-1)) << "iconv " << from << " -> " << to;
    if (std::string(to) == "ISO-2022-JP") iconv(cd, nullptr, nullptr, &dst, &dstLeft);  // back to ASCII
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

// Decodes every "=?ISO-2022-JP?B?...?=" of a header line back to UTF-8.
std::string DecodeHeader(const std::string& line) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t start = line.find("=?ISO-2022-JP?B?", pos);
        if (start == std::string::npos) break;
        out += line.substr(pos, start - pos);
        size_t dataStart = start + 16;
        size_t end = line.find("?=", dataStart);
        EXPECT_NE(end, std::string::npos);
        out += Iconv(DecodeBase64(line.substr(dataStart, end - dataStart)), "ISO-2022-JP", "UTF-8");
        pos = end + 2;
    }
    return out + line.substr(pos);
}

const std::string kEscJ = "\x1b$B";
const std::string kEscA = "\x1b(B";
const std::string kEncodedWordStart = "=?ISO-2022-JP?B?";

bool IsEncodedWord(const std::string& w) {
    if (w.size() < kEncodedWordStart.size() + 2 ||
        w.compare(0, kEncodedWordStart.size(), kEncodedWordStart) != 0 ||
        w.compare(w.size() - 2, 2, "?=") != 0) {
        return false;
    }
    return w.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=",
                               kEncodedWordStart.size()) == w.size() - 2;
}

// The ISO-2022-JP bytes of an encoded word.
std::string EncodedWordBytes(const std::string& w) {
    return DecodeBase64(w.substr(kEncodedWordStart.size(), w.size() - kEncodedWordStart.size() - 2));
}

// The value of a header line as one line: the field name, its colon and the
// blanks after it, the CR LF at the end and the CR LF of every fold removed.
std::string UnfoldedValue(const std::string& line, const std::string& field) {
    EXPECT_EQ(line.compare(0, field.size() + 1, field + ":"), 0) << line;
    EXPECT_TRUE(line.ends_with("\r\n")) << line;
    const std::string folded = line.substr(field.size() + 1, line.size() - field.size() - 3);
    std::string value;
    for (size_t i = 0; i < folded.size(); ++i) {
        if (folded.compare(i, 2, "\r\n") == 0) {
            EXPECT_TRUE(i + 2 < folded.size() && (folded[i + 2] == ' ' || folded[i + 2] == '\t'))
                << "fold without a blank in " << line;
            ++i;
            continue;
        }
        value.push_back(folded[i]);
    }
    const size_t start = value.find_first_not_of(" \t");
    return start == std::string::npos ? "" : value.substr(start);
}

// Reads unstructured text or a phrase as an RFC 2047 reader does: every
// encoded word decoded on its own, the white space between two adjacent
// encoded words dropped, all other white space kept.
std::string ReadEncodedText(const std::string& value) {
    std::string out;
    bool lastEncoded = false;
    size_t i = 0;
    while (i < value.size()) {
        size_t wordAt = value.find_first_not_of(" \t", i);
        if (wordAt == std::string::npos) wordAt = value.size();
        const std::string blank = value.substr(i, wordAt - i);
        size_t end = value.find_first_of(" \t", wordAt);
        if (end == std::string::npos) end = value.size();
        const std::string word = value.substr(wordAt, end - wordAt);
        const bool encoded = IsEncodedWord(word);
        if (!(encoded && lastEncoded)) out += blank;
        out += encoded ? Iconv(EncodedWordBytes(word), "ISO-2022-JP", "UTF-8") : word;
        lastEncoded = encoded;
        i = end;
    }
    return out;
}

// The display name and the address of a From or To line, as a reader gets them.
struct Mailbox {
    std::string name;  // UTF-8
    std::string address;
};
Mailbox ReadMailbox(const std::string& line, const std::string& field) {
    const std::string value = UnfoldedValue(line, field);
    const size_t open = value.rfind('<');
    EXPECT_NE(open, std::string::npos) << line;
    EXPECT_EQ(value.back(), '>') << line;
    Mailbox m;
    m.address = value.substr(open + 1, value.size() - open - 2);
    std::string phrase = value.substr(0, open);
    if (!phrase.empty()) {
        EXPECT_TRUE(phrase.ends_with(" ")) << line;
        phrase.pop_back();
    }
    if (phrase.starts_with("\"")) {
        EXPECT_TRUE(phrase.size() >= 2 && phrase.ends_with("\"")) << line;
        for (size_t i = 1; i + 1 < phrase.size(); ++i) {
            if (phrase[i] == '\\')
                ++i;
            else
                EXPECT_NE(phrase[i], '"') << "unescaped quote in " << line;
            m.name.push_back(phrase[i]);
        }
    } else {
        EXPECT_EQ(phrase.find_first_of("\",()<>@:;.[]\\"), std::string::npos)
            << "specials outside quotes: " << line;
        m.name = ReadEncodedText(phrase);
    }
    return m;
}

// The RFC 2047 and RFC 5322 limits every header line must keep: lines of at
// most 78 characters unless a single word is longer, encoded words of at most
// 75 characters, each a self-contained piece of ISO-2022-JP, each standing
// between white space (or the start of the value and the line end).
void ExpectWellFormedHeader(const std::string& line) {
    EXPECT_TRUE(IsFoldedHeaderLine(line)) << line;
    size_t lineStart = 0;
    while (lineStart < line.size()) {
        const size_t eol = line.find("\r\n", lineStart);
        ASSERT_NE(eol, std::string::npos) << line;
        const std::string one = line.substr(lineStart, eol - lineStart);
        const bool oneWord = one.find_first_of(" \t", 1) == std::string::npos;
        if (!oneWord) EXPECT_LE(one.size(), kMaxHeaderLine) << one;
        lineStart = eol + 2;
    }
    for (size_t at = line.find("=?"); at != std::string::npos; at = line.find("=?", at + 1)) {
        const size_t end = line.find("?=", at + kEncodedWordStart.size());
        ASSERT_NE(end, std::string::npos) << line;
        const std::string word = line.substr(at, end + 2 - at);
        ASSERT_TRUE(IsEncodedWord(word)) << word;
        EXPECT_LE(word.size(), kMaxEncodedWord) << word;
        EXPECT_TRUE(line[at - 1] == ' ' || line[at - 1] == '\t')
            << "glued before: " << line.substr(at - 1, 30);
        EXPECT_TRUE(line[end + 2] == ' ' || line[end + 2] == '\r') << "glued after: " << line.substr(at, 80);
        // The word ends in ASCII mode: its last escape switches back to ASCII.
        const std::string jis = EncodedWordBytes(word);
        const size_t lastToJis = jis.rfind(kEscJ);
        if (lastToJis != std::string::npos) {
            const size_t lastToAscii = jis.rfind(kEscA);
            EXPECT_TRUE(lastToAscii != std::string::npos && lastToAscii > lastToJis)
                << "word ends in double-byte mode: " << word;
        }
        at = end;
    }
}

using testsupport::ScopedTimeZone;

const std::string kTextPartHead =
    "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\n"
    "Content-Transfer-Encoding: 7bit\r\n\r\n";

}  // namespace

// ---------------------------------------------------------------------------

TEST(LineSafety, CrLfAndNulAreRefusedAnywhere) {
    EXPECT_TRUE(IsLineSafe(""));
    EXPECT_TRUE(IsLineSafe("taro@example.jp"));
    EXPECT_TRUE(IsLineSafe(Sjis("山田 太郎")));
    EXPECT_FALSE(IsLineSafe("a\r"));
    EXPECT_FALSE(IsLineSafe("\nRCPT TO:<x@y>"));
    EXPECT_FALSE(IsLineSafe(std::string("pass\0word", 9)));
    EXPECT_EQ(FirstUnsafeValue({"a", "b", "c"}), -1);
    EXPECT_EQ(FirstUnsafeValue({"a", "b\r\nQUIT", "c\n"}), 1);
}

TEST(ConvertSjisToJis, CharacterTable) {
    struct Case {
        std::string sjis;
        std::string jis;
        size_t consumed;
    } cases[] = {
        {"abc", "abc", 3},
        {"\x82\xa0", kEscJ + "\x24\x22" + kEscA, 2},  // あ: c2 >= 0x9F
        {"\x83\x41", kEscJ + "\x25\x22" + kEscA, 2},  // ア: c2 < 0x7F
        {"\x83\x80", kEscJ + "\x25\x60" + kEscA, 2},  // ム: c2 in 0x7F..0x9E
        {"\x8a\xbf", kEscJ + "\x34\x41" + kEscA, 2},  // 漢
        {"\xe0\x40", kEscJ + "\x5f\x21" + kEscA, 2},  // 堯: lead from 0xE0
        {"\xe0\x9f", kEscJ + "\x60\x21" + kEscA, 2},  // lead from 0xE0, c2 >= 0x9F
        {"a\x82\xa0"
         "b",
         "a" + kEscJ + "\x24\x22" + kEscA + "b", 4},
        {"\x82\xa0\x82\xa2", kEscJ + "\x24\x22\x24\x24" + kEscA, 4},  // one escape pair per run
        {"\t\r\n ~", "\t\r\n ~", 5},
        {"\x01\x7f\x80\xb1\xdf\xa0\xfd\xfe\xff", ".........", 9},
        {"a\x82", "a", 2},  // lone lead byte: dropped, consumed
        {"\x82\xa0\x82", kEscJ + "\x24\x22" + kEscA, 3},
        {std::string("ab\0cd", 5), "ab", 2},  // a zero byte ends the text
        // A lead byte without a proper second byte stands alone as "."; the
        // next byte is converted on its own (no control or 8-bit bytes out).
        {"\x82)", ".)", 2},
        {"\x82\r\n", ".\r\n", 3},
        {"\x82\xa0\x82 ", kEscJ + "\x24\x22" + kEscA + ". ", 4},
        // A character outside JIS X 0208 (user-defined area) is one ".".
        {"\xf0\x40"
         "a",
         ".a", 3},
    };
    for (const auto& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(ConvertSjisToJis(c.sjis, out), c.consumed) << testing::PrintToString(c.sjis);
        EXPECT_EQ(out, c.jis) << testing::PrintToString(c.sjis);
    }
}

TEST(ConvertSjisToJis, AgreesWithIconvOnJapaneseText) {
    const std::string utf8 =
        "いろはにほへと ちりぬるを、わかよたれそ。\r\nカタカナ・漢字交じり文（全角記号）「引用」\r\n"
        "東京都千代田区 ＡＢＣ１２３ 〒100-0001\r\n";
    std::string out;
    const std::string sjis = Sjis(utf8);
    EXPECT_EQ(ConvertSjisToJis(sjis, out), sjis.size());
    EXPECT_EQ(out, Iconv(utf8, "UTF-8", "ISO-2022-JP"));
}

TEST(ConvertSjisToJis, BudgetEndsPiecesWhereTheCounterPassesIt) {
    std::string out;
    // ASCII: the counter starts at 10 and each byte adds 1: 1015 bytes fit 1024.
    const std::string ascii(2000, 'x');
    EXPECT_EQ(ConvertSjisToJis(ascii, out, 1024), 1015u);
    EXPECT_EQ(out, std::string(1015, 'x'));

    // Double-byte: 10 + 3 + 2 per character; the 506th character passes 1024.
    const std::string kana = Repeat("\x82\xa0", 600);
    EXPECT_EQ(ConvertSjisToJis(kana, out, 1024), 1012u);
    EXPECT_EQ(out, kEscJ + Repeat("\x24\x22", 506) + kEscA);
    EXPECT_EQ(out.size(), 1018u);

    // One ASCII byte first: 11 + 3, still 506 characters (the counter is 1024
    // before the last one, which is not greater than the budget).
    EXPECT_EQ(ConvertSjisToJis("a" + kana, out, 1024), 1013u);

    // Small budget: 10 -> 13 (escape) -> 15 -> 17 > 16 stops.
    EXPECT_EQ(ConvertSjisToJis(kana, out, 16), 4u);
    EXPECT_EQ(out, kEscJ + "\x24\x22\x24\x22" + kEscA);
}

TEST(ConvertSjisToJis, OutputNeverExceedsTheBufferWithTheStandardBudget) {
    // Worst case: alternating ASCII and double-byte characters (5 bytes a step).
    const std::string mixed = Repeat("a\x82\xa0", 1000);
    std::string out;
    size_t pos = 0;
    while (pos < mixed.size()) {
        size_t used = ConvertSjisToJis(std::string_view(mixed).substr(pos), out, 1024);
        ASSERT_GT(used, 0u);
        EXPECT_LE(out.size() + 1, 1024u);  // with its terminating zero
        pos += used;
    }
}

TEST(Base64, StandardVectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Base64EncodeBytes(in), out) << in;
    // The byte form takes every byte, the text form stops at the first zero.
    const std::string withZero("fo\0o", 4);
    EXPECT_EQ(Base64EncodeBytes(withZero), "Zm8Abw==");
    EXPECT_EQ(Base64EncodeText(withZero), "Zm8=");
}

TEST(HeaderLines, DisplayNamesReadBackAsOneMailboxWithTheNameAsWritten) {
    struct Case {
        std::string name;      // UTF-8
        std::string expected;  // the From line's bytes, or "" to check the reading only
    } cases[] = {
        {"Taro", "From: Taro <taro@example.jp>\r\n"},
        {"Taro Yamada", "From: Taro Yamada <taro@example.jp>\r\n"},
        {"", "From: <taro@example.jp>\r\n"},
        {"Yamada, Taro", "From: \"Yamada, Taro\" <taro@example.jp>\r\n"},
        {"Taro \"T\" Yamada", "From: \"Taro \\\"T\\\" Yamada\" <taro@example.jp>\r\n"},
        {"C:\\Taro", "From: \"C:\\\\Taro\" <taro@example.jp>\r\n"},
        {"Dr. Yamada", "From: \"Dr. Yamada\" <taro@example.jp>\r\n"},
        {"a@b (x) <y> [z]; w", ""},
        {" Taro", "From: \" Taro\" <taro@example.jp>\r\n"},  // a reader drops unquoted edge blanks
        {"Taro  Yamada", "From: \"Taro  Yamada\" <taro@example.jp>\r\n"},
        {"Taro\tYamada", ""},
        {"山田太郎", "From: =?ISO-2022-JP?B?GyRCOzNFREJATzobKEI=?= <taro@example.jp>\r\n"},
        // The blank between two Japanese words travels inside the encoded word.
        {"山田 太郎", "From: =?ISO-2022-JP?B?GyRCOzNFRBsoQiAbJEJCQE86GyhC?= <taro@example.jp>\r\n"},
        {"山田　太郎", "From: =?ISO-2022-JP?B?GyRCOzNFRCEhQkBPOhsoQg==?= <taro@example.jp>\r\n"},
        {"山田 Taro", "From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= Taro <taro@example.jp>\r\n"},
        // Specials glued to Japanese text are inside the encoded word.
        {"山田, Taro", "From: =?ISO-2022-JP?B?GyRCOzNFRBsoQiw=?= Taro <taro@example.jp>\r\n"},
        {"山田 (営業部)", ""},
        {"Taro 山田 Jr.", ""},
        {"  山田  太郎 ", ""},
        {"山田  Taro", ""},
        // Text that a reader would take for an encoded word is encoded itself.
        {"=?ISO-2022-JP?B?Zm9v?=", ""},
        {"寿限無寿限無五劫の擦り切れ海砂利水魚の水行末雲来末風来末", ""},  // two encoded words
    };
    for (const auto& c : cases) {
        const std::string name = Sjis(c.name);
        const std::string from = FromHeaderLine(name, "taro@example.jp");
        if (!c.expected.empty()) EXPECT_EQ(from, c.expected) << c.name;
        ExpectWellFormedHeader(from);
        const Mailbox m = ReadMailbox(from, "From");
        EXPECT_EQ(m.name, c.name) << from;
        EXPECT_EQ(m.address, "taro@example.jp") << from;

        const std::string to = ToHeaderLine(name, "hanako@example.jp");
        EXPECT_EQ(to.substr(0, 3), "To:");
        EXPECT_EQ(ReadMailbox(to, "To").name, c.name) << to;
    }
}

TEST(HeaderLines, SubjectReadsBackAsWritten) {
    struct Case {
        std::string title;  // UTF-8
        std::string expected;
    } cases[] = {
        {"", "Subject: \r\n"},
        {"Hello world", "Subject: Hello world\r\n"},
        {"Hello   world (1/4), a@b", "Subject: Hello   world (1/4), a@b\r\n"},
        {"会議 today", "Subject: =?ISO-2022-JP?B?GyRCMnE1RBsoQg==?= today\r\n"},
        // ASCII glued to Japanese text goes into the word, never glued to it.
        {"報告書_2027.pdf", "Subject: =?ISO-2022-JP?B?GyRCSnM5cD1xGyhCXzIwMjcucGRm?=\r\n"},
        {"会議 議事録", "Subject: =?ISO-2022-JP?B?GyRCMnE1RBsoQiAbJEI1RDt2Tz8bKEI=?=\r\n"},
        {" lead", ""},
        {"trail ", ""},
        {"会議  (第2回)  議事録", ""},
        {"a\t会議", ""},
        {"   ", ""},
        {"=?ISO-2022-JP?B?Zm9v?= is no word", ""},
    };
    for (const auto& c : cases) {
        const std::string line = SubjectHeaderLine(Sjis(c.title));
        if (!c.expected.empty()) EXPECT_EQ(line, c.expected) << c.title;
        ExpectWellFormedHeader(line);
        EXPECT_EQ(ReadEncodedText(UnfoldedValue(line, "Subject")), c.title) << line;
    }
}

TEST(HeaderLines, BytesWithoutAJisFormBecomeDots) {
    struct Case {
        std::string sjis;
        std::string read;
    } cases[] = {
        {"\xb1"
         "a b",
         ".a b"},                        // half-width katakana
        {"x\x82", "x"},                  // a lead byte at the end is dropped
        {"\x82)", ".)"},                 // a lead byte without a second byte
        {"\xf0\x40z", ".z"},             // a user-defined character
        {"a\x01\x7f\x80\xfd", "a...."},  // control bytes and bytes that are no character
        {Sjis("件名") + "\xb1", "件名."},
    };
    for (const auto& c : cases) {
        const std::string line = SubjectHeaderLine(c.sjis);
        ExpectWellFormedHeader(line);
        EXPECT_EQ(ReadEncodedText(UnfoldedValue(line, "Subject")), c.read) << testing::PrintToString(c.sjis);
        EXPECT_EQ(ReadMailbox(ToHeaderLine(c.sjis, "a@example.jp"), "To").name, c.read);
    }
    // No line break or control byte of an address reaches the line.
    EXPECT_EQ(ToHeaderLine("", "a\r\nBcc: x@example.jp"), "To: <a..Bcc: x@example.jp>\r\n");
}

TEST(HeaderLines, LongJapaneseLinesKeepEveryLimitAndReadBack) {
    // Titles and names as long as their fields, from pieces that meet every
    // case of the splitting: double-byte runs, blanks between them, ASCII
    // glued to them, full-width blanks, long ASCII words.
    const std::vector<std::string> pieces = {"あ",   "漢字", "　", " ",      "  ",     "a", "_2027",
                                             ".pdf", "(",    ")",  "報告書", "Report", "x"};
    std::mt19937 rng(2027);
    for (int round = 0; round < 300; ++round) {
        const size_t limit = round % 2 ? 255 : 127;  // title, name
        std::string utf8;
        for (;;) {
            const std::string next = utf8 + pieces[rng() % pieces.size()];
            if (Sjis(next).size() > limit) break;
            utf8 = next;
        }
        const std::string sjis = Sjis(utf8);
        const std::string subject = SubjectHeaderLine(sjis);
        ExpectWellFormedHeader(subject);
        EXPECT_EQ(ReadEncodedText(UnfoldedValue(subject, "Subject")), utf8) << subject;
        const std::string from = FromHeaderLine(sjis, "taro@example.jp");
        ExpectWellFormedHeader(from);
        EXPECT_EQ(ReadMailbox(from, "From").name, utf8) << from;
        if (HasFailure()) break;
    }
}

TEST(HeaderLines, LongAsciiLinesFoldAtTheirBlanksOnly) {
    std::string title;
    for (int i = 0; i < 30; ++i) title += "word" + std::to_string(i) + (i % 3 ? " " : "  ");
    title += std::string(90, 'x') + " end";
    const std::string line = SubjectHeaderLine(title);
    ExpectWellFormedHeader(line);
    EXPECT_GT(std::count(line.begin(), line.end(), '\n'), 3);
    // Unfolding (taking out the CR LF of every fold) gives the title back.
    EXPECT_EQ(UnfoldedValue(line, "Subject"), title);
    EXPECT_NE(line.find("\r\n " + std::string(90, 'x') + "\r\n end\r\n"), std::string::npos) << line;

    // A quoted name folds at its own blanks too, and reads back whole.
    std::string name;
    for (int i = 0; i < 12; ++i) name += "Yamada, Taro ";
    name.pop_back();
    const std::string from = FromHeaderLine(name, "taro@example.jp");
    ExpectWellFormedHeader(from);
    EXPECT_EQ(ReadMailbox(from, "From").name, name);
}

TEST(HeaderLines, FoldedLineCheckTellsFoldsFromSmuggledLineBreaks) {
    struct Case {
        std::string line;
        bool folded;
    } cases[] = {
        {"Subject: a\r\n", true},
        {"Subject: a\r\n b\r\n", true},
        {"Subject: a\r\n\tb\r\n", true},
        {"Subject: a", false},                           // no line end
        {"Subject: a\r\nBcc: x@example.jp\r\n", false},  // a second header line
        {"Subject: a\r\n\r\n", false},                   // the end of the header
        {"Subject: a\n b\r\n", false},
        {"Subject: a\r b\r\n", false},
        {"Subject: a\r\n \r\n", false},  // a fold needs text after its blanks
        {"Subject: a\r\n  \r\n b\r\n", false},
        {std::string("Subject: a\0b\r\n", 14), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFoldedHeaderLine(c.line), c.folded) << testing::PrintToString(c.line);
}

TEST(DateHeader, LocalTimeWithItsOffsetInEveryZone) {
    struct Case {
        const char* tz;
        time_t stamp;
        const char* expected;
    } cases[] = {
        {"UTC", 0, "Date: Thu, 01 Jan 1970 00:00:00 +0000\r\n"},
        {"Asia/Tokyo", 1799022600, "Date: Mon, 04 Jan 2027 09:30:00 +0900\r\n"},
        {"Europe/Berlin", 1799022600, "Date: Mon, 04 Jan 2027 01:30:00 +0100\r\n"},  // winter
        {"Europe/Berlin", 1815465600, "Date: Tue, 13 Jul 2027 10:00:00 +0200\r\n"},  // summer
        {"America/St_Johns", 1799022600, "Date: Sun, 03 Jan 2027 21:00:00 -0330\r\n"},
        {"America/St_Johns", 1815465600, "Date: Tue, 13 Jul 2027 05:30:00 -0230\r\n"},
        {"Asia/Kolkata", 1709251199, "Date: Fri, 01 Mar 2024 05:29:59 +0530\r\n"},
        {"Pacific/Chatham", 1815465600, "Date: Tue, 13 Jul 2027 20:45:00 +1245\r\n"},
        {"America/Los_Angeles", 1709251199, "Date: Thu, 29 Feb 2024 15:59:59 -0800\r\n"},
        // The hour a clock change skips and the one it repeats.
        {"Europe/Berlin", 1806195599, "Date: Sun, 28 Mar 2027 01:59:59 +0100\r\n"},
        {"Europe/Berlin", 1806195600, "Date: Sun, 28 Mar 2027 03:00:00 +0200\r\n"},
        {"Europe/Berlin", 1824944399, "Date: Sun, 31 Oct 2027 02:59:59 +0200\r\n"},
        {"Europe/Berlin", 1824944400, "Date: Sun, 31 Oct 2027 02:00:00 +0100\r\n"},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.tz);
        EXPECT_EQ(DateHeaderLine(c.stamp), c.expected) << c.tz << " " << c.stamp;
    }
}

TEST(MessageId, NewForEveryMailWithTheSenderDomain) {
    std::set<std::string> ids;
    for (int i = 0; i < 2000; ++i) ids.insert(NewMessageId(1799022600, "taro@example.jp"));
    EXPECT_EQ(ids.size(), 2000u);
    for (const std::string& id : ids) {
        ASSERT_TRUE(id.starts_with("<") && id.ends_with("@example.jp>")) << id;
        // dot-atom-text: atext in runs separated by single dots.
        const std::string left = id.substr(1, id.size() - 13);
        ASSERT_FALSE(left.empty());
        EXPECT_NE(left.front(), '.') << id;
        EXPECT_NE(left.back(), '.') << id;
        EXPECT_EQ(left.find(".."), std::string::npos) << id;
        EXPECT_EQ(left.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                         "!#$%&'*+-/=?^_`{|}~."),
                  std::string::npos)
            << id;
    }

    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const std::string hostDomain =
        std::string(host).find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") == std::string::npos &&
                host[0] != '\0' && host[0] != '.'
            ? host
            : "localhost";
    struct Case {
        std::string address;
        std::string domain;
    } cases[] = {
        {"taro@Mail.Example.JP", "Mail.Example.JP"},
        {"a@b@example.net", "example.net"},
        {"taro", hostDomain},
        {"taro@", hostDomain},
        {"taro@exa mple.jp", hostDomain},
        {"taro@example..jp", hostDomain},
        {"taro@[192.0.2.1]", hostDomain},
        {"taro@" + Sjis("例え.jp"), hostDomain},
        {"", hostDomain},
    };
    for (const auto& c : cases) {
        const std::string id = NewMessageId(0, c.address);
        EXPECT_TRUE(id.ends_with("@" + c.domain + ">")) << c.address << " -> " << id;
    }
    EXPECT_EQ(MessageIdHeaderLine("<1.2@example.jp>"), "Message-ID: <1.2@example.jp>\r\n");
}

TEST(Placeholders, ReplacedInOrderEverywhere) {
    const time_t stamp = common::MakeLocalTime(2024, 3, 5, 7, 9, 30);
    const std::string name = Sjis("山田様");
    const std::string body =
        Sjis("%NAME さん (%MAILADDRESS)\r\n%DATE %TIME に %NAME へ\r\n%name %NA\r\nME %DATE");
    const std::string expected = Sjis(
        "山田様 さん (taro@example.jp)\r\n2024年03月05日 07時09分 に 山田様 へ\r\n%name %NA\r\nME "
        "2024年03月05日");
    EXPECT_EQ(ReplacePlaceholders(body, name, "taro@example.jp", stamp), expected);

    // Text brought in by an earlier step is replaced by the later steps.
    EXPECT_EQ(ReplacePlaceholders("[%NAME]", "%DATE/%TIME", "a@b", stamp), Sjis("[2024年03月05日/07時09分]"));
    EXPECT_EQ(ReplacePlaceholders("%MAILADDRESS", "n", "%NAME", stamp), "%NAME");
    // Late evening, one-digit fields padded.
    const time_t late = common::MakeLocalTime(1999, 12, 31, 23, 59, 59);
    EXPECT_EQ(ReplacePlaceholders("%DATE%TIME", "", "", late), Sjis("1999年12月31日23時59分"));
}

TEST(BodyText, FileBytesUpToTheFirstZero) {
    EXPECT_EQ(BodyTextFromFileBytes(std::string("line1\r\nline2\0after", 19)), "line1\r\nline2");
    EXPECT_EQ(BodyTextFromFileBytes("no zero\n"), "no zero\n");

    TempDir dir;
    dir.Write("body.txt", std::string("abc\r\n\0xyz", 9));
    std::string body;
    EXPECT_TRUE(ReadBodyTextFile(dir / "body.txt", body));
    EXPECT_EQ(body, "abc\r\n");
    EXPECT_FALSE(ReadBodyTextFile(dir / "missing.txt", body));
    EXPECT_EQ(body, "");
}

TEST(TextPart, DotStuffingAndLineEnds) {
    struct Case {
        std::string body;
        std::string converted;
    } cases[] = {
        {"Hello\r\n", "Hello\r\n"},
        {".", ".."},
        {".\r\n", "..\r\n"},
        {"a\r\n.\r\nb", "a\r\n..\r\nb"},
        {"...x\n..\n", "....x\n...\n"},  // LF-only line ends, kept as they are
        {"a.b\r\n .c", "a.b\r\n .c"},    // only a dot at the start of a line
        {"\x82\xa0\n.x", kEscJ + "\x24\x22" + kEscA + "\n..x"},
        {"\xb1x\r\n", "..x\r\n"},  // a katakana byte becomes a leading "."
        {"end\x82", "end"},        // lone lead byte at the end is dropped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComposeTextPart(c.body), kTextPartHead + c.converted) << testing::PrintToString(c.body);
    }
}

TEST(TextPart, PieceBoundariesCloseAndReopenTheDoubleByteRun) {
    // 600 characters: 506 in the first piece, 94 in the second.
    const std::string body = Repeat("\x82\xa0", 600);
    EXPECT_EQ(ComposeTextPart(body), kTextPartHead + kEscJ + Repeat("\x24\x22", 506) + kEscA + kEscJ +
                                         Repeat("\x24\x22", 94) + kEscA);

    // ASCII pieces of 1015 bytes need no escapes; the stream is the body itself.
    const std::string ascii = Repeat("0123456789abcdef\r\n", 200);
    EXPECT_EQ(ComposeTextPart(ascii), kTextPartHead + ascii);

    // A dot that opens the second piece right after an LF is still doubled.
    const std::string split = std::string(1014, 'a') + "\n.x\r\n";
    EXPECT_EQ(ComposeTextPart(split), kTextPartHead + std::string(1014, 'a') + "\n..x\r\n");
    // And a dot at the start of a piece that is not a line start is left alone.
    const std::string notLine = std::string(1015, 'a') + ".x";
    EXPECT_EQ(ComposeTextPart(notLine), kTextPartHead + notLine);
}

TEST(TextPart, JapaneseBodyDecodesBackThroughTheStandardCodec) {
    std::string utf8;
    for (int i = 0; i < 40; ++i) utf8 += "日本語の本文です。行" + std::to_string(i) + "\r\n";
    const std::string part = ComposeTextPart(Sjis(utf8));
    ASSERT_EQ(part.compare(0, kTextPartHead.size(), kTextPartHead), 0);
    for (unsigned char c : part) EXPECT_LT(c, 0x80);
    EXPECT_EQ(Iconv(part.substr(kTextPartHead.size()), "ISO-2022-JP", "UTF-8"), utf8);
}

TEST(Attachment, NameOfPath) {
    EXPECT_EQ(AttachmentNameOf("/home/user/docs/report.pdf"), "report.pdf");
    EXPECT_EQ(AttachmentNameOf("report.pdf"), "report.pdf");
    EXPECT_EQ(AttachmentNameOf(Sjis("/tmp/表示.txt")), Sjis("表示.txt"));  // 表 ends in 0x5C
}

// Percent-decodes an RFC 2231 value (without its charset and language).
std::string PercentDecode(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '%') {
            EXPECT_LE(i + 3, v.size()) << v;
            out.push_back(static_cast<char>(std::stoi(v.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            EXPECT_EQ(std::string("*'%()<>@,;:\\\"/[]?= ").find(v[i]), std::string::npos) << v;
            out.push_back(v[i]);
        }
    }
    return out;
}

// The value of an RFC 2231 parameter in the given header lines (its single or
// its numbered form), in UTF-8; each section must decode to whole characters.
std::string ReadExtendedParameter(const std::string& lines, const std::string& attribute) {
    std::string value;
    const std::string single = " " + attribute + "*=UTF-8''";
    size_t at = lines.find(single);
    if (at != std::string::npos) {
        const size_t end = lines.find("\r\n", at);
        return PercentDecode(lines.substr(at + single.size(), end - at - single.size()));
    }
    for (int section = 0;; ++section) {
        std::string key = " " + attribute + "*" + std::to_string(section) + "*=";
        if (section == 0) key += "UTF-8''";
        at = lines.find(key);
        if (at == std::string::npos) break;
        size_t end = lines.find("\r\n", at);
        std::string encoded = lines.substr(at + key.size(), end - at - key.size());
        if (encoded.ends_with(";")) encoded.pop_back();
        const std::string piece = PercentDecode(encoded);
        Iconv(piece, "UTF-8", "UTF-16LE");  // whole characters, or iconv fails the test
        value += piece;
    }
    return value;
}

TEST(Attachment, AsciiNamesAreQuotedStrings) {
    struct Case {
        std::string name;
        std::string quoted;
    } cases[] = {
        {"a.bin", "\"a.bin\""},
        {"my report (v2).txt", "\"my report (v2).txt\""},
        {"a\"b\\c.txt", "\"a\\\"b\\\\c.txt\""},
        {"tab\there", "\"tab.here\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComposeAttachmentPart(c.name, "abc"),
                  "Content-Type: application/octet-stream; name=" + c.quoted +
                      "\r\n"
                      "Content-Disposition: attachment;\r\n filename=" +
                      c.quoted +
                      "\r\n"
                      "Content-Transfer-Encoding: base64\r\n\r\nYWJj\r\n")
            << c.name;
    }
}

TEST(Attachment, JapaneseNamesAreUtf8Rfc2231Parameters) {
    EXPECT_EQ(ComposeAttachmentPart(Sjis("報告書_2027.pdf"), "x"),
              "Content-Type: application/octet-stream;\r\n"
              " name*=UTF-8''%E5%A0%B1%E5%91%8A%E6%9B%B8_2027.pdf\r\n"
              "Content-Disposition: attachment;\r\n"
              " filename*=UTF-8''%E5%A0%B1%E5%91%8A%E6%9B%B8_2027.pdf\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\neA==\r\n");

    struct Case {
        std::string sjis;
        std::string utf8;
    } cases[] = {
        {Sjis("資料 (改) 100%.txt"), "資料 (改) 100%.txt"},
        {Sjis("報告書_2027年度第一四半期の営業成績についての詳細なご報告_最終版.pdf"),
         "報告書_2027年度第一四半期の営業成績についての詳細なご報告_最終版.pdf"},
        {Sjis("①髙﨑ｱｲ.txt"), "①髙﨑ｱｲ.txt"},  // vendor rows and half-width katakana keep their characters
        {Sjis("名") + "\x85\x40" + "\x80" + ".bin", "名...bin"},  // bytes that are no character
        {Sjis("名") + "\x82", "名"},                              // a lead byte at the end is dropped
    };
    for (const auto& c : cases) {
        const std::string part = ComposeAttachmentPart(c.sjis, "x");
        const std::string head = part.substr(0, part.find("\r\n\r\n") + 2);
        for (size_t at = 0; at < head.size();) {
            const size_t eol = head.find("\r\n", at);
            EXPECT_LE(eol - at, kMaxHeaderLine) << head.substr(at, eol - at);
            at = eol + 2;
        }
        EXPECT_EQ(head.find('"'), std::string::npos) << head;
        EXPECT_EQ(ReadExtendedParameter(head, "filename"), c.utf8) << head;
        EXPECT_EQ(ReadExtendedParameter(head, "name"), c.utf8) << head;
    }
    // A long name is split into numbered sections.
    const std::string longPart = ComposeAttachmentPart(Sjis(cases[1].utf8), "x");
    EXPECT_NE(longPart.find(" filename*0*=UTF-8''%E5%A0%B1"), std::string::npos) << longPart;
    EXPECT_NE(longPart.find(";\r\n filename*1*="), std::string::npos) << longPart;
}

TEST(Attachment, Base64LinesOf76Characters) {
    const std::string head =
        "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
        "Content-Disposition: attachment;\r\n filename=\"a.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n";
    EXPECT_EQ(ComposeAttachmentPart("a.bin", ""), "");
    EXPECT_EQ(ComposeAttachmentPart("a.bin", "abc"), head + "YWJj\r\n");

    const std::string b57(57, 'M');
    const std::string line57 = Repeat("TU1N", 19);
    EXPECT_EQ(ComposeAttachmentPart("a.bin", b57), head + line57 + "\r\n");
    EXPECT_EQ(ComposeAttachmentPart("a.bin", b57 + "M"), head + line57 + "\r\nTQ==\r\n");
    EXPECT_EQ(ComposeAttachmentPart("a.bin", b57 + b57 + "MM"),
              head + line57 + "\r\n" + line57 + "\r\nTU0=\r\n");
}

TEST(Attachment, BytesDecodeBackExactly) {
    std::mt19937 rng(4);
    for (size_t size : {1u, 2u, 3u, 56u, 57u, 58u, 114u, 10007u}) {
        std::string bytes(size, '\0');
        for (auto& b : bytes) b = static_cast<char>(rng());
        const std::string part = ComposeAttachmentPart("f", bytes);
        const size_t bodyAt = part.find("\r\n\r\n") + 4;
        std::string decoded;
        std::vector<size_t> lengths;
        size_t pos = bodyAt;
        while (pos < part.size()) {
            size_t eol = part.find("\r\n", pos);
            ASSERT_NE(eol, std::string::npos);
            lengths.push_back(eol - pos);
            decoded += DecodeBase64(part.substr(pos, eol - pos));
            pos = eol + 2;
        }
        EXPECT_EQ(decoded, bytes) << size;
        ASSERT_EQ(lengths.size(), (size + 56) / 57);
        for (size_t i = 0; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 76u);
        EXPECT_EQ(lengths.back(), ((size - 1) % 57 + 1 + 2) / 3 * 4);
    }
}

// The whole message for a fixed stamp and Message-ID: the header lines that
// changed (names, Date, Message-ID, MIME-Version of the plain layout, the
// attachment's name) around the bytes that stay as they were (text part,
// body conversion, dot stuffing, boundaries, multipart header lines).
TEST(Layout, PlainMessageByteForByte) {
    ScopedTimeZone zone("Asia/Tokyo");
    MailContent m;
    m.senderName = "Taro";
    m.senderAddress = "taro@example.jp";
    m.recipientName = "Hanako";
    m.recipientAddress = "hanako@example.jp";
    m.title = "Hi";
    m.bodyText = "Hello\r\n.\r\n";
    m.stamp = 1799022600;
    m.messageId = "<1799022600.42.1.00ff@example.jp>";
    EXPECT_EQ(ComposeMessage(m),
              "From: Taro <taro@example.jp>\r\n"
              "To: Hanako <hanako@example.jp>\r\n"
              "Subject: Hi\r\n"
              "Date: Mon, 04 Jan 2027 09:30:00 +0900\r\n"
              "Message-ID: <1799022600.42.1.00ff@example.jp>\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\n"
              "Content-Transfer-Encoding: 7bit\r\n"
              "\r\n"
              "Hello\r\n"
              "..\r\n"
              "\r\n.\r\n");
    EXPECT_EQ(ComposePlainLayout(m.bodyText), "MIME-Version: 1.0\r\n" + ComposeTextPart(m.bodyText));
}

TEST(Layout, MultipartMessageByteForByte) {
    ScopedTimeZone zone("Europe/Berlin");
    const std::string multipartHead =
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"_MULTIPART_MIXED_\"\r\n"
        "Content-Transfer-Encoding: 7bit\r\n"
        "\r\n--_MULTIPART_MIXED_\r\n";
    const std::string body = Sjis("山田様\r\n.本文\r\n");
    const std::string textPart = kTextPartHead + kEscJ + "\x3b\x33\x45\x44\x4d\x4d" + kEscA + "\r\n.." +
                                 kEscJ + "\x4b\x5c\x4a\x38" + kEscA + "\r\n";
    const std::string senderName = Sjis("山田 太郎");
    const std::string title = Sjis("会議") + " today";
    const std::string attachName = Sjis("報告書_2027.pdf");
    MailContent m;
    m.senderName = senderName;
    m.senderAddress = "taro@example.jp";
    m.recipientName = "Hanako";
    m.recipientAddress = "hanako@example.jp";
    m.title = title;
    m.bodyText = body;
    m.withAttachment = true;
    m.attachName = attachName;
    m.attachBytes = "abc";
    m.stamp = 1815465600;
    m.messageId = "<a.b@example.jp>";
    EXPECT_EQ(ComposeMessage(m),
              "From: =?ISO-2022-JP?B?GyRCOzNFRBsoQiAbJEJCQE86GyhC?= <taro@example.jp>\r\n"
              "To: Hanako <hanako@example.jp>\r\n"
              "Subject: =?ISO-2022-JP?B?GyRCMnE1RBsoQg==?= today\r\n"
              "Date: Tue, 13 Jul 2027 10:00:00 +0200\r\n"
              "Message-ID: <a.b@example.jp>\r\n" +
                  multipartHead + textPart +
                  "\r\n\r\n--_MULTIPART_MIXED_\r\n"
                  "Content-Type: application/octet-stream;\r\n"
                  " name*=UTF-8''%E5%A0%B1%E5%91%8A%E6%9B%B8_2027.pdf\r\n"
                  "Content-Disposition: attachment;\r\n"
                  " filename*=UTF-8''%E5%A0%B1%E5%91%8A%E6%9B%B8_2027.pdf\r\n"
                  "Content-Transfer-Encoding: base64\r\n\r\n"
                  "YWJj\r\n"
                  "\r\n--_MULTIPART_MIXED_--\r\n"
                  "\r\n.\r\n");

    // An attachment that is empty by the time it is read leaves the part empty.
    EXPECT_EQ(ComposeMultipartLayout("Hello\r\n", "a.bin", ""),
              multipartHead + kTextPartHead +
                  "Hello\r\n\r\n\r\n--_MULTIPART_MIXED_\r\n\r\n--_MULTIPART_MIXED_--\r\n");
}

TEST(Layout, EverythingWrittenIsSevenBit) {
    std::string attach(5000, '\0');
    for (size_t i = 0; i < attach.size(); ++i) attach[i] = static_cast<char>(i * 7);
    const std::string body = Sjis("本文　テスト\r\n") + "\x01\x7f\xb1\xfe\xf0\x40\x82)\x82\r\n";
    const std::string senderName = Sjis("送信者");
    const std::string recipientName = Sjis("受信者") + "\xb1\xb2";
    const std::string title = Sjis("件名") + "\x82";
    const std::string attachName = Sjis("添付.bin");
    MailContent m;
    m.senderName = senderName;
    m.senderAddress = "s@example.jp";
    m.recipientName = recipientName;
    m.recipientAddress = "r@example.jp";
    m.title = title;
    m.bodyText = body;
    m.withAttachment = true;
    m.attachName = attachName;
    m.attachBytes = attach;
    m.stamp = 1799022600;
    const std::string messageId = NewMessageId(m.stamp, m.senderAddress);
    m.messageId = messageId;
    const std::string wire = ComposeMessage(m);
    for (unsigned char c : wire) {
        ASSERT_LT(c, 0x80);
        ASSERT_NE(c, 0);
    }
    // Every CR on the wire is followed by LF and every LF preceded by CR,
    // except the body's own line ends, which are CR LF here too.
    for (size_t i = 0; i < wire.size(); ++i) {
        if (wire[i] == '\n') {
            ASSERT_EQ(wire[i - 1], '\r') << i;
        }
        if (wire[i] == '\r') {
            ASSERT_EQ(wire[i + 1], '\n') << i;
        }
    }
}
