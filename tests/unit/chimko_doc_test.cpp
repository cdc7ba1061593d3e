// Document construction and the exit-time writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "chimko/store/alarm_file_commands.h"
#include "chimko/store/chimko_doc.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/record_io.h"
#include "common/sjis.h"
#include "support/fake_prompt.h"
#include "support/temp_dir.h"

using namespace chimko;

namespace {
struct DocTest : ::testing::Test {
    TempDir dir;
    FakePrompt prompt;
    common::FixedClock clock{common::MakeLocalTime(2026, 12, 14, 9, 30)};
    std::unique_ptr<CChimkoDoc> NewDoc() { return std::make_unique<CChimkoDoc>(dir / "Chimko", clock); }
};
}  // namespace

TEST_F(DocTest, FreshDocumentHasTheDefaultSettings) {
    auto doc = NewDoc();
    const std::string reserved = common::Utf8ToSjis("キッチンタイマー用にリザーブ").text;
    for (int no = 1; no <= 50; ++no) {
        const AlarmSetting& s = *doc->Setting(no);
        SCOPED_TRACE(no);
        EXPECT_EQ(s.enabled, 0);
        EXPECT_EQ(s.mode, 1);
        EXPECT_EQ(s.hour, 0);
        EXPECT_EQ(s.minute, 0);
        EXPECT_EQ(s.preEnabled, 1);
        EXPECT_EQ(s.preMinutes, 5);
        EXPECT_EQ(s.repeatEnabled, 0);
        EXPECT_EQ(s.repeatInterval, 60);
        EXPECT_EQ(s.repeatCount, 2);
        EXPECT_EQ(s.mainNotifyLevel, 0);
        EXPECT_EQ(s.preNotifyLevel, 1);
        EXPECT_EQ(s.mainMailHeader, 1);
        EXPECT_EQ(s.mainMailFooter, 1);
        EXPECT_EQ(s.preMailHeader, 1);
        EXPECT_EQ(s.preMailFooter, 1);
        EXPECT_EQ(s.mainSwitchTarget, 2);
        EXPECT_EQ(s.preSwitchTarget, 2);
        EXPECT_EQ(s.mainKitchenSlot, 2);
        EXPECT_EQ(s.preKitchenSlot, 2);
        EXPECT_EQ(s.weekday, 1);
        // Both dates are the date of construction.
        EXPECT_EQ(s.dateYear, 2026);
        EXPECT_EQ(s.dateMonth, 12);
        EXPECT_EQ(s.dateDay, 14);
        EXPECT_EQ(s.dayOffYear, 2026);
        EXPECT_EQ(s.dayOffMonth, 12);
        EXPECT_EQ(s.dayOffDay, 14);
        EXPECT_EQ(std::string(s.title), no == 1 ? reserved : "");
    }
    EXPECT_EQ(doc->Setting(0), nullptr);
    EXPECT_EQ(doc->Setting(51), nullptr);
    EXPECT_EQ(doc->fileVersion, 125);
    EXPECT_EQ(std::string(doc->programFolder), dir.path());
}

TEST_F(DocTest, KitchenSettingFromTheOptionsFileGetsTheReservedTitle) {
    {
        // The inner scope ends the first document before the second is built. The kitchen number
        // takes effect during construction, so changing it in a living document would not show the
        // result tested here.
        auto doc = NewDoc();
        doc->options.kitchenSettingNo = 7;
        ASSERT_TRUE(doc->SaveOptions());
    }
    auto doc = NewDoc();
    const std::string reserved = common::Utf8ToSjis("キッチンタイマー用にリザーブ").text;
    EXPECT_EQ(std::string(doc->Setting(7)->title), reserved);
    EXPECT_STREQ(doc->Setting(1)->title, "");
}

TEST_F(DocTest, KitchenNumberOutOfRangeTouchesNoSetting) {
    {
        auto doc = NewDoc();
        doc->options.kitchenSettingNo = 99;
        ASSERT_TRUE(doc->SaveOptions());
    }
    auto doc = NewDoc();
    // 99 lies outside 1..50. The reserved title is then given to no setting at all; there is no
    // fallback to setting 1.
    for (const auto& s : doc->settings) EXPECT_STREQ(s.title, "");
}

TEST_F(DocTest, ExitWritesPositionAlarmFileThenOptions) {
    auto doc = NewDoc();
    doc->settings[4].enabled = 1;
    WriteFilesAtExit(*doc, prompt, 300, 200);
    auto again = NewDoc();
    EXPECT_EQ(again->options.windowLeft, 300);
    EXPECT_EQ(again->options.windowTop, 200);
    EXPECT_EQ(again->settings[4].enabled, 1);
}

