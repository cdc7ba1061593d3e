// Alarm file: the four layouts, the conversion rule, the rebuild question and
// the version word.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <ostream>

#include "chimko/store/alarm_file_commands.h"
#include "chimko/store/alarm_layouts.h"
#include "chimko/store/chimko_doc.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/record_io.h"
#include "common/sjis.h"
#include "support/fake_prompt.h"
#include "support/temp_dir.h"

using namespace chimko;

namespace {

constexpr int kCurrent = 0, kPrevious = 1, kOlder = 2, kOldest = 3;

// A distinctive value for field index i of record r.
int32_t IntValue(int r, int i) { return 100000 * (r + 1) + i; }
std::string TextValue(int r, int i) {
    return common::Utf8ToSjis("設定" + std::to_string(r + 1) + "の項目" + std::to_string(i)).text;
}

// Builds a whole file of the given layout from the offset table, with a
// distinctive value in every field and junk after every text terminator.
std::string BuildAlarmFile(int layout, int32_t version) {
    const int rec = kAlarmRecordSizes[layout];
    std::string bytes(4 + 50 * rec, '\0');
    common::WriteI32(bytes.data(), version);
    for (int r = 0; r < 50; ++r) {
        char* base = bytes.data() + 4 + r * rec;
        for (int i = 0; i < static_cast<int>(kAlarmFieldLayouts.size()); ++i) {
            const auto& f = kAlarmFieldLayouts[i];
            if (f.offset[layout] < 0) continue;
            char* p = base + f.offset[layout];
            if (f.size == 4) {
                common::WriteI32(p, IntValue(r, i));
            } else {
                std::memset(p, 'J', f.size);  // junk after the terminator
                std::string t = TextValue(r, i).substr(0, f.size - 1);
                std::memcpy(p, t.data(), t.size());
                p[t.size()] = '\0';
            }
        }
    }
    return bytes;
}

struct DocFixture : ::testing::Test {
    TempDir dir;
    // What the commands are given: every question and message goes here.
    FakePrompt prompt;
    common::FixedClock clock{common::MakeLocalTime(2026, 12, 14, 9, 30)};
    std::string exe() const { return dir / "Chimko"; }
    // The document as the program starts it: made, then what its loads found
    // reported.
    std::unique_ptr<CChimkoDoc> NewDoc() {
        auto doc = std::make_unique<CChimkoDoc>(exe(), clock);
        ReportConstructionLoads(*doc, prompt);
        return doc;
    }
};

}  // namespace

struct LayoutCase {
    int layout;
    int64_t size;
};

class AlarmLayoutTest : public DocFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(AlarmLayoutTest, EveryFieldArrivesAndMissingFieldsKeepDefaults) {
    const auto [layout, size] = GetParam();
    const std::string file = BuildAlarmFile(layout, 140);
    ASSERT_EQ(static_cast<int64_t>(file.size()), size);
    dir.Write("Chimko.alm", file);

    auto doc = NewDoc();
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_EQ(doc->fileVersion, 140);
    for (int r = 0; r < 50; ++r) {
        const char* rec = reinterpret_cast<const char*>(&doc->settings[r]);
        for (int i = 0; i < static_cast<int>(kAlarmFieldLayouts.size()); ++i) {
            const auto& f = kAlarmFieldLayouts[i];
            const char* p = rec + f.offset[kCurrent];
            if (f.offset[layout] < 0) continue;
            if (f.size == 4) {
                EXPECT_EQ(common::ReadI32(p), IntValue(r, i)) << f.name << " of record " << r;
            } else {
                const std::string want = TextValue(r, i);
                EXPECT_EQ(std::string(p), want) << f.name << " of record " << r;
                // Converted texts carry nothing after their terminator (the
                // current layout is an image and is taken as it is).
                if (layout != kCurrent) {
                    for (int b = static_cast<int>(want.size()); b < f.size; ++b)
                        ASSERT_EQ(p[b], '\0') << f.name;
                }
            }
        }
    }
    // Named checks of fields the older layouts lack: the construction defaults remain.
    const AlarmSetting& s = doc->settings[6];
    if (layout >= kPrevious) {
        EXPECT_EQ(s.mainNotifyTool, 0);
        EXPECT_EQ(s.preNotifyTool, 0);
    }
    if (layout >= kOlder) {
        EXPECT_EQ(s.cycleDays, 0);
    }
    if (layout == kOldest) {
        EXPECT_EQ(s.mainNotifyEnabled, 0);
        EXPECT_STREQ(s.mainNotifyComputer, "");
        EXPECT_EQ(s.preNotifyLevel, 1);
        EXPECT_EQ(s.mainNotifyLevel, 0);
    }
    // A few fields by name, so that the table and the struct cannot agree on a mistake.
    EXPECT_EQ(s.preKitchenTime, IntValue(6, 73));
    EXPECT_EQ(s.hour, IntValue(6, 13));
    EXPECT_EQ(std::string(s.preMailAttachFile), TextValue(6, 59));

