// The alarm settings text report: the block of a setting line by line in both
// layouts, the filters, and the written file (Shift-JIS, CR LF).
#include <gtest/gtest.h>

#include <regex>

#include "chimko/store/settings_report.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "support/fake_prompt.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"

using namespace chimko;

namespace {

using testsupport::Sjis;
using testsupport::Utf8;

// Takes the field as an array reference, so its size N goes along to SetUtf8. A plain char* would
// lose the size, and the text could not be fitted to the field.
template <size_t N>
void Set(char (&field)[N], const std::string& utf8) {
    testsupport::SetUtf8(field, utf8);
}

// Ends each line with a line feed, the last one too, as a block does. An empty first element
// therefore becomes the blank line that opens a block.
std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// Holds the clock at 2026-03-05 07:08:09. Tests rely on it twice: the untouched day-off date in a
// block is 2026-03-05, and the report header shows 07時08分, the seconds dropped. doc is declared
// last, so it is destroyed before the clock and the folder it was built with.
struct ReportTest : ::testing::Test {
    TempDir dir;
    FakePrompt prompt;
    common::FixedClock clock{common::MakeLocalTime(2026, 3, 5, 7, 8, 9)};
    std::unique_ptr<CChimkoDoc> doc;

    // googletest makes a new fixture for each TEST_F, so changes to the settings of one document
    // never reach the next test.
    void SetUp() override { doc = std::make_unique<CChimkoDoc>(dir / "Chimko", clock); }

    // Every flag on, values that show in every line.
    static void AllOn(AlarmSetting& s) {
        // Every value set here is expected literally in kAllOnStandard, so change the two
        // together. Only the fields the list shows are set; the rest keep their defaults.
        s.enabled = 1;
        Set(s.title, "朝会議");
        s.dayOffEnabled = 1;
        // One-digit month and day, to show the padding with zeros: [08]月[09]日.
        s.dayOffYear = 2026, s.dayOffMonth = 8, s.dayOffDay = 9;
        // Mode 2 selects by weekday. Weekdays count from 1 = 日 to 7 = 土, so 4 prints as 水.
        s.mode = 2, s.weekday = 4, s.weekNumber = 3;
        s.hour = 7, s.minute = 5;
        s.repeatEnabled = 1, s.repeatInterval = 10, s.repeatCount = 3;
        s.preEnabled = 1, s.preMinutes = 15;
        s.mainSoundEnabled = 1, Set(s.mainSoundFile, "/snd/main.wav");
        s.preSoundEnabled = 1, Set(s.preSoundFile, "/snd/pre.mid");
        s.mainMessageEnabled = 1, s.mainMessageAutoClose = 1, Set(s.mainMessage, "起きて");
        // The levels are printed as plain numbers: 12 here, and -1 for the pre-bell shows that a
        // negative one keeps its sign.
        s.mainNotifyEnabled = 1, Set(s.mainNotifyComputer, "PC-1"), s.mainNotifyLevel = 12;
        s.preMessageEnabled = 1, s.preMessageAutoClose = 1, Set(s.preMessage, "準備");
        s.preNotifyEnabled = 1, Set(s.preNotifyComputer, "PC-2"), s.preNotifyLevel = -1;
        s.mainProgramEnabled = 1, Set(s.mainProgramFile, "/bin/app"), Set(s.mainProgramParams, "-a");
        // 1 prints as [最小化]; the pre-bell's 2 below prints as [最大化].
        s.mainProgramShow = 1;
        s.preProgramEnabled = 1, Set(s.preProgramFile, "/bin/pre"), Set(s.preProgramParams, "-b");
        s.preProgramShow = 2;
        s.mainMailEnabled = 1, Set(s.mainMailTo, "to@x"), Set(s.mainMailAddress, "グループ");
        s.mainMailHeader = 1, s.mainMailFooter = 1, s.mainMailAppendBody = 1;
        s.mainMailAttachEnabled = 1, Set(s.mainMailAttachFile, "/f.txt");
        // The second address field stays unset for the pre-bell, so its line ends in an empty pair
        // of brackets, unlike the main bell's [グループ].
        s.preMailEnabled = 1, Set(s.preMailTo, "pre@x");
        s.preMailHeader = 1, s.preMailFooter = 1, s.preMailAppendBody = 1;
        s.preMailAttachEnabled = 1, Set(s.preMailAttachFile, "/g.txt");
        // Action 1 prints as を有効にする, action 2 on the next line as を反転する.
        s.mainSwitchEnabled = 1, s.mainSwitchTarget = 9, s.mainSwitchAction = 1;
        s.preSwitchEnabled = 1, s.preSwitchTarget = 10, s.preSwitchAction = 2;
        // Times count tenths of a second and print as minutes.seconds with the fraction dropped:
        // 1234 is 123.4 s, so 2 min 3 s, [2.03]. The 600 below gives [1.00].
        s.mainKitchenEnabled = 1, s.mainKitchenSlot = 0, s.mainKitchenTime = 1234;
        s.preKitchenEnabled = 1, s.preKitchenSlot = 1, s.preKitchenTime = 600;
    }

