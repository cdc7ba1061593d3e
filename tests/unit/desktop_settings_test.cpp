// The desktop settings file: what a missing, a good and a damaged file give,
// what is written, and the start of the program (a first start writes the
// file, a damaged file is reported once and left alone).
#include "chimko/store/desktop_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/fake_prompt.h"
#include "support/temp_dir.h"

namespace {

using chimko::DesktopSettingsState;

struct ParseCase {
    const char* name;
    // A string and not a pointer, because the AsWritten row holds the result of a call: a pointer
    // into that temporary would dangle once the table is built.
    std::string text;
    DesktopSettingsState state;
    bool notifications;     // the setting used (the default for a damaged file)
    // Empty in the rows that load, where the test does not look at it.
    const char* faultPart;  // a piece of the warning of a damaged file
};

class DesktopSettingsParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(DesktopSettingsParseTest, ReadsTheText) {
    const ParseCase& c = GetParam();
    // The text comes from the row; the path serves here as the name that the warning has to quote.
    const chimko::DesktopSettingsLoad load =
        chimko::ParseDesktopSettings(c.text, "/data/Chimko-desktop.conf");
    EXPECT_EQ(load.state, c.state);
    EXPECT_EQ(load.settings.notifications, c.notifications);
    // The status fails for a damaged file and for no other state, so a caller can tell from it
    // whether there is something to report.
    EXPECT_EQ(load.status.ok(), c.state != DesktopSettingsState::Damaged);
    if (c.state == DesktopSettingsState::Damaged) {
        EXPECT_EQ(load.status.severity(), common::Severity::Warning);
        EXPECT_NE(load.status.message().find("/data/Chimko-desktop.conf"), std::string::npos);
        EXPECT_NE(load.status.message().find(c.faultPart), std::string::npos) << load.status.message();
    }
}

const ParseCase kParseCases[] = {
    {"On", "notifications=on\n", DesktopSettingsState::Loaded, true, ""},
    {"Off", "notifications=off\n", DesktopSettingsState::Loaded, false, ""},
    {"AsWritten", chimko::DesktopSettingsText({true}), DesktopSettingsState::Loaded, true, ""},
    {"Empty", "", DesktopSettingsState::Loaded, false, ""},
    {"CommentsBlanksCrLfNoLastNewline", "# c\r\n\r\n  notifications = on \t\r\n#notifications=off",
     DesktopSettingsState::Loaded, true, ""},
    {"ByteOrderMark", "\xEF\xBB\xBFnotifications=on\n", DesktopSettingsState::Loaded, true, ""},
    {"UnknownKey", "notifications=on\nsound=loud\n", DesktopSettingsState::Damaged, false, "2 行目"},
    {"KeyInOtherCase", "Notifications=on\n", DesktopSettingsState::Damaged, false, "Notifications"},
    {"BadValue", "notifications=yes\n", DesktopSettingsState::Damaged, false, "「yes」"},
    {"EmptyValue", "notifications=\n", DesktopSettingsState::Damaged, false, "1 行目"},
    {"NoEquals", "notifications on\n", DesktopSettingsState::Damaged, false, "「項目=値」"},
    {"Twice", "notifications=on\nnotifications=on\n", DesktopSettingsState::Damaged, false, "1 行目にも"},
    {"NotUtf8", "# \x93\xFA\x96\x7B\nnotifications=on\n", DesktopSettingsState::Damaged, false, "UTF-8"},
    {"ControlCharactersLeftOutOfTheMessage", "no\x1B[2Jtice\n", DesktopSettingsState::Damaged, false,
     "「no[2Jtice」"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DesktopSettingsParseTest, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopSettingsFile, IsNamedAfterTheBaseNameInTheDataFolder) {
    // The folder comes with its slash at the end; "-desktop.conf" is added to the base name.
    EXPECT_EQ(chimko::DesktopSettingsPath("/home/u/.local/share/chimko/", "Chimko"),
              "/home/u/.local/share/chimko/Chimko-desktop.conf");
}

TEST(DesktopSettingsFile, MissingGivesTheDefaultsWithoutAWarning) {
    TempDir dir;
    const chimko::DesktopSettingsLoad load = chimko::LoadDesktopSettings(dir / "Chimko-desktop.conf");
    // Missing is a state apart from Loaded, which an empty file gives with the same default
    // values: this is how a first start can be told from a file that merely sets nothing.
    EXPECT_EQ(load.state, DesktopSettingsState::Missing);
    EXPECT_FALSE(load.settings.notifications);
    EXPECT_TRUE(load.status.ok());
}

TEST(DesktopSettingsFile, SavedSettingsReadBack) {
    TempDir dir;
    const std::string path = dir / "Chimko-desktop.conf";
    // The second save goes over the file of the first, so this also shows that a save replaces the
    // old text. The order matters for the check after the loop, which expects the "off" of the
    // last pass.
    for (bool on : {true, false}) {
        ASSERT_TRUE(chimko::SaveDesktopSettings(path, {on}).ok());
        const chimko::DesktopSettingsLoad load = chimko::LoadDesktopSettings(path);
        EXPECT_EQ(load.state, DesktopSettingsState::Loaded);
        EXPECT_EQ(load.settings.notifications, on);
    }
    EXPECT_EQ(dir.Read("Chimko-desktop.conf"),
              "# Chimko のデスクトップ連携の設定 (UTF-8、「項目=値」)\n"
              "# notifications: アラームとキッチンタイマーをデスクトップにも通知する (on / off)\n"
              "notifications=off\n");
}

TEST(DesktopSettingsFile, UnreadableOrTooLargeIsDamaged) {
    TempDir dir;
    ::mkdir((dir / "folder.conf").c_str(), 0700);
    const chimko::DesktopSettingsLoad folder = chimko::LoadDesktopSettings(dir / "folder.conf");
    EXPECT_EQ(folder.state, DesktopSettingsState::Damaged);
    EXPECT_NE(folder.status.message().find("フォルダー"), std::string::npos);

    ::mkfifo((dir / "pipe.conf").c_str(), 0600);  // read without blocking: refused at once
    // Nobody opens the pipe for writing, so a blocking open for reading would hang the test
    // instead of failing it.
    EXPECT_EQ(chimko::LoadDesktopSettings(dir / "pipe.conf").state, DesktopSettingsState::Damaged);

    // The limit itself is still allowed: the maximum plus one byte is damaged, the maximum loads.
    // A run of '#' is one long comment line, so the size is the one thing that can be wrong with
    // it.
    dir.Write("big.conf", std::string(chimko::kDesktopSettingsMaxBytes + 1, '#'));
    const chimko::DesktopSettingsLoad big = chimko::LoadDesktopSettings(dir / "big.conf");
    EXPECT_EQ(big.state, DesktopSettingsState::Damaged);
    EXPECT_NE(big.status.message().find("大きすぎます"), std::string::npos);
    dir.Write("limit.conf", std::string(chimko::kDesktopSettingsMaxBytes, '#'));
    EXPECT_EQ(chimko::LoadDesktopSettings(dir / "limit.conf").state, DesktopSettingsState::Loaded);

    // A link is not followed: nothing of what it points to is quoted, and a
    // dangling one is not taken for a missing file (that would be written).
    dir.Write("other-file", "password=hunter2 of another program\n");
    // Asserted, because without the links the loads below would look at names that do not exist
    // and test the missing file instead.
    ASSERT_EQ(::symlink((dir / "other-file").c_str(), (dir / "link.conf").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "gone/x").c_str(), (dir / "dangling.conf").c_str()), 0);
    for (const char* name : {"link.conf", "dangling.conf"}) {
        const chimko::DesktopSettingsLoad link = chimko::LoadDesktopSettings(dir / name);
        EXPECT_EQ(link.state, DesktopSettingsState::Damaged) << name;
        EXPECT_NE(link.status.message().find("シンボリックリンク"), std::string::npos)
            << link.status.message();
        // The target's text holds a word that can be searched for; if the link were followed, the
        // warning about the faulty line could quote it.
        EXPECT_EQ(link.status.message().find("hunter2"), std::string::npos) << link.status.message();
    }
}

TEST(DesktopSettingsFile, AFailedWriteNamesTheFile) {
    TempDir dir;
    // A folder that does not exist makes the write fail for every user; taking away write
    // permission would not stop root.
    const std::string path = dir / "missing-folder/Chimko-desktop.conf";
    const common::Status saved = chimko::SaveDesktopSettings(path, {true});
    EXPECT_FALSE(saved.ok());
    EXPECT_NE(saved.message().find(path), std::string::npos) << saved.message();
}

TEST(DesktopSettingsAtStart, AFirstStartWritesTheDefaults) {
    TempDir dir;
    FakePrompt prompt;
    // A failed write comes back through this status, apart from the prompt: the two ways of
    // reporting are checked separately in the tests below.
    common::Status notWritten;
    const chimko::DesktopSettings got =
        chimko::LoadDesktopSettingsAtStart(dir / "Chimko-desktop.conf", prompt, &notWritten);
    EXPECT_FALSE(got.notifications);
    EXPECT_TRUE(notWritten.ok());
    EXPECT_TRUE(prompt.shown.empty());
    // Compared with the text function and not a literal, so the file of a first start is the same
    // as one saved with the default settings.
    EXPECT_EQ(dir.Read("Chimko-desktop.conf"), chimko::DesktopSettingsText({false}));
}

TEST(DesktopSettingsAtStart, AGoodFileIsTakenAsItIs) {
    TempDir dir;
    dir.Write("Chimko-desktop.conf", "notifications=on\n");
    FakePrompt prompt;
    common::Status notWritten;
    EXPECT_TRUE(
        chimko::LoadDesktopSettingsAtStart(dir / "Chimko-desktop.conf", prompt, &notWritten).notifications);
    EXPECT_TRUE(prompt.shown.empty());
    // The text has no comment lines, unlike one the program writes, so a needless rewrite at the
    // start would show here.
    EXPECT_EQ(dir.Read("Chimko-desktop.conf"), "notifications=on\n");
}

TEST(DesktopSettingsAtStart, ADamagedFileIsReportedOnceAndKept) {
    TempDir dir;
    dir.Write("Chimko-desktop.conf", "notifications=maybe\n");
    FakePrompt prompt;
    common::Status notWritten;
    EXPECT_FALSE(
        chimko::LoadDesktopSettingsAtStart(dir / "Chimko-desktop.conf", prompt, &notWritten).notifications);
    // Asserted, since the next lines index the first prompt.
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].icon, platform::PromptIcon::Warning);
    EXPECT_NE(prompt.shown[0].text.find("「maybe」"), std::string::npos);
    EXPECT_NE(prompt.shown[0].text.find("オフで動作します"), std::string::npos);
    // The start must not write the defaults over a damaged file: that would lose what the user
    // typed and can still correct.
    EXPECT_EQ(dir.Read("Chimko-desktop.conf"), "notifications=maybe\n");
}