    // Writing back always gives the current layout.
    ASSERT_TRUE(doc->SaveAlarmFile(dir / "out.alm"));
    EXPECT_EQ(dir.Read("out.alm").size(), 174604u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AlarmLayoutTest,
                         ::testing::Values(LayoutCase{kCurrent, 174604}, LayoutCase{kPrevious, 174204},
                                           LayoutCase{kOlder, 174004}, LayoutCase{kOldest, 170004}));

TEST_F(DocFixture, CurrentLayoutRoundTripsByteForByte) {
    const std::string file = BuildAlarmFile(kCurrent, 200);
    // Junk after terminators must survive a plain load/save of the current layout.
    dir.Write("Chimko.alm", file);
    auto doc = NewDoc();
    ASSERT_TRUE(doc->SaveAlarmFile(dir / "again.alm"));
    EXPECT_EQ(dir.Read("again.alm"), file);
}

TEST_F(DocFixture, VersionWordIsRaisedTo125ButNeverLowered) {
    struct Case {
        int32_t in, out;
    } cases[] = {{100, 125}, {0, 125}, {125, 125}, {200, 200}, {-5, 125}};
    for (auto c : cases) {
        dir.Write("Chimko.alm", BuildAlarmFile(kCurrent, c.in));
        auto doc = NewDoc();
        ASSERT_TRUE(doc->SaveAlarmFile(dir / "v.alm"));
        EXPECT_EQ(common::ReadI32(dir.Read("v.alm").data()), c.out) << c.in;
    }
}

TEST_F(DocFixture, UnknownSizeAsksAndYesKeepsDefaults) {
    dir.Write("Chimko.alm", std::string(100, '\x7f'));
    prompt.answers = {platform::PromptAnswer::Yes};
    auto doc = NewDoc();
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].buttons, platform::PromptButtons::YesNo);
    EXPECT_EQ(prompt.shown[0].text,
              "引継ぎ可能なアラーム設定ファイル(Chimko.alm)ではありません。\n"
              "引継ぎ可能なアラーム設定ファイルは「Ver1.37」以降です。\n"
              "アラーム設定ファイルを作り直しますか？\n\n"
              "  [はい] ... 現在のChimko.almファイルをゼロから作り直します。\n"
              "[いいえ] ... Chimko.almファイルをそのままにしてプログラムを終了します。");
    EXPECT_FALSE(doc->QuitRequested());
    EXPECT_EQ(doc->settings[0].mode, 1);
    EXPECT_EQ(doc->fileVersion, 125);
    // The next write replaces the unknown file with the defaults.
    WriteFilesAtExit(*doc, prompt, 10, 20);
    EXPECT_EQ(dir.Read("Chimko.alm").size(), 174604u);
}

TEST_F(DocFixture, UnknownSizeNoEndsWithoutTouchingTheFile) {
    const std::string junk(100, '\x7f');
    dir.Write("Chimko.alm", junk);
    prompt.answers = {platform::PromptAnswer::No};
    auto doc = NewDoc();
    EXPECT_TRUE(doc->QuitRequested());
    // Even when the exit path runs, it writes nothing.
    WriteFilesAtExit(*doc, prompt, 10, 20);
    EXPECT_EQ(dir.Read("Chimko.alm"), junk);
    EXPECT_FALSE(common::FileExists(dir / "Chimko.cfg"));
}

TEST_F(DocFixture, AbsentOrEmptyFileKeepsSettingsSilently) {
    dir.Write("Chimko.alm", "");
    auto doc = NewDoc();
    EXPECT_TRUE(prompt.shown.empty());
    doc->settings[3].enabled = 1;
    EXPECT_EQ(doc->LoadAlarmFile(dir / "missing.alm").result, AlarmLoadResult::NotRead);
    EXPECT_EQ(doc->settings[3].enabled, 1);
}

TEST_F(DocFixture, FailedWriteIsReportedAndKeepsTheOldFile) {
    auto doc = NewDoc();
    // The document returns the failure and shows nothing itself.
    const common::Status saved = doc->SaveAlarmFile(dir / "gone/Chimko.alm");
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.message(), dir / "gone/Chimko.alm" + " が見つかりませんでした。");
    EXPECT_TRUE(prompt.shown.empty());
    // The command shows it.
    common::SetFieldText(doc->options.alarmFilePath, dir / "gone/Chimko.alm");
    EXPECT_FALSE(ForceWriteAlarmFile(*doc, prompt));
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, dir / "gone/Chimko.alm" + " が見つかりませんでした。");
    EXPECT_EQ(prompt.shown[0].icon, platform::PromptIcon::Error);
}

