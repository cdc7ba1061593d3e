// The send-info file: key lookup, trimming, missing keys, the size limit and
// the refusal of values that would hold a line break.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "wingtap/engine/send_info.h"

using testsupport::Sjis;
using wingtap::ParseSendInfo;
using wingtap::ReadSendInfoFile;
using wingtap::SendForm;
using wingtap::SendInfoResult;

namespace {

// Expected values in a fixed order, so a case can list them as a brace list. Members left out are
// empty strings, which makes {} stand for a form with every field blank.
struct Fields {
    std::string name, address, title, text, bin;
};

// Compares all five fields, so a value that lands in the wrong field fails as well as a missing
// one. The label names the case in the failure message.
void ExpectForm(const Fields& f, const SendForm& form, const std::string& label) {
    EXPECT_EQ(f.name, form.recipientName) << label;
    EXPECT_EQ(f.address, form.recipientAddress) << label;
    EXPECT_EQ(f.title, form.title) << label;
    EXPECT_EQ(f.text, form.textFile) << label;
    EXPECT_EQ(f.bin, form.attachFile) << label;
}

TEST(SendInfo, KeysValuesAndTheirOddCorners) {
    const std::string taro = Sjis("宛先 太郎");
    const std::string title = Sjis("朝の会議　");  // a full-width blank is no white space
    // In the zero-byte case the length 26 is 11 bytes for the Name line, 1 for the zero and 14 for
    // the Title line. Without it the string would end at the zero and the case would test nothing.
    // In the Hanako case the search meets Name= inside the title first, so the real Name line is
    // not used, while the title keeps its full text.
    struct Case {
        const char* label;
        std::string bytes;
        Fields expected;
    } cases[] = {
        {"all five, any order",
         "Title=" + title + "\r\nBinFile=/tmp/a.bin\r\nName=" + taro +
             "\r\nTextFile=/tmp/wtp_007.txt\r\nAddress=taro@example.jp\r\n",
         {taro, "taro@example.jp", title, "/tmp/wtp_007.txt", "/tmp/a.bin"}},
        {"white space after the key and at the end",
         "Name= \t Taro \t\v\f\r\nAddress=  @Group.wtp  \r\n",
         {"Taro", "@Group.wtp", "", "", ""}},
        {"no BinFile: no attachment",
         "Name=A\r\nAddress=a@x\r\nTitle=T\r\nTextFile=/t.txt\r\n",
         {"A", "a@x", "T", "/t.txt", ""}},
        {"empty and blank values", "Name=\r\nTitle=   \r\nBinFile=\r\n", {"", "", "", "", ""}},
        {"last line without CR LF", "Address=a@x\r\nName=Last", {"Last", "a@x", "", "", ""}},
        {"first occurrence anywhere wins, even inside a title",
         "Title=Re: Name=Hanako\r\nName=Taro\r\n",
         {"Hanako", "", "Re: Name=Hanako", "", ""}},
        {"key inside a longer word", "MyName=Jiro\r\n", {"Jiro", "", "", "", ""}},
        {"keys are case-sensitive", "name=Taro\r\nADDRESS=a@x\r\n", {"", "", "", "", ""}},
        {"the text ends at a zero byte",
         std::string("Name=Taro\r\n\0Title=Hidden\r\n", 26),
         {"Taro", "", "", "", ""}},
        {"a lone LF value that is the last one", "Name=Taro\n", {"Taro", "", "", "", ""}},
        {"no keys at all", "hello\r\n", {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SendForm form;
        // A leftover title shows that parsing clears fields whose key is missing: the cases that
        // expect an empty title would otherwise still hold this text.
        form.title = "stale";
        auto r = ParseSendInfo(c.bytes, form);
        EXPECT_EQ(SendInfoResult::Read, r.result) << c.label;
        ExpectForm(c.expected, form, c.label);
    }
}

TEST(SendInfo, ValueThatWouldHoldALineBreakIsRefused) {
    // A value runs up to CR LF, not to a bare LF. In the first case Name= therefore takes in the
    // Address and Title lines and is the key reported, although Address= would hold a break too.
    struct Case {
        const char* label;
        std::string bytes;
        const char* badKey;
    } cases[] = {
        // LF line ends: every value but the last runs over the lines after it.
        {"LF line ends", "Name=Taro\nAddress=a@x\nTitle=T\n", "Name="},
        {"LF inside one value", "Name=Taro\r\nTitle=T\nBcc: x@evil\r\n", "Title="},
        {"LF in the attachment path", "BinFile=/tmp/a\n/b\r\nName=x\r\n", "BinFile="},
    };
    for (const Case& c : cases) {
        SendForm form;
        auto r = ParseSendInfo(c.bytes, form);
        EXPECT_EQ(SendInfoResult::LineBreakInValue, r.result) << c.label;
        EXPECT_EQ(c.badKey, r.badKey) << c.label;
        // A refusal leaves nothing half filled: in the second case Name=Taro is valid, yet the
        // form must come back blank.
        ExpectForm({}, form, c.label);
        EXPECT_NE(std::string::npos, wingtap::SendInfoRefusalText(r, "/p/WtpSendInf.txt").find(c.badKey))
            << c.label;
    }
}

TEST(SendInfo, FileSizeLimitAndMissingFiles) {
    TempDir dir;
    const std::string head = "Name=Taro\r\n";
    // The filler follows the CR LF of an 11-byte head, so it adds size without changing the name.
    // 1012 filler bytes give the largest size accepted here, and one more gives a file that is
    // ignored.
    dir.Write("1023.txt", head + std::string(1023 - head.size(), 'x'));
    dir.Write("1024.txt", head + std::string(1024 - head.size(), 'x'));
    dir.Write("empty.txt", "");
    std::filesystem::create_directory(dir / "folder.txt");
    SendForm form;

    auto r = ReadSendInfoFile(dir / "1023.txt", form);
    EXPECT_EQ(SendInfoResult::Read, r.result);
    EXPECT_EQ("Taro", form.recipientName);

    for (const char* name : {"1024.txt", "empty.txt", "folder.txt", "missing.txt"}) {
        // Set again on each pass, because the call before has already blanked the field.
        form.recipientName = "stale";
        r = ReadSendInfoFile(dir / name, form);
        EXPECT_EQ(SendInfoResult::Ignored, r.result) << name;
        ExpectForm({}, form, name);
        // An ignored file is no refusal, so there is no text to show for it.
        EXPECT_EQ("", wingtap::SendInfoRefusalText(r, dir / name)) << name;
    }
}

}  // namespace
