// Wingtap's command line: switches, the send-info path (relative to the
// program folder or absolute, blanks inside, trimming) and when a send is armed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "wingtap/engine/command_line.h"
#include "wingtap/store/wingtap_doc.h"

using wingtap::CommandLineRequest;
using wingtap::ParseCommandLine;
using wingtap::StartMode;

namespace {

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("WtpSendInf.txt", "Name=x\r\n");
        std::filesystem::create_directory(dir / "sub");
        std::filesystem::create_directory(dir / "my dir");
        dir.Write("my dir/x.txt", "Name=x\r\n");
    }
    // "{F}" in a case stands for the program folder, "{A}" for an absolute folder.
    std::string Expand(std::string s) const {
        for (auto [key, value] :
             {std::pair<std::string, std::string>{"{F}", folder()}, {"{A}", dir.path()}}) {
            for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
        }
        return s;
    }
    std::string folder() const { return dir / "prog/"; }

    TempDir dir;
};

TEST_F(CommandLineTest, SwitchesAndSendInfoPath) {
    std::filesystem::create_directory(folder());
    std::filesystem::copy_file(dir / "WtpSendInf.txt", folder() + "WtpSendInf.txt");
    std::filesystem::create_directory(folder() + "sub");
    struct Case {
        const char* text;
        StartMode mode;
        bool quit;
        const char* path;  // expected sendInfoPath
        bool armed;
    } cases[] = {
        {"", StartMode::None, false, "", false},
        {"/sendinf=WtpSendInf.txt /sendon /quit", StartMode::None, true, "{F}WtpSendInf.txt", true},
        {"/sendon /quit /sendinf=WtpSendInf.txt", StartMode::None, true, "{F}WtpSendInf.txt", true},
        // Without "/sendon" the form is filled, nothing is armed.
        {"/sendinf=WtpSendInf.txt /quit", StartMode::None, true, "{F}WtpSendInf.txt", false},
        // Blanks around the path are trimmed; the path ends at the blank before "/".
        {"/sendinf=  WtpSendInf.txt \t /sendon", StartMode::None, false, "{F}WtpSendInf.txt", true},
        // Absolute paths are taken as they are, blanks inside included.
        {"/sendinf={A}my dir/x.txt /sendon /quit", StartMode::None, true, "{A}my dir/x.txt", true},
        {"/sendinf= {A}my dir/x.txt ", StartMode::None, false, "{A}my dir/x.txt", false},
        // A folder, a missing file: nothing armed.
        {"/sendinf=sub /sendon", StartMode::None, false, "{F}sub", false},
        {"/sendinf=missing.txt /sendon", StartMode::None, false, "{F}missing.txt", false},
        {"/sendon", StartMode::None, false, "", false},
        // No path at all: the folder alone, which is no file.
        {"/sendinf=", StartMode::None, false, "{F}", false},
        {"/sendinf=  \t", StartMode::None, false, "{F}", false},
        // A path that begins with "/" straight after "=" is absolute.
        {"/sendinf=/sendon /quit", StartMode::None, true, "/sendon", false},
        {"/sendinf= /sendon /quit", StartMode::None, true, "/sendon", false},
        // Folder names inside the path are no switches.
        {"/sendinf={A}quit/sender/x.txt", StartMode::None, false, "{A}quit/sender/x.txt", false},
        // Start switches: the one lowest in the list wins, whatever the order.
        {"/option /quit", StartMode::Options, true, "", false},
        {"/sender /option", StartMode::SenderSettings, false, "", false},
        {"/option /sender", StartMode::SenderSettings, false, "", false},
        {"/gaddrselect /maddropen", StartMode::ChooseFromGroupBook, false, "", false},
        {"/maddrselect", StartMode::ChooseFromMainBook, false, "", false},
        {"/gaddropen /quit", StartMode::EditGroupBook, true, "", false},
        {"/maddropen /quit", StartMode::EditMainBook, true, "", false},
        // Switches are case-sensitive substrings.
        {"/QUIT /Option", StartMode::None, false, "", false},
        {"x/quitx", StartMode::None, true, "", false},
    };
    for (const Case& c : cases) {
        CommandLineRequest r = ParseCommandLine(Expand(c.text), folder());
        EXPECT_EQ(c.mode, r.startMode) << c.text;
        EXPECT_EQ(c.quit, r.quitAfter) << c.text;
        EXPECT_EQ(Expand(c.path), r.sendInfoPath) << c.text;
        EXPECT_EQ(c.armed, r.sendOn) << c.text;
        EXPECT_FALSE(r.sendInfoTooLong) << c.text;
    }
}