// Before the shutdown tool takes the computer down: both files, the alarm file
// whatever saveAlarmFile says; a failed one is shown and the next still written.
TEST_F(DocFixture, SavesBeforeShutdownWriteBothFilesAndShowAFailure) {
    auto doc = NewDoc();
    doc->options.saveAlarmFile = 0;
    doc->settings[2].enabled = 1;
    SaveFilesBeforeShutdown(*doc, prompt);
    EXPECT_TRUE(prompt.shown.empty());
    const std::string alarm = dir.Read("Chimko.alm");
    ASSERT_EQ(alarm.size(), 174604u);
    EXPECT_EQ(std::memcmp(alarm.data() + 4, doc->settings, sizeof doc->settings), 0);
    EXPECT_EQ(dir.Read("Chimko.cfg").size(), sizeof(AlarmOptions));

    common::SetFieldText(doc->options.alarmFilePath, dir / "gone/Chimko.alm");
    doc->options.windowLeft = 321;
    SaveFilesBeforeShutdown(*doc, prompt);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, dir / "gone/Chimko.alm" + " が見つかりませんでした。");
    EXPECT_EQ(common::ReadI32(dir.Read("Chimko.cfg").data() + offsetof(AlarmOptions, windowLeft)), 321);
}

namespace {
struct RecordingHost : IAlarmFileHost {
    std::vector<std::string> calls;
    void StopClockTimer() override { calls.push_back("stop"); }
    void StartClockTimer() override { calls.push_back("start"); }
    void AfterSettingsLoaded() override { calls.push_back("loaded"); }
};
}  // namespace

TEST_F(DocFixture, ReloadStopsTheTimerLoadsAndRestarts) {
    auto doc = NewDoc();
    doc->settings[0].enabled = 1;
    ASSERT_TRUE(ForceWriteAlarmFile(*doc, prompt));
    doc->settings[0].enabled = 0;
    RecordingHost host;
    ReloadAlarmFile(*doc, prompt, host);
    EXPECT_EQ(doc->settings[0].enabled, 1);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "loaded", "start"}));
}

TEST_F(DocFixture, ExportThenImportGivesBackTheSameSettings) {
    auto doc = NewDoc();
    std::string title = common::Utf8ToSjis("朝の会議").text;
    common::SetFieldText(doc->settings[9].title, title);
    doc->settings[9].enabled = 1;
    doc->settings[9].cycleDays = 7;

    prompt.files = {dir / "export.alm"};
    ASSERT_TRUE(ExportAlarmFile(*doc, prompt));
    ASSERT_EQ(prompt.fileRequests.size(), 1u);
    EXPECT_TRUE(prompt.fileRequests[0].save);
    EXPECT_EQ(prompt.fileRequests[0].defaultExtension, "alm");
    EXPECT_EQ(prompt.fileRequests[0].initialFolder, dir.path());
    const std::string before = common::RecordBytes(doc->settings);

    auto other = NewDoc();
    RecordingHost host;
    prompt.files = {dir / "export.alm"};
    ASSERT_EQ(ImportAlarmFile(*other, prompt, host), AlarmLoadResult::Loaded);
    EXPECT_EQ(common::RecordBytes(other->settings), before);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "loaded", "start"}));
    // The alarm file path does not follow the import.
    EXPECT_EQ(other->AlarmFilePath(), dir / "Chimko.alm");
}

TEST_F(DocFixture, CancelledImportRestartsTheTimerAndChangesNothing) {
    auto doc = NewDoc();
    const std::string before = common::RecordBytes(doc->settings);
    RecordingHost host;
    EXPECT_EQ(ImportAlarmFile(*doc, prompt, host), std::nullopt);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "start"}));
    EXPECT_EQ(common::RecordBytes(doc->settings), before);
}

// "No" to the rebuild question ends the program without writing anything, also
// when the unknown file turns up on reload or import.
struct QuitCase {
    const char* what;
    bool import;
};

class NoToRebuildTest : public DocFixture, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(NoToRebuildTest, LeavesEveryFileAsItWas) {
    auto doc = NewDoc();
    doc->settings[2].enabled = 1;
    ASSERT_TRUE(ForceWriteAlarmFile(*doc, prompt));
    const std::string alarmBefore = dir.Read("Chimko.alm");
    const std::string junk(100, '\x7f');
    if (GetParam().import) {
        dir.Write("junk.alm", junk);
        prompt.files = {dir / "junk.alm"};
    } else {
        dir.Write("Chimko.alm", junk);
    }
    doc->settings[2].enabled = 0;  // a change that the exit would otherwise store