TEST_F(DocTest, WithoutSaveAlarmFileSettingsAreLostButPositionIsKept) {
    auto doc = NewDoc();
    doc->options.saveAlarmFile = 0;
    doc->settings[4].enabled = 1;
    WriteFilesAtExit(*doc, prompt, 11, 22);
    EXPECT_FALSE(common::FileExists(dir / "Chimko.alm"));
    auto again = NewDoc();
    EXPECT_EQ(again->settings[4].enabled, 0);
    EXPECT_EQ(again->options.windowLeft, 11);
    EXPECT_EQ(again->options.windowTop, 22);
}

TEST_F(DocTest, TitleOfExactly127BytesFits) {
    auto doc = NewDoc();
    std::string title(127, 'a');
    // With its terminator the title takes 128 bytes. SetFieldText returns true only when nothing
    // had to be cut, and the round trip through the file shows that the last byte survives too.
    EXPECT_TRUE(common::SetFieldText(doc->settings[0].title, title));
    ASSERT_TRUE(doc->SaveAlarmFile(dir / "t.alm"));
    auto again = NewDoc();
    ASSERT_EQ(again->LoadAlarmFile(dir / "t.alm").result, AlarmLoadResult::Loaded);
    EXPECT_EQ(std::string(again->settings[0].title), title);
}

// --- the program's own files under any folder name ------------------------

namespace {

// The bytes of a current-layout alarm file whose setting 5 is enabled at 07:45.
std::string AlarmFileWithSetting5(const common::IClock& clock) {
    AlarmSetting settings[kSettingCount];
    // Defaults fill every record first, so the three values set below are the only differences
    // from a fresh document.
    for (auto& s : settings) CChimkoDoc::ApplySettingDefaults(s, common::LocalTm(clock.Now()));
    settings[4].enabled = 1;
    settings[4].hour = 7;
    settings[4].minute = 45;
    // The file starts with a four-byte version number, followed directly by the settings as raw
    // records. 125 is the version a new document carries; the loader needs the number to recognise
    // the layout.
    std::string bytes(4, '\0');
    common::WriteI32(bytes.data(), 125);
    return bytes + common::RecordBytes(settings);
}

// Directory iteration has no defined order, so the names are sorted to compare with a fixed list.
// Subfolders are listed but not entered.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The two flags differ when the folder alone fits the field but adding the file name makes it too
// long.
struct FolderCase {
    const char* what;
    std::string name;    // folder inside the test folder; empty = long name
    bool folderFits;     // a 256-byte field can hold the folder
    bool alarmPathFits;  // ... and the alarm file's path
};

}  // namespace

class ProgramFolderTest : public DocTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(ProgramFolderTest, OwnFilesAreReadAndWrittenInTheRealFolder) {
    const FolderCase& c = GetParam();
    // A folder of 246 bytes (with its '/'): its files' paths do not fit a field.
    const std::string name = c.name.empty() ? std::string(245 - dir.path().size(), 'L') : c.name;
    const std::string folder = dir / name + "/";
    ASSERT_EQ(c.name.empty() ? 246u : folder.size(), folder.size());
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "Chimko.alm", std::ios::binary) << AlarmFileWithSetting5(clock);
    AlarmOptions written;
    CChimkoDoc::ApplyOptionDefaults(written, folder, folder, "Chimko");
    written.windowLeft = 77;
    std::ofstream(folder + "Chimko.cfg", std::ios::binary) << common::RecordBytes(written);

    CChimkoDoc doc(folder + "Chimko", clock);
    EXPECT_TRUE(prompt.shown.empty()) << prompt.shown[0].text;
    EXPECT_EQ(doc.ProgramFolder(), folder);
    EXPECT_EQ(doc.OptionsFilePath(), folder + "Chimko.cfg");
    EXPECT_EQ(doc.AlarmFilePath(), folder + "Chimko.alm");
    EXPECT_EQ(doc.options.windowLeft, 77);
    EXPECT_EQ(doc.settings[4].enabled, 1);
    EXPECT_EQ(doc.settings[4].minute, 45);

    // Record values: the exact Shift-JIS path, or nothing rather than another path.
    const std::string sjisFolder = c.folderFits ? common::Utf8ToSjis(folder).text : "";
    EXPECT_EQ(std::string(doc.programFolder), sjisFolder);
    EXPECT_EQ(std::string(doc.options.mailSenderFolder), sjisFolder);
    EXPECT_EQ(std::string(doc.options.alarmFilePath), (c.alarmPathFits ? sjisFolder : "") + "Chimko.alm");

    doc.settings[4].minute = 50;
    WriteFilesAtExit(doc, prompt, 5, 6);
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{name});
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"Chimko.alm", "Chimko.cfg"}));
    CChimkoDoc again(folder + "Chimko", clock);
    EXPECT_EQ(again.settings[4].minute, 50);
    EXPECT_EQ(again.options.windowLeft, 5);
}