TEST_F(CommandLineTest, PathLongerThanTheFieldIsRefused) {
    // 255 bytes fit the document's field, 256 do not.
    const std::string fits = "/" + std::string(254, 'p');
    CommandLineRequest r = ParseCommandLine("/sendinf=" + fits + " /sendon", folder());
    EXPECT_EQ(fits, r.sendInfoPath);
    EXPECT_FALSE(r.sendInfoTooLong);

    const std::string relative(256 - folder().size(), 'p');  // folder in front makes 256
    r = ParseCommandLine("/sendinf=" + relative + " /sendon /quit", folder());
    EXPECT_TRUE(r.sendInfoTooLong);
    EXPECT_EQ("", r.sendInfoPath);
    EXPECT_FALSE(r.sendOn);
    EXPECT_TRUE(r.quitAfter);
}

TEST_F(CommandLineTest, ArgumentsJoinWithOneBlankSoAPathWithBlanksSurvives) {
    const std::string abs = dir / "my dir/x.txt";
    const std::string first = "/sendinf=" + dir.path() + "my";
    const char* argv[] = {"Wingtap", first.c_str(), "dir/x.txt", "/sendon"};
    const std::string text = wingtap::JoinArguments(4, argv);
    EXPECT_EQ("/sendinf=" + abs + " /sendon", text);
    CommandLineRequest r = ParseCommandLine(text, folder());
    EXPECT_EQ(abs, r.sendInfoPath);
    EXPECT_TRUE(r.sendOn);
    EXPECT_EQ("", wingtap::JoinArguments(1, argv));
}

TEST_F(CommandLineTest, TheDocumentKeepsTheRequestAsRead) {
    wingtap::CWingtapDoc doc(dir / "Wingtap", "/sendinf=WtpSendInf.txt /sendon /sender /quit");
    CommandLineRequest r = wingtap::ApplyCommandLine(doc);
    EXPECT_EQ(wingtap::StartMode::SenderSettings, doc.commandLine.startMode);
    EXPECT_TRUE(doc.commandLine.quitAfter);
    EXPECT_TRUE(doc.commandLine.sendOnGiven);
    EXPECT_TRUE(doc.commandLine.sendOn);
    EXPECT_EQ(dir / "WtpSendInf.txt", doc.commandLine.sendInfoPath);
    EXPECT_EQ(r.sendInfoPath, doc.commandLine.sendInfoPath);

    doc.commandLineText = "/sendinf=missing.txt /sendon";
    wingtap::ApplyCommandLine(doc);
    EXPECT_EQ(wingtap::StartMode::None, doc.commandLine.startMode);
    EXPECT_FALSE(doc.commandLine.quitAfter);
    EXPECT_TRUE(doc.commandLine.sendOnGiven);
    EXPECT_FALSE(doc.commandLine.sendOn);
    EXPECT_EQ(dir / "missing.txt", doc.commandLine.sendInfoPath);
}

// Words that are not Wingtap's switches, nor Qt's options, are reported as
// written; nothing inside the send-info path counts, nor a Qt option's value.
TEST(UnknownSwitches, AreReportedAsWrittenAndNothingElse) {
    using List = std::vector<std::string>;
    const struct {
        const char* text;
        List unknown;
    } cases[] = {
        {"", {}},
        {"/sendinf=WtpSendInf_001m.txt /sendon /quit", {}},
        {"/sendon/quit /option /sender /maddropen /gaddropen /maddrselect /gaddrselect", {}},
        {"/bogus", {"/bogus"}},
        {"--bogus", {"--bogus"}},
        {"-x /quit", {"-x"}},
        {"/quitx /sendon", {"/quitx"}},
        {"/", {"/"}},
        {"/sendon --transport", {"--transport"}},
        {"--help --version", {}},
        // Qt's own options, with their values apart or attached.
        {"-platform offscreen -style=fusion --reverse /quit", {}},
        {"-platformpluginpath /usr/lib/qt /quit", {}},
        {"-reverse=1", {"-reverse=1"}},
        // The send-info path runs to the next blank followed by "/".
        {"/sendinf=/tmp/my -x dir/a.txt /quit", {}},
        {"/sendinf= /tmp/x.txt /sendon /nosuch", {"/nosuch"}},
        {"/sendinf=a.txt /sendon -x /nope", {"-x", "/nope"}},
        // Words that are neither are left alone, as before.
        {"hello /quit", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.unknown, wingtap::UnknownSwitches(c.text)) << c.text;
}

TEST(UnknownSwitches, MessageNamesTheSwitch) {
    const std::string m = wingtap::UnknownSwitchMessage("/bogus");
    EXPECT_NE(std::string::npos, m.find("\"/bogus\"")) << m;
    EXPECT_NE(std::string::npos, m.find("不明なスイッチ")) << m;
}

TEST(CommandLineHelp, NamesEverySwitchAndThePathRule) {
    const std::string help = wingtap::CommandLineHelpText();
    for (const char* s : {"--help", "--version", "/maddropen", "/gaddropen", "/maddrselect", "/gaddrselect",
                          "/option", "/sender", "/quit", "/sendinf=", "/sendon", "空白に続く /"}) {
        EXPECT_NE(std::string::npos, help.find(s)) << s;
    }
}

}  // namespace