    // The numbers of the blocks in a report, in order.
    static std::vector<int> BlockNumbers(const std::string& utf8) {
        // The mark before 設定番号 must be part of the pattern: the toolbox lines of the standard
        // layout also contain "設定番号 = [9]", but after アラーム. std::regex works on single bytes here,
        // so the class matches just the last byte of ◆ or ◇, which is enough to tell them from the
        // end of アラーム.
        std::vector<int> nos;
        static const std::regex re("[◆◇]設定番号 = \\[(\\d+)\\]");
        for (auto it = std::sregex_iterator(utf8.begin(), utf8.end(), re); it != std::sregex_iterator();
             ++it) {
            // Group 1 holds the digits alone, without the brackets.
            nos.push_back(std::stoi((*it)[1]));
        }
        return nos;
    }
};

// The block for setting 7 as AllOn fills it, so tests that compare with it must use that number.
// ◆, ● and ▲ mark what is on; ◇, ○ and △ are their counterparts for off. The empty first element
// is the blank line before the block.
const std::vector<std::string> kAllOnStandard = {
    "",
    "◆設定番号 = [7]",
    "　タイトル = [朝会議]",
    "　◆この日お休み = [2026]年[08]月[09]日",
    "　　設定モード = 特定曜日 [水]曜日  週の番号[3]",
    "　　　本鈴時刻 = [07]時[05]分",
    "　　◆回数指定 = 本鈴時刻から[10]分前に[3]回実行",
    "　　◆予鈴時刻 = 本鈴時刻の[15]分前",
    "　　●●サウンド",
    "　　　　▲本鈴音 = [/snd/main.wav]",
    "　　　　▲予鈴音 = [/snd/pre.mid]",
    "　　●●確認メッセージ",
    "　　　　▲本鈴確認ダイアログ　追加メッセージ = [起きて]",
    "　　　　　▲本鈴一定時間後表示消し",
    "　　　　▲本鈴隣接コンピュータ通知　コンピュータ名 = [PC-1]",
    "　　　　　　　　　　　　　　　　　　レベル = [12]",
    "　　　　▲予鈴確認ダイアログ　追加メッセージ = [準備]",
    "　　　　　▲予鈴一定時間後表示消し",
    "　　　　▲予鈴隣接コンピュータ通知　コンピュータ名 = [PC-2]",
    "　　　　　　　　　　　　　　　　　　レベル = [-1]",
    "　　●●プログラム起動",
    "　　　　▲本鈴プログラム起動　実行ファイル = [/bin/app]",
    "　　　　　　[最小化]　　　　　　パラメータ = [-a]",
    "　　　　▲予鈴プログラム起動　実行ファイル = [/bin/pre]",
    "　　　　　　[最大化]　　　　　　パラメータ = [-b]",
    "　　●●アラームメール",
    "　　　　▲本鈴アラームメール送信　宛先 = [to@x]　[グループ]",
    "　　　　　▲本鈴ヘッダ部送信",
    "　　　　　▲本鈴フッタ部送信",
    "　　　　　▲本鈴添付あり　添付ファイル = [/f.txt]",
    "　　　　　▲本鈴本文追加あり",
    "　　　　▲予鈴アラームメール送信　宛先 = [pre@x]　[]",
    "　　　　　▲予鈴ヘッダ部送信",
    "　　　　　▲予鈴フッタ部送信",
    "　　　　　▲予鈴添付あり　添付ファイル = [/g.txt]",
    "　　　　　▲予鈴本文追加あり",
    "　　●●道具箱",
    "　　　　▲本鈴アラーム設定番号 = [9] [を有効にする]",
    "　　　　▲予鈴アラーム設定番号 = [10] [を反転する]",
    "　　　　▲本鈴キッチンカウンター = [本鈴Event] [2.03]",
    "　　　　▲予鈴キッチンカウンター = [予鈴Event] [1.00]",
};

}  // namespace