// The first name is split after \xE9 because a hex escape swallows all hex digits that follow, and
// 'b' is one.
INSTANTIATE_TEST_SUITE_P(Folders, ProgramFolderTest,
                         ::testing::Values(FolderCase{"NotUtf8",
                                                      "a\xE9"
                                                      "b",
                                                      false, false},
                                           FolderCase{"NoShiftJis", "Caf\xC3\xA9", false, false},
                                           FolderCase{"Long", "", true, false},
                                           FolderCase{"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC", true, true},
                                           FolderCase{"Ascii", "plain", true, true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(DocTest, ExecutableNameOutsideShiftJisStillFindsItsFiles) {
    std::ofstream(dir / "Caf\xC3\xA9.alm", std::ios::binary) << AlarmFileWithSetting5(clock);
    CChimkoDoc doc(dir / "Caf\xC3\xA9", clock);
    EXPECT_STREQ(doc.options.alarmFilePath, "");  // empty: the default file
    EXPECT_EQ(doc.AlarmFilePath(), dir / "Caf\xC3\xA9.alm");
    EXPECT_EQ(doc.settings[4].enabled, 1);
    WriteFilesAtExit(doc, prompt, 1, 2);
    EXPECT_TRUE(common::FileExists(dir / "Caf\xC3\xA9.cfg"));
}

TEST_F(DocTest, RelativeAlarmFilePathLiesInTheProgramFolder) {
    std::filesystem::create_directory(dir / "sub");
    std::ofstream(dir / "sub/my.alm", std::ios::binary) << AlarmFileWithSetting5(clock);
    {
        auto doc = NewDoc();
        common::SetFieldText(doc->options.alarmFilePath, "sub/my.alm");
        ASSERT_TRUE(doc->SaveOptions());
    }
    // The working folder of the moment plays no part.
    const auto cwd = std::filesystem::current_path();
    // With "/" as working folder, a lookup relative to it would try /sub/my.alm and miss the file.
    // The working folder belongs to the whole process, so it is put back right after construction.
    std::filesystem::current_path("/");
    auto doc = NewDoc();
    std::filesystem::current_path(cwd);
    EXPECT_EQ(doc->AlarmFilePath(), dir / "sub/my.alm");
    EXPECT_EQ(doc->settings[4].enabled, 1);
}

struct PathFieldCase {
    std::string path;
    size_t fieldSize;
    bool fits;
};

TEST(PathFieldTextTest, OnlyPathsThatComeBackUnchangedFit) {
    const PathFieldCase cases[] = {
        {"/home/user/Chimko/", 256, true},
        {"/home/\xE6\x97\xA5\xE6\x9C\xAC/", 256, true},  // Japanese
        {"/home/Caf\xC3\xA9/", 256, false},              // no Shift-JIS code
        {"/home/a\xE9"
         "b/",
         256, false},  // not UTF-8
        {std::string(255, 'x'), 256, true},
        {std::string(256, 'x'), 256, false},
        {"/\xE6\x97\xA5", 3, false},  // 3 bytes of Shift-JIS and the terminator
        {"/\xE6\x97\xA5", 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathFieldText(c.path, c.fieldSize).has_value(), c.fits);
    }
    EXPECT_EQ(*PathFieldText("/home/\xE6\x97\xA5/", 256), "/home/\x93\xfa/");
}

TEST_F(DocTest, StaleTemporariesOfTheOwnFilesAreRemovedOthersStay) {
    // A temporary is recognised by a leading dot, the own file's name, another dot and exactly six
    // letters or digits. Each kept name breaks one of these rules: eight characters, a hyphen, no
    // leading dot, or a file that is not the document's alarm or options file.
    const std::vector<std::string> stale = {".Chimko.alm.Ab12Cd", ".Chimko.cfg.xY9zzz"};
    const std::vector<std::string> kept = {".Chimko.alm.toolong1", ".Chimko.alm.ab-12c", "Chimko.alm.Ab12Cd",
                                           ".Other.alm.Ab12Cd",    ".Chimko.wav.Ab12Cd", "Chimko.alm"};
    for (const auto& n : stale) dir.Write(n, "half");
    for (const auto& n : kept) dir.Write(n, "keep");
    std::filesystem::create_directory(dir / ".Chimko.cfg.Dir123");  // not a regular file
    auto doc = NewDoc();
    doc->RemoveStaleTemporaries();
    std::vector<std::string> want = kept;
    want.push_back(".Chimko.cfg.Dir123");
    // The added folder name stands at the end, while Entries returns sorted names.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Entries(dir.path()), want);
}

TEST_F(DocTest, WritesLeaveNoTemporaryFiles) {
    auto doc = NewDoc();
    for (int i = 0; i < 3; ++i) WriteFilesAtExit(*doc, prompt, i, i);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"Chimko.alm", "Chimko.cfg"}));
}