TEST(DesktopSettingsAtStart, AFolderThatCannotBeWrittenIsLoggedNotAsked) {
    TempDir dir;
    FakePrompt prompt;
    common::Status notWritten;
    const std::string path = dir / "missing-folder/Chimko-desktop.conf";
    // The missing folder makes the file count as missing, so the start tries to write it, fails,
    // and goes on with the defaults.
    EXPECT_FALSE(chimko::LoadDesktopSettingsAtStart(path, prompt, &notWritten).notifications);
    EXPECT_FALSE(notWritten.ok());
    EXPECT_TRUE(prompt.shown.empty());
}

TEST(DesktopSettingsAtStart, LeftoversOfAKilledWriteAreRemoved) {
    TempDir dir;
    // The leftover has the name of the settings file with a dot in front and a six-character
    // ending. Its "on" is valid text, but under this name it is no settings file.
    dir.Write(".Chimko-desktop.conf.Ab12Cd", "notifications=on\n");
    FakePrompt prompt;
    common::Status notWritten;
    chimko::LoadDesktopSettingsAtStart(dir / "Chimko-desktop.conf", prompt, &notWritten);
    struct stat st {};
    // A stat that fails means the leftover is gone.
    EXPECT_NE(::stat((dir / ".Chimko-desktop.conf.Ab12Cd").c_str(), &st), 0);
}

}  // namespace