TEST_F(ReportTest, StandardBlockWithEveryActionOn) {
    AlarmSetting& s = *doc->Setting(7);
    AllOn(s);
    // This overload takes the setting itself and the number to print.
    EXPECT_EQ(FormatSettingBlock(s, 7, kReportStandard), Sjis(Join(kAllOnStandard)));
    // The document overload takes an index from 0, while Setting() and the printed number count
    // from 1: index 6 gives the block of setting 7.
    EXPECT_EQ(FormatSettingBlock(*doc, 6, kReportStandard), Sjis(Join(kAllOnStandard)));
}

// Switching things off changes the marks but drops no line: the block has the same lines as
// kAllOnStandard, and unused values such as [60]分前 or the level [1] are still printed.
TEST_F(ReportTest, StandardBlockWithEverythingOff) {
    AlarmSetting& s = *doc->Setting(12);  // defaults: off, mode 1, 00:00, pre-bell on
    // The pre-bell is on by default, so without this its line would start with ◆.
    s.preEnabled = 0;
    s.mainMailHeader = s.mainMailFooter = s.preMailHeader = s.preMailFooter = 0;
    const std::string expected = Join({
        "",
        "◇設定番号 = [12]",
        "　タイトル = []",
        "　◇この日お休み = [2026]年[03]月[05]日",
        "　　設定モード = 毎日",
        "　　　本鈴時刻 = [00]時[00]分",
        "　　◇回数指定 = 本鈴時刻から[60]分前に[2]回実行",
        "　　◇予鈴時刻 = 本鈴時刻の[5]分前",
        "　　○○サウンド",
        "　　　　△本鈴音 = []",
        "　　　　△予鈴音 = []",
        "　　○○確認メッセージ",
        "　　　　△本鈴確認ダイアログ　追加メッセージ = []",
        "　　　　　△本鈴一定時間後表示消し",
        "　　　　△本鈴隣接コンピュータ通知　コンピュータ名 = []",
        "　　　　　　　　　　　　　　　　　　レベル = [0]",
        "　　　　△予鈴確認ダイアログ　追加メッセージ = []",
        "　　　　　△予鈴一定時間後表示消し",
        "　　　　△予鈴隣接コンピュータ通知　コンピュータ名 = []",
        "　　　　　　　　　　　　　　　　　　レベル = [1]",
        "　　○○プログラム起動",
        "　　　　△本鈴プログラム起動　実行ファイル = []",
        "　　　　　　[通常]　　　　　　　パラメータ = []",
        "　　　　△予鈴プログラム起動　実行ファイル = []",
        "　　　　　　[通常]　　　　　　　パラメータ = []",
        "　　○○アラームメール",
        "　　　　△本鈴アラームメール送信　宛先 = []　[]",
        "　　　　　△本鈴ヘッダ部送信",
        "　　　　　△本鈴フッタ部送信",
        "　　　　　△本鈴添付あり　添付ファイル = []",
        "　　　　　△本鈴本文追加あり",
        "　　　　△予鈴アラームメール送信　宛先 = []　[]",
        "　　　　　△予鈴ヘッダ部送信",
        "　　　　　△予鈴フッタ部送信",
        "　　　　　△予鈴添付あり　添付ファイル = []",
        "　　　　　△予鈴本文追加あり",
        "　　○○道具箱",
        "　　　　△本鈴アラーム設定番号 = [2] [を無効にする]",
        "　　　　△予鈴アラーム設定番号 = [2] [を無効にする]",
        "　　　　△本鈴キッチンカウンター = [台所標準] [0.00]",
        "　　　　△予鈴キッチンカウンター = [台所標準] [0.00]",
    });
    EXPECT_EQ(FormatSettingBlock(s, 12, kReportStandard), Sjis(expected));
}