    prompt.answers = {platform::PromptAnswer::No};
    RecordingHost host;
    const AlarmLoadResult r =
        GetParam().import ? ImportAlarmFile(*doc, prompt, host).value() : ReloadAlarmFile(*doc, prompt, host);
    EXPECT_EQ(r, AlarmLoadResult::Quit);
    EXPECT_TRUE(doc->QuitRequested());
    // No rebuild and no clock any more: the program is ending.
    EXPECT_EQ(host.calls, std::vector<std::string>{"stop"});

    WriteFilesAtExit(*doc, prompt, 10, 20);
    EXPECT_EQ(dir.Read("Chimko.alm"), GetParam().import ? alarmBefore : junk);
    EXPECT_FALSE(common::FileExists(dir / "Chimko.cfg"));
}

INSTANTIATE_TEST_SUITE_P(Commands, NoToRebuildTest,
                         ::testing::Values(QuitCase{"Reload", false}, QuitCase{"Import", true}),
                         [](const auto& info) { return std::string(info.param.what); });

// An alarm file that is there but cannot be read: the start says so, naming
// the file and the reason, and the exit does not replace it with the settings
// in memory (which are not its settings) until the user makes settings.
struct UnreadableCase {
    const char* what;
    std::function<void(const TempDir&)> make;  // makes Chimko.alm unreadable
    const char* reason;                        // in the message after the path
    bool writableLater;                        // a save can replace it once allowed
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.what; }

class UnreadableAlarmFileTest : public DocFixture, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableAlarmFileTest, SaysSoAndIsNotOverwrittenUntilTheUserSaves) {
    const UnreadableCase& c = GetParam();
    if (std::string(c.what) == "NoPermission" && ::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    c.make(dir);
    struct stat before {};
    ASSERT_EQ(::lstat((dir / "Chimko.alm").c_str(), &before), 0);

    auto doc = NewDoc();
    ASSERT_EQ(prompt.shown.size(), 1u);
    const std::string& text = prompt.shown[0].text;
    EXPECT_EQ(text.rfind(dir / "Chimko.alm" + c.reason, 0), 0u) << text;
    EXPECT_NE(text.find("アラームは読み込まれていない"), std::string::npos) << text;
    EXPECT_EQ(prompt.shown[0].icon, platform::PromptIcon::Error);
    EXPECT_TRUE(doc->AlarmFileUnread());

    // Bells change settings on their own (a switch action); the exit still
    // leaves the file alone, and writes the options.
    doc->options.saveAlarmFile = 1;
    doc->settings[0].enabled = 1;
    WriteFilesAtExit(*doc, prompt, 10, 20);
    struct stat after {};
    ASSERT_EQ(::lstat((dir / "Chimko.alm").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(dir.Read("Chimko.cfg").size(), sizeof(AlarmOptions));
    EXPECT_EQ(prompt.shown.size(), 1u) << "nothing more to report";

    // A setting the user edited and confirmed: now the exit writes.
    doc->SettingsChangedByUser();
    EXPECT_FALSE(doc->AlarmFileUnread());
    WriteFilesAtExit(*doc, prompt, 10, 20);
    if (c.writableLater) EXPECT_EQ(dir.Read("Chimko.alm").size(), 174604u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableAlarmFileTest,
    ::testing::Values(UnreadableCase{"NamedPipe",
                                     [](const TempDir& d) { ::mkfifo((d / "Chimko.alm").c_str(), 0600); },
                                     " は通常のファイルではありません", true},
                      UnreadableCase{"Folder",
                                     [](const TempDir& d) { ::mkdir((d / "Chimko.alm").c_str(), 0700); },
                                     " はフォルダーです", false},
                      UnreadableCase{"NoPermission",
                                     [](const TempDir& d) {
                                         d.Write("Chimko.alm", std::string(174604, '\0'));
                                         ::chmod((d / "Chimko.alm").c_str(), 0200);
                                     },
                                     " へのアクセスが拒否されました", true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(DocFixture, ReadingTheFileAgainLiftsTheHold) {
    ::mkfifo((dir / "Chimko.alm").c_str(), 0600);
    auto doc = NewDoc();
    ASSERT_TRUE(doc->AlarmFileUnread());
    ::unlink((dir / "Chimko.alm").c_str());
    dir.Write("Chimko.alm", BuildAlarmFile(kCurrent, 130));
    EXPECT_EQ(doc->LoadAlarmFile(doc->AlarmFilePath()).result, AlarmLoadResult::Loaded);
    EXPECT_FALSE(doc->AlarmFileUnread());
}
