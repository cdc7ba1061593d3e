// Message composition: the exact bytes after DATA, checked against hand-built
// fixtures; Japanese text is also decoded back through iconv as a cross-check.
#include "wingtap/engine/message_compose.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include "common/local_time.h"
#include "common/sjis.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"

using namespace wingtap;

namespace {

using testsupport::Sjis;
using testsupport::Utf8;

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Independent decoder (the test's own), strict about the alphabet and padding.
std::string Base64Decode(const std::string& in) {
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
        out += Iconv(Base64Decode(line.substr(dataStart, end - dataStart)), "ISO-2022-JP", "UTF-8");
        pos = end + 2;
    }
    return out + line.substr(pos);
}

const std::string kEscJ = "\x1b$B";
const std::string kEscA = "\x1b(B";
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

TEST(NextRunLength, Table) {
    struct Case {
        std::string text;
        int expected;
    } cases[] = {
        {"", 0},
        {std::string("\0abc", 4), 0},
        {"abc", 3},
        {"ab\x82\xa0", 2},
        {"\x82\xa0\x82\xa0"
         "a",
         -4},
        {"\x82\xa0 \x82\xa0", -2},
        {"\x81\x40\x82\xa0", -4},  // full-width blank belongs to the run
        {"\xb1"
         "a"
         "b",
         -2},          // half-width katakana takes the next byte along
        {"\x82", -1},  // lone lead byte at the end
        {"\x82\xa0\x82", -3},
        {"\x82\r\n", -1},  // the line end is never swallowed
        {std::string("\x82\xa0\x82\0z", 5), -3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextRunLength(c.text), c.expected) << testing::PrintToString(c.text);
    }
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

TEST(EncodeHeaderText, RunsAndEncodedWords) {
    const std::string kaigi = "=?ISO-2022-JP?B?GyRCMnE1RBsoQg==?=";   // 会議
    const std::string yamada = "=?ISO-2022-JP?B?GyRCOzNFRBsoQg==?=";  // 山田
    const std::string taro = "=?ISO-2022-JP?B?GyRCQkBPOhsoQg==?=";    // 太郎
    struct Case {
        std::string line;
        std::string expected;
    } cases[] = {
        {"Subject: Hello world\r\n", "Subject: Hello world\r\n"},
        {"Subject: " + Sjis("会議") + " today\r\n", "Subject: " + kaigi + " today\r\n"},
        {"From: " + Sjis("山田 太郎") + " <taro@example.jp>\r\n",
         "From: " + yamada + " " + taro + " <taro@example.jp>\r\n"},
        {"From: " + Sjis("山田　太郎") + " <taro@example.jp>\r\n",
         "From: =?ISO-2022-JP?B?GyRCOzNFRCEhQkBPOhsoQg==?= <taro@example.jp>\r\n"},
        // Half-width katakana opens a pair: the "a" after it joins the word.
        {"Subject: \xb1"
         "a b\r\n",
         "Subject: =?ISO-2022-JP?B?LmE=?= b\r\n"},
        // Lone lead byte at the end: an empty encoded word.
        {"abc\x82",
         "abc=?ISO-2022-JP?B?"
         "?="},
        // ... and before the line end, which stays CR LF.
        {"Subject: x\x82\r\n",
         "Subject: x=?ISO-2022-JP?B?"
         "?=\r\n"},
        {std::string("To: a\0b", 7), "To: a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeHeaderText(c.line), c.expected) << testing::PrintToString(c.line);
    }
}

TEST(EncodeHeaderText, LongLinesAreBuiltWholeAndDecodeBack) {
    // A 255-byte title alternating one Japanese and one ASCII character needs
    // more than 1024 bytes encoded; nothing is cut.
    std::string utf8Title;
    for (int i = 0; i < 85; ++i) utf8Title += "あa";
    const std::string title = Sjis(utf8Title);
    ASSERT_EQ(title.size(), 255u);
    const std::string line = SubjectHeaderLine(title);
    EXPECT_GT(line.size(), 1024u);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    EXPECT_EQ(DecodeHeader(line), "Subject: " + utf8Title + "\r\n");

    // One long run (127 Japanese characters) is one encoded word.
    std::string utf8Name;
    for (int i = 0; i < 127; ++i) utf8Name += "漢";
    const std::string to = ToHeaderLine(Sjis(utf8Name), "x@example.jp");
    size_t words = 0;
    for (size_t p = to.find("=?ISO"); p != std::string::npos; p = to.find("=?ISO", p + 1)) ++words;
    EXPECT_EQ(words, 1u);
    EXPECT_EQ(DecodeHeader(to), "To: " + utf8Name + " <x@example.jp>\r\n");
}

TEST(HeaderLines, FormatsOfTheThreeLines) {
    EXPECT_EQ(FromHeaderLine("Taro", "taro@example.jp"), "From: Taro <taro@example.jp>\r\n");
    EXPECT_EQ(ToHeaderLine("", "hanako@example.jp"), "To:  <hanako@example.jp>\r\n");
    EXPECT_EQ(SubjectHeaderLine(""), "Subject: \r\n");
    const std::string from = FromHeaderLine(Sjis("山田 太郎"), "taro@example.jp");
    EXPECT_EQ(DecodeHeader(from), "From: 山田 太郎 <taro@example.jp>\r\n");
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

TEST(Attachment, HeaderLinesAndLineLengths) {
    const std::string head =
        "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
        "Content-Disposition: attachment;\r\n filename=\"a.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n";
    EXPECT_EQ(ComposeAttachmentPart("a.bin", ""), "");
    EXPECT_EQ(ComposeAttachmentPart("a.bin", "abc"), head + "YWJj\r\n");

    const std::string b72(72, 'M');
    const std::string line72 = Repeat("TU1N", 24);
    EXPECT_EQ(ComposeAttachmentPart("a.bin", b72), head + line72 + "\r\n");
    EXPECT_EQ(ComposeAttachmentPart("a.bin", b72 + "M"), head + line72 + "\r\nTQ==\r\n");
    EXPECT_EQ(ComposeAttachmentPart("a.bin", b72 + b72 + "MM"),
              head + line72 + "\r\n" + line72 + "\r\nTU0=\r\n");

    const std::string jp = ComposeAttachmentPart(Sjis("資料.pdf"), "x");
    EXPECT_EQ(jp,
              "Content-Type: application/octet-stream; name=\"=?ISO-2022-JP?B?GyRCO3FOQRsoQg==?=.pdf\"\r\n"
              "Content-Disposition: attachment;\r\n filename=\"=?ISO-2022-JP?B?GyRCO3FOQRsoQg==?=.pdf\"\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\neA==\r\n");
}

TEST(Attachment, BytesDecodeBackExactly) {
    std::mt19937 rng(4);
    for (size_t size : {1u, 2u, 3u, 71u, 72u, 73u, 144u, 10007u}) {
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
            decoded += Base64Decode(part.substr(pos, eol - pos));
            pos = eol + 2;
        }
        EXPECT_EQ(decoded, bytes) << size;
        ASSERT_EQ(lengths.size(), (size + 71) / 72);
        for (size_t i = 0; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 96u);
        EXPECT_EQ(lengths.back(), ((size - 1) % 72 + 1 + 2) / 3 * 4);
    }
}

TEST(Layout, PlainMessageByteForByte) {
    MailContent m;
    m.senderName = "Taro";
    m.senderAddress = "taro@example.jp";
    m.recipientName = "Hanako";
    m.recipientAddress = "hanako@example.jp";
    m.title = "Hi";
    m.bodyText = "Hello\r\n.\r\n";
    EXPECT_EQ(ComposeMessage(m),
              "From: Taro <taro@example.jp>\r\n"
              "To: Hanako <hanako@example.jp>\r\n"
              "Subject: Hi\r\n"
              "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\n"
              "Content-Transfer-Encoding: 7bit\r\n"
              "\r\n"
              "Hello\r\n"
              "..\r\n"
              "\r\n.\r\n");
    EXPECT_EQ(ComposePlainLayout(m.bodyText), ComposeTextPart(m.bodyText));
}

TEST(Layout, MultipartMessageByteForByte) {
    const std::string multipartHead =
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"_MULTIPART_MIXED_\"\r\n"
        "Content-Transfer-Encoding: 7bit\r\n"
        "\r\n--_MULTIPART_MIXED_\r\n";
    const std::string textPart = kTextPartHead + "Hello\r\n";
    const std::string senderName = Sjis("山田 太郎");
    const std::string title = Sjis("会議") + " today";
    MailContent m;
    m.senderName = senderName;
    m.senderAddress = "taro@example.jp";
    m.recipientName = "Hanako";
    m.recipientAddress = "hanako@example.jp";
    m.title = title;
    m.bodyText = "Hello\r\n";
    m.withAttachment = true;
    m.attachName = "a.bin";
    m.attachBytes = "abc";
    EXPECT_EQ(
        ComposeMessage(m),
        "From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= =?ISO-2022-JP?B?GyRCQkBPOhsoQg==?= <taro@example.jp>\r\n"
        "To: Hanako <hanako@example.jp>\r\n"
        "Subject: =?ISO-2022-JP?B?GyRCMnE1RBsoQg==?= today\r\n" +
            multipartHead + textPart +
            "\r\n\r\n--_MULTIPART_MIXED_\r\n"
            "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
            "Content-Disposition: attachment;\r\n filename=\"a.bin\"\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n"
            "YWJj\r\n"
            "\r\n--_MULTIPART_MIXED_--\r\n"
            "\r\n.\r\n");

    // An attachment that is empty by the time it is read leaves the part empty.
    EXPECT_EQ(ComposeMultipartLayout("Hello\r\n", "a.bin", ""),
              multipartHead + textPart + "\r\n\r\n--_MULTIPART_MIXED_\r\n\r\n--_MULTIPART_MIXED_--\r\n");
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