TEST_F(ReportTest, CompactBlockKeepsOnlyTheSummaryLines) {
    AlarmSetting& s = *doc->Setting(7);
    // The same values as in the standard test, so the compact block can be built from pieces of
    // kAllOnStandard.
    AllOn(s);
    // Lines 1 to 8, 11, 18, 23 and 34 of the standard block.
    std::vector<std::string> lines(kAllOnStandard.begin(), kAllOnStandard.begin() + 9);
    // The nine elements copied above end with the サウンド heading. The other four groups add their
    // heading only, in block order, with no detail lines.
    for (const char* l :
         {"　　●●確認メッセージ", "　　●●プログラム起動", "　　●●アラームメール", "　　●●道具箱"}) {
        lines.push_back(l);
    }
    EXPECT_EQ(FormatSettingBlock(s, 7, kReportCompact), Sjis(Join(lines)));
}

// The first mark of a heading stands for the main bell, the second for the pre-bell. The second is
// filled only if the pre-bell has an action and is itself switched on: {true, true, false} gives
// ●○, not ●●.
TEST_F(ReportTest, SummaryMarksFollowThePreBellSwitch) {
    struct Case {
        bool mainOn, preOn, preBell;
        const char* marks;
    };
    const Case cases[] = {
        {true, true, true, "●●"},   {true, false, true, "●○"}, {false, true, true, "○●"},
        {false, false, true, "○○"}, {true, true, false, "●○"}, {false, true, false, "○○"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marks);
        // A copy, so each case starts from the defaults and the document stays unchanged.
        AlarmSetting s = *doc->Setting(2);
        s.preEnabled = c.preBell;
        s.mainSoundEnabled = s.mainMessageEnabled = s.mainProgramEnabled = s.mainMailEnabled = c.mainOn;
        s.preSoundEnabled = s.preMessageEnabled = s.preProgramEnabled = s.preMailEnabled = c.preOn;
        // The main bell gets only the kitchen timer and the pre-bell only the switch, so each mark
        // of 道具箱 must be filled by one tool alone.
        s.mainKitchenEnabled = c.mainOn;  // either tool counts
        s.preSwitchEnabled = c.preOn;
        const std::string block = Utf8(FormatSettingBlock(s, 2, kReportStandard));
        for (const char* name :
             {"サウンド", "確認メッセージ", "プログラム起動", "アラームメール", "道具箱"}) {
            // The line feeds on both sides pin the whole heading line, so no detail line with
            // similar words can satisfy the search.
            EXPECT_NE(block.find(std::string("\n　　") + c.marks + name + "\n"), std::string::npos) << name;
        }
        // The detail lines of the pre-bell keep their own marks.
        EXPECT_EQ(block.find("▲予鈴音") != std::string::npos, c.preOn);
        // The switch line is the one to test here, since the pre-bell's kitchen timer is left off
        // in all cases.
        EXPECT_EQ(block.find("▲予鈴アラーム設定番号") != std::string::npos, c.preOn);
        // The time line follows the pre-bell switch alone, whatever actions are set.
        EXPECT_EQ(block.find("◆予鈴時刻") != std::string::npos, c.preBell);
    }
}

// Covers the special values of each mode: week number 0 adds (毎週), day 0 in mode 4 means the end
// of the month, an unknown weekday prints [?], and modes outside 1 to 4 print a bare ?. Mode 3
// pads month and day to two digits; mode 4 leaves the day as it is.
TEST_F(ReportTest, ModeLines) {
    struct Case {
        int mode, weekday, weekNumber, year, month, day, cycle;
        const char* line;
    };
    const Case cases[] = {
        {1, 1, 0, 2026, 1, 1, 0, "　　設定モード = 毎日\n"},
        {2, 1, 0, 2026, 1, 1, 0, "　　設定モード = 特定曜日 [日]曜日  週の番号[0](毎週)\n"},
        {2, 7, 5, 2026, 1, 1, 0, "　　設定モード = 特定曜日 [土]曜日  週の番号[5]\n"},
        {2, 9, 1, 2026, 1, 1, 0, "　　設定モード = 特定曜日 [?]曜日  週の番号[1]\n"},
        {3, 1, 0, 2027, 2, 3, 14,
         "　　設定モード = 年月日指定の特定日 [2027]年[02]月[03]日\n"
         "　　　　　　　   その後 [ 14 ] 日単位で繰返す(0日で指定日のみ)\n"},
        {4, 1, 0, 2026, 1, 15, 0, "　　設定モード = 毎月特定日 [15]\n"},
        {4, 1, 0, 2026, 1, 0, 0, "　　設定モード = 毎月特定日 [0](月末)\n"},
        {0, 1, 0, 2026, 1, 1, 0, "　　設定モード = ?\n"},
        {5, 1, 0, 2026, 1, 1, 0, "　　設定モード = ?\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        AlarmSetting s = *doc->Setting(3);
        s.mode = c.mode, s.weekday = c.weekday, s.weekNumber = c.weekNumber;
        s.dateYear = c.year, s.dateMonth = c.month, s.dateDay = c.day, s.cycleDays = c.cycle;
        // Decoded to UTF-8 because the search below steps over "日\n" by 4 bytes: three for 日 and
        // one for the line feed. The 日 inside この日お休み does not match, as no line feed follows it.
        const std::string block = Utf8(FormatSettingBlock(s, 3, kReportCompact));
        // The mode line comes right after the day-off line.
        const size_t after = block.find("日\n", block.find("この日お休み")) + 4;
        // Cut to the length of the expected text, so mode 3 is compared over both of its lines.
        EXPECT_EQ(block.substr(after, std::string(c.line).size()), c.line);
    }
}

// Checks the text for each stored number, and the fallbacks outside the range: an unknown slot
// prints [?], an unknown action を反転する, an unknown show mode [通常]. The full-width spaces after the
// show text keep パラメータ in one column: 通常 has one character less than 最小化 and gets one space more.
TEST_F(ReportTest, KitchenTimesSlotsSwitchActionsAndShowModes) {
    struct Case {
        int slot, time, action, show;
        const char* kitchen;
        const char* action_text;
        const char* show_text;
    };
    const Case cases[] = {
        {0, 1234, 0, 0, "[本鈴Event] [2.03]", "[を無効にする]", "[通常]　　　　　　　"},
        {1, 599, 1, 1, "[予鈴Event] [0.59]", "[を有効にする]", "[最小化]　　　　　　"},
        {2, 36000, 2, 2, "[台所標準] [60.00]", "[を反転する]", "[最大化]　　　　　　"},
        // Values only a damaged file can hold.
        {3, 5, 7, 3, "[?] [0.00]", "[を反転する]", "[通常]　　　　　　　"},
        {-1, 610, -1, -1, "[?] [1.01]", "[を反転する]", "[通常]　　　　　　　"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kitchen);
        AlarmSetting s = *doc->Setting(4);
        // Both bells get the same values, so one expected text serves for the two of them.
        s.mainKitchenSlot = s.preKitchenSlot = c.slot;
        s.mainKitchenTime = s.preKitchenTime = c.time;
        s.mainSwitchAction = s.preSwitchAction = c.action;
        s.mainProgramShow = s.preProgramShow = c.show;
        const std::string block = Utf8(FormatSettingBlock(s, 4, kReportStandard));
        for (const char* bell : {"本鈴", "予鈴"}) {
            EXPECT_NE(block.find(std::string(bell) + "キッチンカウンター = " + c.kitchen + "\n"),
                      std::string::npos);
            // The [2] is the default target number, which the cases leave alone.
            EXPECT_NE(block.find(std::string(bell) + "アラーム設定番号 = [2] " + c.action_text + "\n"),
                      std::string::npos);
        }
        const std::string show = std::string("\n　　　　　　") + c.show_text + "パラメータ = []\n";
        const size_t first = block.find(show);
        // Must stop the test on failure: npos + 1 wraps to 0, and the second search would start
        // again from the top.
        ASSERT_NE(first, std::string::npos);
        // The line does not name its bell, so the second one is found by searching on from just
        // after the start of the first.
        EXPECT_NE(block.find(show, first + 1), std::string::npos);  // both bells
    }
}

TEST_F(ReportTest, TextFieldsAreCopiedByteForByte) {
    AlarmSetting s = *doc->Setting(5);
    // "表" ends in a backslash byte; the report must not touch it.
    const std::string title = Sjis("表示テスト") + "\x81\x5c";
    // Stores the Shift-JIS bytes directly; Set would expect UTF-8.
    common::SetFieldText(s.title, title);
    const std::string block = FormatSettingBlock(s, 5, kReportCompact);
    // Compared as raw bytes, without the Utf8 step of the other tests, so that a conversion cannot
    // hide a changed byte.
    EXPECT_NE(block.find(Sjis("　タイトル = [") + title + "]\n"), std::string::npos);
}

TEST_F(ReportTest, FiltersSelectTheSettings) {
    // Setting 1 carries the kitchen title; 3 enabled without a title; 5 titled;
    // 7 enabled and titled.
    doc->Setting(3)->enabled = 1;
    Set(doc->Setting(5)->title, "メモ");
    doc->Setting(7)->enabled = 1;
    Set(doc->Setting(7)->title, "会議");
    // Setting 9 must be missing from both filtered lists below, so the filters test for exactly 1,
    // not for any nonzero value.
    doc->Setting(9)->enabled = 2;  // not a proper "on"
    std::vector<int> all;
    for (int i = 1; i <= 50; ++i) all.push_back(i);
    const time_t now = clock.Now();
    EXPECT_EQ(BlockNumbers(Utf8(BuildSettingsReport(*doc, kReportAll, kReportCompact, now))), all);
    EXPECT_EQ(BlockNumbers(Utf8(BuildSettingsReport(*doc, kReportEnabled, kReportCompact, now))),
              (std::vector<int>{3, 7}));
    // Run with the standard layout, whose toolbox lines hold setting numbers too; BlockNumbers has
    // to pass over them.
    EXPECT_EQ(BlockNumbers(Utf8(BuildSettingsReport(*doc, kReportEnabledOrTitled, kReportStandard, now))),
              (std::vector<int>{1, 3, 5, 7}));
}

TEST_F(ReportTest, WritesShiftJisWithCrLfAndConfirms) {
    AllOn(*doc->Setting(7));
    const std::string path = dir / "out.txt";
    // Queues the path the fake file dialog will answer with. With nothing queued the dialog counts
    // as cancelled.
    prompt.files.push_back(path);
    ASSERT_TRUE(WriteSettingsReport(*doc, prompt, kReportEnabled, kReportStandard));

    ASSERT_EQ(prompt.fileRequests.size(), 1u);
    const platform::FileDialogRequest& req = prompt.fileRequests[0];
    EXPECT_TRUE(req.save);
    EXPECT_EQ(req.defaultExtension, "txt");
    EXPECT_EQ(req.defaultName, "アラーム設定.txt");
    EXPECT_EQ(req.filter, "テキスト(*.txt)|*.txt|全て(*.*)|*.*||");
    EXPECT_TRUE(req.overwritePrompt);
    // The proposed folder is the one that contains the "Chimko" path the document was made with.
    EXPECT_EQ(req.initialFolder, dir.path());

    // Only setting 7 is enabled, so the file is the header and one block. The blank line between
    // them is the block's own first line.
    std::string expected =
        "■ Chimko アラーム設定情報(有効のみ) ■ 2026年03月05日 07時08分\n" + Join(kAllOnStandard);
    std::string crlf;
    // Adds the CR while the text is still UTF-8, where a line feed byte is never part of a longer
    // character; the conversion to Shift-JIS comes after.
    for (char c : expected) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    EXPECT_EQ(dir.Read("out.txt"), Sjis(crlf));

    ASSERT_EQ(prompt.shown.size(), 1u);
    // Messages and dialog texts are compared as UTF-8; only the file is in Shift-JIS.
    EXPECT_EQ(prompt.shown[0].text,
              "Chimko アラーム設定情報のエクスポートが完了しました。\n\n ファイル名: " + path);
    EXPECT_EQ(prompt.shown[0].icon, platform::PromptIcon::Information);
}

TEST_F(ReportTest, HeaderLinesOfTheFilters) {
    const char* const headers[] = {
        "■ Chimko アラーム設定情報(全て) ■ 2026年03月05日 07時08分\r\n",
        "■ Chimko アラーム設定情報(有効のみ) ■ 2026年03月05日 07時08分\r\n",
        "■ Chimko アラーム設定情報(有効 | タイトル記入済) ■ 2026年03月05日 07時08分\r\n",
    };
    // The filter number is also the index into headers. All rounds write the same file, so a
    // report that was appended instead of replacing the old one would still start with the first
    // header and fail in round two.
    for (int filter = 0; filter < 3; ++filter) {
        SCOPED_TRACE(filter);
        prompt.files.push_back(dir / "h.txt");
        ASSERT_TRUE(WriteSettingsReport(*doc, prompt, filter, kReportCompact));
        const std::string text = dir.Read("h.txt");
        // Takes the first line with its CR LF. Cutting at the line feed is sound in Shift-JIS, as
        // no second byte of a character has that value.
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), Sjis(headers[filter]));
    }
}

// No setting is enabled by default. An empty selection is still a success with a file and a
// confirmation, and no blank line follows the header.
TEST_F(ReportTest, NoEnabledSettingGivesTheHeaderAlone) {
    prompt.files.push_back(dir / "empty.txt");
    ASSERT_TRUE(WriteSettingsReport(*doc, prompt, kReportEnabled, kReportCompact));
    EXPECT_EQ(dir.Read("empty.txt"),
              Sjis("■ Chimko アラーム設定情報(有効のみ) ■ 2026年03月05日 07時08分\r\n"));
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].icon, platform::PromptIcon::Information);
}

// No path is queued, so the dialog is cancelled: it was asked once, the result is false, and no
// message appears.
TEST_F(ReportTest, CancelWritesNothingAndSaysNothing) {
    EXPECT_FALSE(WriteSettingsReport(*doc, prompt, kReportAll, kReportStandard));
    EXPECT_EQ(prompt.fileRequests.size(), 1u);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(ReportTest, BadFilterOrLayoutIsRefusedBeforeTheDialog) {
    // Each pair breaks one limit by one step while the other value is valid: filters run from 0 to
    // 2, layouts from 0 to 1.
    for (auto [filter, layout] : {std::pair{3, 0}, {-1, 0}, {0, 2}, {2, -1}}) {
        SCOPED_TRACE(testing::Message() << filter << "," << layout);
        prompt.shown.clear();
        // A path is ready on purpose: if the check came too late, the dialog would succeed and the
        // request count after the loop would show it.
        prompt.files.push_back(dir / "bad.txt");
        EXPECT_FALSE(WriteSettingsReport(*doc, prompt, filter, layout));
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, "AlmsetTextout: パラメータ値が不良です");
        EXPECT_EQ(prompt.shown[0].icon, platform::PromptIcon::Error);
        // Drops the answer that was not used, so the queue does not grow from case to case.
        prompt.files.clear();
    }
    EXPECT_TRUE(prompt.fileRequests.empty());
    EXPECT_EQ(dir.Read("bad.txt"), "");
}

TEST_F(ReportTest, WriteErrorIsReportedInsteadOfTheConfirmation) {
    prompt.files.push_back(dir / "no-such-folder/out.txt");
    EXPECT_FALSE(WriteSettingsReport(*doc, prompt, kReportAll, kReportStandard));
    // Exactly one message, so the error takes the place of the confirmation and is not shown in
    // addition to it.
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].icon, platform::PromptIcon::Error);
    EXPECT_NE(prompt.shown[0].text.find("no-such-folder/out.txt"), std::string::npos);
}
