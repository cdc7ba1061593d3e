// The settings dialog's decisions without a window: what the dialog starts
// with and what OK stores, the combo conversions, the questions of OK, the tab
// marks, the time and date buttons, and the preview, program, mail and
// body-text buttons against a fake shell and sound backend.
#include "chimko/actions/alarm_set_logic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "chimko/actions/sound_player.h"
#include "chimko/store/chimko_doc.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "support/fake_prompt.h"
#include "support/fake_shell.h"
#include "support/recording_sound.h"
#include "support/sample_setting.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"

using namespace chimko;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::ShowMode;
using testsupport::SampleSetting;
using testsupport::SetUtf8;

namespace {

// Local calendar time for the functions that take today as a std::tm. The default of 10:00 lies
// after the day start of 5 that Options sets by default.
std::tm Day(int y, int m, int d, int hour = 10, int minute = 0) {
    return common::LocalTm(common::MakeLocalTime(y, m, d, hour, minute, 0));
}

// Starts from zeroed options and fills what the tests depend on. The kitchen setting is number 1,
// so tests that pass 2 use an ordinary setting. The mail sender is on, because the dialog's start
// clears the mail flags without it. Computer name 1 stays empty, leaving a gap between names 0 and
// 2 that the combo list has to skip.
AlarmOptions Options(int dayStartHour = 5) {
    AlarmOptions o{};
    o.dayStartHour = dayStartHour;
    o.kitchenSettingNo = 1;
    o.useMailSender = 1;
    common::SetFieldText(o.kitchenTimes, "1.00 / 2.00 / 10.30");
    common::SetFieldText(o.notifyComputers[0], "pc-a");
    common::SetFieldText(o.notifyComputers[2], "pc-c");
    return o;
}

}  // namespace

// --- start and OK without edits -------------------------------------------------

TEST(AlarmSetLogicTest, OkWithoutEditsStoresTheRecordUnchanged) {
    // Takes a record into the dialog members and straight back. memcmp covers the full record, so
    // bytes behind a text's terminator must survive as well as the values.
    const AlarmSetting s = SampleSetting();
    const AlarmSetMembers m = MembersFromSetting(s, Options(), Day(2026, 3, 2));
    // The second argument holds the members as the dialog started. A combo text equal to its start
    // text keeps the stored value instead of being converted. This matters for values the combo
    // cannot show: the pre-bell's kitchen time of 900000 appears as an empty text, and converting
    // that would give -1.
    const AlarmSetting out = SettingFromMembers(m, m);
    EXPECT_EQ(0, std::memcmp(&out, &s, sizeof s));
}

TEST(AlarmSetLogicTest, StartShowsTheStoredValuesInTheCombos) {
    // In the paired members index 0 is the main bell and index 1 the pre-bell.
    const AlarmSetMembers m = MembersFromSetting(SampleSetting(), Options(), Day(2026, 3, 2));
    EXPECT_EQ(m.weekdayText, "金");
    EXPECT_EQ(m.notifyToolText[0], "3:拡張");
    EXPECT_EQ(m.notifyToolText[1], "4:予備");
    EXPECT_EQ(m.switchActionText[0], "を有効にする");
    EXPECT_EQ(m.switchActionText[1], "を反転する");
    EXPECT_EQ(m.kitchenSlotText[0], "予鈴Event");
    EXPECT_EQ(m.kitchenSlotText[1], "本鈴Event");
    EXPECT_EQ(m.kitchenTimeText[0], " 7.05");
    // The stored pre-bell time is 900000, which has no text in this combo and so shows as empty.
    EXPECT_EQ(m.kitchenTimeText[1], "");
    EXPECT_EQ(m.pickerYear, 2027);
    EXPECT_EQ(m.pickerMonth, 4);
    EXPECT_EQ(m.pickerDay, 30);
}

// What the pickers can show decides the dates OK stores.
TEST(AlarmSetLogicTest, DatesComeFromThePickers) {
    // Mode 3 accepts a real calendar date in the years 2000 to 2100 and otherwise falls back to
    // today. Modes 1 and 2 store today whatever the record held. Mode 4 keeps a day from 0 to 31
    // and takes year and month from today, so day 32 ends as 2. Modes outside 1 to 4 are turned
    // into 1.
    struct Case {
        const char* name;
        int mode, year, month, day;
        int wantMode, wantYear, wantMonth, wantDay;
    };
    const Case cases[] = {
        {"mode 3 shown date", 3, 2030, 12, 31, 3, 2030, 12, 31},
        {"mode 3 year before 2000", 3, 1999, 5, 5, 3, 2026, 3, 2},
        {"mode 3 year after 2100", 3, 2101, 5, 5, 3, 2026, 3, 2},
        {"mode 3 impossible day", 3, 2027, 2, 30, 3, 2026, 3, 2},
        {"mode 3 month 13", 3, 2027, 13, 1, 3, 2026, 3, 2},
        {"mode 1 stores today", 1, 2030, 12, 31, 1, 2026, 3, 2},
        {"mode 2 stores today", 2, 2030, 12, 31, 2, 2026, 3, 2},
        {"mode 4 keeps its day", 4, 2030, 12, 0, 4, 2026, 3, 0},
        {"mode 4 day 31", 4, 2030, 12, 31, 4, 2026, 3, 31},
        {"mode 4 day beyond 31 gives today", 4, 2030, 12, 32, 4, 2026, 3, 2},
        {"unknown mode is daily", 9, 2030, 12, 31, 1, 2026, 3, 2},
        {"mode 0 is daily", 0, 2030, 12, 31, 1, 2026, 3, 2},
    };
    for (const Case& c : cases) {
        AlarmSetting s = SampleSetting();
        s.mode = c.mode;
        s.dateYear = c.year;
        s.dateMonth = c.month;
        s.dateDay = c.day;
        // Today is fixed at 2026-03-02, which no row uses as its input date, so a fallback to
        // today can be told from a kept date.
        const AlarmSetMembers m = MembersFromSetting(s, Options(), Day(2026, 3, 2));
        const AlarmSetting out = SettingFromMembers(m, m);
        EXPECT_EQ(out.mode, c.wantMode) << c.name;
        EXPECT_EQ(out.dateYear, c.wantYear) << c.name;
        EXPECT_EQ(out.dateMonth, c.wantMonth) << c.name;
        EXPECT_EQ(out.dateDay, c.wantDay) << c.name;
    }
}

// The day box and the date picker are separate members, and the mode at the time of OK decides
// which of them gives dateDay. Switching to mode 1 and back must therefore not lose the 17 typed
// into the box.
TEST(AlarmSetLogicTest, DayBoxOutlivesAModeChangeAndIsUsedOnlyInMode4) {
    AlarmSetting s = SampleSetting();
    s.mode = 4;
    // Day 0 is valid in mode 4 but is no calendar day, so the picker starts on today, the 2nd.
    // That is the 2 expected for mode 1 below.
    s.dateDay = 0;
    const AlarmSetMembers start = MembersFromSetting(s, Options(), Day(2026, 3, 2));
    AlarmSetMembers now = start;
    now.monthDay = 17;
    now.setting.mode = 1;
    EXPECT_EQ(SettingFromMembers(now, start).dateDay, 2);  // the picker's day
    now.setting.mode = 4;
    EXPECT_EQ(SettingFromMembers(now, start).dateDay, 17);
}

// The replacement happens when the members are made, so the dialog already shows today for the day
// off instead of a date such as 0/0/0.
TEST(AlarmSetLogicTest, ImpossibleDayOffDateBecomesToday) {
    AlarmSetting s = SampleSetting();
    s.dayOffYear = 0;
    s.dayOffMonth = 0;
    s.dayOffDay = 0;
    const AlarmSetMembers m = MembersFromSetting(s, Options(), Day(2026, 3, 2));
    EXPECT_EQ(m.setting.dayOffYear, 2026);
    EXPECT_EQ(m.setting.dayOffMonth, 3);
    EXPECT_EQ(m.setting.dayOffDay, 2);
}

TEST(AlarmSetLogicTest, StartNormalisesToolCodesAndClearsMailsWithoutSender) {
    AlarmSetting s = SampleSetting();
    // 5 and -1 lie just outside the tool codes 0 to 4. Both become 0 at the start, in the shown
    // text and in the stored value.
    s.mainNotifyTool = 5;
    s.preNotifyTool = -1;
    AlarmOptions o = Options();
    o.useMailSender = 0;
    const AlarmSetMembers m = MembersFromSetting(s, o, Day(2026, 3, 2));
    EXPECT_EQ(m.notifyToolText[0], "0:標準");
    EXPECT_EQ(m.notifyToolText[1], "0:標準");
    // Passing the same members twice means no edit was made, so the zeros below come from the
    // clean-up at the start and not from a conversion on OK.
    const AlarmSetting out = SettingFromMembers(m, m);
    EXPECT_EQ(out.mainNotifyTool, 0);
    EXPECT_EQ(out.preNotifyTool, 0);
    EXPECT_EQ(out.mainMailEnabled, 0);
    EXPECT_EQ(out.preMailEnabled, 0);
}

// --- combos ----------------------------------------------------------------------

TEST(AlarmSetLogicTest, TypedComboTextsConvertOnOk) {
    // Weekday is the place of the whole text within the seven letters counted from 1, so 月火 gives
    // 2, and a text that does not occur gives 1. The tool is the leading number, or 0 without one.
    // The action looks for 無効 before 有効, so a text with both gives 0, and one with neither gives
    // 2. The slot needs the complete 予鈴Event or 本鈴Event somewhere in the text, otherwise it is 2.
    struct Case {
        const char* name;
        std::string weekday, tool, action, slot, time;
        // The time counts 600 for each unit before the point and 10 for each after it: 10.30 gives
        // 10 * 600 + 30 * 10 = 6300, and 7.5 gives 4200 + 50 = 4250. Without a point the result is
        // -1, while a lone point is 0.
        int wantWeekday, wantTool, wantAction, wantSlot, wantTime;
    };
    const Case cases[] = {
        {"items", "月", "2:編集", "を無効にする", "台所標準", " 1.00", 2, 2, 0, 2, 600},
        {"second and third letters", "月火", "1", "有効", "予鈴Event", "7.5", 2, 1, 1, 1, 4250},
        {"last letter", "土", "4:予備", "無効と有効", "x本鈴Eventy", "10.30", 7, 4, 0, 0, 6300},
        {"not in the letters", "曜", "x:標準", "を反転する", "", "7", 1, 0, 2, 2, -1},
        {"empty", "", "", "", "予鈴", "", 1, 0, 2, 2, -1},
        {"whole text must occur", "日曜", "9", "何か", "本鈴", ".", 1, 9, 2, 2, 0},
    };
    for (const Case& c : cases) {
        AlarmSetting s = SampleSetting();
        const AlarmSetMembers start = MembersFromSetting(s, Options(), Day(2026, 3, 2));
        // Only the index 0 texts are changed from the start, so the pre-bell values must come
        // through unconverted.
        AlarmSetMembers now = start;
        now.weekdayText = c.weekday;
        now.notifyToolText[0] = c.tool;
        now.switchActionText[0] = c.action;
        now.kitchenSlotText[0] = c.slot;
        now.kitchenTimeText[0] = c.time;
        const AlarmSetting out = SettingFromMembers(now, start);
        EXPECT_EQ(out.weekday, c.wantWeekday) << c.name;
        EXPECT_EQ(out.mainNotifyTool, c.wantTool) << c.name;
        EXPECT_EQ(out.mainSwitchAction, c.wantAction) << c.name;
        EXPECT_EQ(out.mainKitchenSlot, c.wantSlot) << c.name;
        EXPECT_EQ(out.mainKitchenTime, c.wantTime) << c.name;
        // The pre-bell side was not touched.
        EXPECT_EQ(out.preKitchenTime, 900000) << c.name;
        EXPECT_EQ(out.preSwitchAction, 2) << c.name;
    }
}

TEST(AlarmSetLogicTest, ComboItemsFromTheOptions) {
    AlarmOptions o = Options();
    // The option text is split at the slashes and the parts are padded on the left to six
    // characters, so that the points line up.
    EXPECT_EQ(KitchenTimeItems(o), (std::vector<std::string>{"  1.00", "  2.00", " 10.30"}));
    EXPECT_EQ(ComputerNameItems(o), (std::vector<std::string>{"pc-a", "pc-c"}));
    EXPECT_EQ(WeekdayItems(), (std::vector<std::string>{"日", "月", "火", "水", "木", "金", "土"}));
    // The last hour is the day start plus 23: 5 gives 28:59 and 0 gives 23:59.
    EXPECT_EQ(DayRangeText(o), "一日の範囲： 5:00 ～ 28:59");
    EXPECT_EQ(DayRangeText(Options(0)), "一日の範囲： 0:00 ～ 23:59");
}

// --- OK questions -------------------------------------------------------------------

namespace {

// Shown with an OK button alone, so there is no choice to make: the dialog stays open until the
// mode or the day off is changed.
const std::string kSameDayOff =
    "「唯一の実行日日付」と「休止する日付」が同一になっています。\n"
    "「設定モード」を変更するか「次の日は休止にする」のチェックマークをはずしてください。    \n\n"
    "[ OK ] ・・・ もう一度設定ダイアログに戻ります。\n";
// The 5:00 and 28:59 in this text follow from the day start of 5 in the default options. A test
// with another day start cannot compare against it.
const std::string kEarlyHour =
    "本鈴時刻設定で「時」の設定がオプション設定の「一日の開始時刻」より小さくなっています。         \n"
    "デフォルト処理は現在の値に２４を単純に加算した「時」で実行します。\n\n"
    "なお、現在のオプション設定では 一日の範囲は 5:00 ～ 28:59 になっています。\n\n"
    "　　　　[OK] ・・・ このままダイアログを閉じ、デフォルト処理にまかせます。\n"
    "[キャンセル] ・・・ もう一度設定ダイアログに戻ります。\n";
const std::string kDisabled =
    "「 全体の設定を有効にする 」 にチェックマークが入っていません。         \n\n"
    "　　　　[OK] ・・・ このままダイアログを閉じ、指示に従います。\n"
    "[キャンセル] ・・・ もう一度設定ダイアログに戻ります。\n";

}  // namespace

// The checks depend on each other. A disabled setting gets the kDisabled question alone, even if
// its hour is early or its date is the day off, and the kitchen setting is not asked even that. An
// enabled one is refused when its one-shot date is the day off, and asked about when its hour lies
// before the day start.
TEST(AlarmSetLogicTest, OkAsksAndRefusesAsTheValuesRequire) {
    struct Case {
        const char* name;
        // cycleDays other than 0 makes a mode 3 date repeat. The day off then skips one occurrence
        // and not the sole one, so the row with 7 passes where the row with 0 is refused.
        int enabled, mode, cycleDays, dayOffEnabled, dayOffDay, hour, settingNo;
        std::vector<PromptAnswer> answers;
        std::vector<std::string> shown;
        // Compared just for rows that show a message; in the others the value is a filler.
        PromptButtons buttons;  // of the last message
        bool closes;
    };
    const PromptButtons kOk = PromptButtons::Ok, kOkCancel = PromptButtons::OkCancel;
    // The setting's date is 2027-04-30.
    const Case cases[] = {
        {"plain", 1, 3, 0, 1, 29, 7, 2, {}, {}, kOk, true},
        {"one-shot date on its day off", 1, 3, 0, 1, 30, 7, 2, {}, {kSameDayOff}, kOk, false},
        {"repeated date on its day off", 1, 3, 7, 1, 30, 7, 2, {}, {}, kOk, true},
        {"day off not on", 1, 3, 0, 0, 30, 7, 2, {}, {}, kOk, true},
        {"daily on the date of the day off", 1, 1, 0, 1, 30, 7, 2, {}, {}, kOk, true},
        {"disabled one-shot on its day off", 0, 3, 0, 1, 30, 7, 2, {}, {kDisabled}, kOkCancel, true},
        {"hour before the day start, OK",
         1,
         1,
         0,
         0,
         1,
         3,
         2,
         {PromptAnswer::Ok},
         {kEarlyHour},
         kOkCancel,
         true},
        {"hour before the day start, Cancel",
         1,
         1,
         0,
         0,
         1,
         3,
         2,
         {PromptAnswer::Cancel},
         {kEarlyHour},
         kOkCancel,
         false},
        {"hour 27 is the same time in the logical day", 1, 1, 0, 0, 1, 27, 2, {}, {}, kOk, true},
        {"hour 5 starts the day", 1, 1, 0, 0, 1, 5, 2, {}, {}, kOk, true},
        {"disabled, OK", 0, 1, 0, 0, 1, 7, 2, {PromptAnswer::Ok}, {kDisabled}, kOkCancel, true},
        {"disabled, Cancel", 0, 1, 0, 0, 1, 7, 2, {PromptAnswer::Cancel}, {kDisabled}, kOkCancel, false},
        {"disabled kitchen setting", 0, 1, 0, 0, 1, 7, 1, {}, {}, kOk, true},
        {"disabled with an early hour asks only once", 0, 1, 0, 0, 1, 2, 2, {}, {kDisabled}, kOkCancel, true},
    };
    for (const Case& c : cases) {
        AlarmSetting s = SampleSetting();
        s.enabled = c.enabled;
        s.mode = c.mode;
        s.cycleDays = c.cycleDays;
        s.dayOffEnabled = c.dayOffEnabled;
        // The day off is kept in April 2027, so dayOffDay 30 hits the setting's own date and 29
        // misses it by a day.
        s.dayOffYear = 2027;
        s.dayOffMonth = 4;
        s.dayOffDay = c.dayOffDay;
        s.hour = c.hour;
        FakePrompt prompt;
        // Some rows expect a question but queue no answer. They expect the dialog to close, so
        // they rely on FakePrompt answering as OK when its list is empty.
        prompt.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(ConfirmOk(s, c.settingNo, Options(), prompt), c.closes) << c.name;
        // An ASSERT, because the loop below indexes prompt.shown by the number of expected texts.
        ASSERT_EQ(prompt.shown.size(), c.shown.size()) << c.name;
        for (size_t i = 0; i < c.shown.size(); ++i) {
            EXPECT_EQ(prompt.shown[i].text, c.shown[i]) << c.name;
            EXPECT_EQ(prompt.shown[i].icon, platform::PromptIcon::None) << c.name;
        }
        if (!c.shown.empty()) {
            EXPECT_EQ(prompt.shown.back().buttons, c.buttons) << c.name;
        }
    }
}

// Hour 7 passes without a question when the day starts at 5 but is early when it starts at 8. The
// range in the text must follow the option: 8 + 23 = 31.
TEST(AlarmSetLogicTest, EarlyHourQuestionNamesTheOptionsDay) {
    AlarmSetting s = SampleSetting();
    s.mode = 1;
    s.hour = 7;
    FakePrompt prompt;
    EXPECT_TRUE(ConfirmOk(s, 2, Options(8), prompt));
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_NE(prompt.shown[0].text.find("一日の範囲は 8:00 ～ 31:59 になっています。"), std::string::npos);
}

// --- enabling --------------------------------------------------------------------------

TEST(AlarmSetLogicTest, TabCaptionsMarkTheSidesInUse) {
    // The first mark stands for the main bell and the second for the pre-bell.
    AlarmSetting s = SampleSetting();
    EXPECT_EQ(TabCaption(kPageSound, s), " ●● サウンド(Ss)");
    s.mainSoundEnabled = 0;
    EXPECT_EQ(TabCaption(kPageSound, s), " ○● サウンド(Ss)");
    // The pre-bell's sound flag is still on here. Switching off the pre-bell as a whole is enough
    // to clear its mark.
    s.preEnabled = 0;
    EXPECT_EQ(TabCaption(kPageSound, s), " ○○ サウンド(Ss)");
    // Back to the full sample, since the pre-bell switched off above would keep the second mark
    // empty on the pages that follow.
    s = SampleSetting();
    s.mainMessageEnabled = 0;  // the notice still counts
    // The pre-bell loses both its message and its notice. Either one alone would keep the mark
    // filled, as the main side shows.
    s.preMessageEnabled = s.preNotifyEnabled = 0;
    EXPECT_EQ(TabCaption(kPageMessage, s), " ●○ 確認メッセージ(Dd)");
    s.mainProgramEnabled = 0;
    EXPECT_EQ(TabCaption(kPageProgram, s), " ○● プログラム起動(Pp)");
    s.preMailEnabled = 0;
    EXPECT_EQ(TabCaption(kPageMail, s), " ●○ アラームメール(Mm)");
    s.mainSwitchEnabled = 0;  // the kitchen timer still counts
    // The toolbox mark covers the switch and the kitchen timer, so both have to be off before the
    // pre-bell's mark clears.
    s.preSwitchEnabled = s.preKitchenEnabled = 0;
    EXPECT_EQ(TabCaption(kPageToolbox, s), " ●○ 道具箱(Tt)");
}

// --- time and date buttons ---------------------------------------------------------

TEST(AlarmSetLogicTest, MainBellFromNow) {
    // Seconds are dropped, so 10:15:59 plus 50 minutes is 11:05. A result before the day start
    // gets 24 added: 23:30 plus 90 minutes is 1:00, stored as 25:00 with a start of 5 but as 1:00
    // with a start of 0. 4:59 plus 1 reaches the start exactly and stays 5:00.
    struct Case {
        int hour, minute, second, minutes, dayStart, wantHour, wantMinute;
    };
    const Case cases[] = {
        {10, 15, 0, 0, 5, 10, 15},  {2, 30, 0, 0, 5, 26, 30}, {10, 15, 59, 50, 5, 11, 5},
        {23, 30, 0, 90, 5, 25, 0},  {4, 59, 0, 1, 5, 5, 0},   {23, 30, 0, 90, 0, 1, 0},
        {12, 0, 0, 1440, 5, 12, 0},
    };
    for (const Case& c : cases) {
        AlarmSetting s = SampleSetting();
        SetMainBellFromNow(s, c.minutes, common::MakeLocalTime(2026, 3, 2, c.hour, c.minute, c.second),
                           Options(c.dayStart));
        EXPECT_EQ(s.hour, c.wantHour) << c.hour << ":" << c.minute << " + " << c.minutes;
        EXPECT_EQ(s.minute, c.wantMinute) << c.hour << ":" << c.minute << " + " << c.minutes;
        // 30 is the day in the sample setting. It stays even where the minutes pass midnight,
        // because the function sets just hour and minute.
        EXPECT_EQ(s.dateDay, 30);  // dates untouched
    }
}

// An hour before the day start of 5 counts as the previous date, and shift then adds one day. At
// 3:00 on 2 March the logical today is therefore 1 March and tomorrow is 2 March. The rows with 1
// March and 28 February check that both steps cross a month end.
TEST(AlarmSetLogicTest, LogicalTodayAndTomorrow) {
    struct Case {
        int month, day, hour;
        bool shift;
        int wantMonth, wantDay;
    };
    const Case cases[] = {
        {3, 2, 3, false, 3, 1},  {3, 2, 3, true, 3, 2},   {3, 2, 12, false, 3, 2}, {3, 2, 12, true, 3, 3},
        {3, 1, 4, false, 2, 28}, {2, 28, 23, true, 3, 1}, {3, 2, 5, false, 3, 2},
    };
    for (const Case& c : cases) {
        const std::tm t =
            LogicalToday(common::MakeLocalTime(2026, c.month, c.day, c.hour, 0, 0), c.shift, Options());
        // tm_mon counts from 0, hence the added 1.
        EXPECT_EQ(t.tm_mon + 1, c.wantMonth) << c.month << "/" << c.day << " " << c.hour << " " << c.shift;
        EXPECT_EQ(t.tm_mday, c.wantDay) << c.month << "/" << c.day << " " << c.hour << " " << c.shift;
    }
}

// --- buttons that act -------------------------------------------------------------

namespace {

// The context holds pointers to the prompt, shell and clock of the same object. They are declared
// before it and so exist when it is built. A copied fixture would still point into the first one,
// so the tests use it in place.
struct ButtonFixture {
    TempDir dir;
    FakePrompt prompt;
    FakeShell shell;
    common::FixedClock clock{common::MakeLocalTime(2026, 3, 2, 10, 0, 0)};
    // The three folders are the same temporary one, so whatever the buttons create can be found
    // under f.dir.
    AlarmSetContext ctx{dir.path(), dir.path(), dir.path(), &prompt, &shell, &clock};
    AlarmOptions options = Options();
    AlarmSetting s = SampleSetting();
};

const std::string kNoSoundStart =
    "以下の指定されたサウンドファイル名は有効なファイル名(パス名)ではありません。         \n";

}  // namespace

TEST(AlarmSetLogicTest, PreviewPlaysTheFileOrTheDefaultAndReportsAMissingOne) {
    ButtonFixture f;
    // The files just have to exist. The recording backend notes the path and plays nothing, so
    // their content is of no importance.
    f.dir.Write("bell.wav", "RIFF");
    f.dir.Write("default.wav", "RIFF");
    RecordingSoundBackend backend;
    CSoundPlayer player(backend);

    common::SetFieldText(f.s.mainSoundFile, f.dir / "bell.wav");
    EXPECT_TRUE(PreviewSound(f.s, BellKind::Main, f.options, player, f.ctx));
    // A second play stops the first.
    EXPECT_TRUE(PreviewSound(f.s, BellKind::Main, f.options, player, f.ctx));
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"wave " + (f.dir / "bell.wav"), "stop wave",
                                                       "wave " + (f.dir / "bell.wav")}));

    // With no file of its own the pre-bell falls back to the default sound from the options.
    f.s.preSoundFile[0] = '\0';
    common::SetFieldText(f.options.defaultPreSound, f.dir / "default.wav");
    backend.calls.clear();
    EXPECT_TRUE(PreviewSound(f.s, BellKind::Pre, f.options, player, f.ctx));
    EXPECT_EQ(backend.calls.back(), "wave " + (f.dir / "default.wav"));

    backend.calls.clear();
    // The default from above is still set and exists, yet it does not step in for a file that is
    // named but missing. The user gets a report instead.
    common::SetFieldText(f.s.preSoundFile, f.dir / "gone.wav");
    EXPECT_FALSE(PreviewSound(f.s, BellKind::Pre, f.options, player, f.ctx));
    // The default sound from the preview before is still the player's last one. An empty list
    // shows that a failed preview neither starts a sound nor stops the earlier one.
    EXPECT_TRUE(backend.calls.empty());
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text,
              kNoSoundStart +
                  "「予鈴音ファイル」もしくはオプションの「デフォルトファイル名」を確認してください。\n\n" +
                  "指定されたサウンドファイル名： " + (f.dir / "gone.wav"));

    // Nothing named anywhere: reported, not the program folder played.
    f.s.mainSoundFile[0] = '\0';
    // The setting and the options are both empty now, so the report ends with an empty file name.
    f.options.defaultMainSound[0] = '\0';
    EXPECT_FALSE(PreviewSound(f.s, BellKind::Main, f.options, player, f.ctx));
    ASSERT_EQ(f.prompt.shown.size(), 2u);
    EXPECT_EQ(f.prompt.shown[1].text,
              kNoSoundStart +
                  "「本鈴音ファイル」もしくはオプションの「デフォルトファイル名」を確認してください。\n\n" +
                  "指定されたサウンドファイル名： ");
}

TEST(AlarmSetLogicTest, ProgramTestStartsTheShownProgram) {
    ButtonFixture f;
    f.dir.Write("prog", "#!/bin/sh\n");
    common::SetFieldText(f.s.mainProgramFile, f.dir / "prog");
    common::SetFieldText(f.s.mainProgramParams, "-x 1");
    f.s.mainProgramShow = 1;
    EXPECT_FALSE(RunProgramTest(f.s, BellKind::Main, f.options, f.ctx));
    EXPECT_EQ(f.shell.calls, (std::vector<ShellCall>{{f.dir / "prog", "-x 1", ShowMode::Minimized}}));
    EXPECT_TRUE(f.prompt.shown.empty());

    f.shell.result = platform::kShellAccessDenied;
    EXPECT_FALSE(RunProgramTest(f.s, BellKind::Main, f.options, f.ctx));
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "実行ファイルが実行不能です。");

    f.shell.calls.clear();
    common::SetFieldText(f.s.preProgramFile, f.dir / "missing");
    EXPECT_FALSE(RunProgramTest(f.s, BellKind::Pre, f.options, f.ctx));
    f.s.preProgramFile[0] = '\0';
    EXPECT_FALSE(RunProgramTest(f.s, BellKind::Pre, f.options, f.ctx));
    EXPECT_TRUE(f.shell.calls.empty());
    ASSERT_EQ(f.prompt.shown.size(), 3u);
    EXPECT_EQ(f.prompt.shown[1].text, "指定の実行ファイルが存在しません。");
    EXPECT_EQ(f.prompt.shown[2].text, "指定の実行ファイルが存在しません。");
}

TEST(AlarmSetLogicTest, ProgramTestShowsWhyParametersCannotBeSplit) {
    ButtonFixture f;
    f.dir.Write("prog", "#!/bin/sh\n");
    common::SetFieldText(f.s.mainProgramFile, f.dir / "prog");
    common::SetFieldText(f.s.mainProgramParams, "it's late");
    EXPECT_FALSE(RunProgramTest(f.s, BellKind::Main, f.options, f.ctx));
    EXPECT_TRUE(f.shell.calls.empty());
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, platform::ShellWordsProblem("it's late"));
    EXPECT_NE(std::string::npos, f.prompt.shown[0].text.find("3 文字目の引用符 ' が閉じていません"));

    // The shutdown tool's own parameters in its test.
    f.dir.Write("tool", "#!/bin/sh\n");
    common::SetFieldText(f.s.mainProgramFile, "///SHUTDOWN");
    common::SetFieldText(f.options.shutdownToolPath, f.dir / "tool");
    common::SetFieldText(f.options.shutdownToolParams, "-m \"now");
    f.prompt.answers = {PromptAnswer::Yes};
    EXPECT_FALSE(RunProgramTest(f.s, BellKind::Main, f.options, f.ctx));
    EXPECT_TRUE(f.shell.calls.empty());
    EXPECT_EQ(f.prompt.shown.back().text, platform::ShellWordsProblem("-m \"now"));
}

TEST(AlarmSetLogicTest, ShutdownTestAsksAndStartsTheToolWithItsOwnParameters) {
    const std::string question =
        "シャットダウンを実行しますか？\n\n"
        "今ここで実際にシャットダウンを実行すると現在の設定画面の内容は\n"
        "保存ディスクへ反映されません。シャットダウンツールが起動される\n"
        "ことだけを確認することをお勧めします。\n"
        "(※本番ではこのメッセージは表示されません)";
    ButtonFixture f;
    f.dir.Write("tool", "#!/bin/sh\n");
    common::SetFieldText(f.s.mainProgramFile, "///shutdown");
    common::SetFieldText(f.s.mainProgramParams, "-t 0");
    f.s.mainProgramShow = 2;
    common::SetFieldText(f.options.shutdownToolPath, f.dir / "tool");
    common::SetFieldText(f.options.shutdownToolParams, "-s");

    f.prompt.answers = {PromptAnswer::No};
    EXPECT_FALSE(RunProgramTest(f.s, BellKind::Main, f.options, f.ctx));
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, question);
    EXPECT_EQ(f.prompt.shown[0].buttons, PromptButtons::YesNo);
    EXPECT_TRUE(f.shell.calls.empty());

    EXPECT_TRUE(RunProgramTest(f.s, BellKind::Main, f.options, f.ctx));
    EXPECT_EQ(f.shell.calls, (std::vector<ShellCall>{{f.dir / "tool", "-s", ShowMode::Maximized}}));
    // The test writes no file.
    EXPECT_FALSE(std::filesystem::exists(f.dir / "Chimko.alm"));

    f.shell.result = platform::kShellFileNotFound;
    EXPECT_FALSE(RunProgramTest(f.s, BellKind::Main, f.options, f.ctx));
    EXPECT_EQ(f.prompt.shown.back().text, "実行ファイルが実行不能です。");

    common::SetFieldText(f.options.shutdownToolPath, f.dir / "no-tool");
    f.shell.calls.clear();
    EXPECT_FALSE(RunProgramTest(f.s, BellKind::Main, f.options, f.ctx));
    EXPECT_EQ(f.prompt.shown.back().text, "シャットダウンツールが存在しません。");
    EXPECT_TRUE(f.shell.calls.empty());
}

TEST(AlarmSetLogicTest, MailTestHandsTheShownMailToTheSender) {
    ButtonFixture f;
    std::filesystem::create_directory(f.dir / "wt");
    common::SetFieldText(f.options.mailSenderFolder, f.dir / "wt/");
    f.s.mainMailAttachEnabled = 0;
    f.s.mainMailAppendBody = 0;

    EXPECT_FALSE(RunMailTest(f.s, 7, BellKind::Main, f.options, f.ctx));
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_NE(f.prompt.shown[0].text.find("に存在しません。"), std::string::npos);
    EXPECT_TRUE(f.shell.calls.empty());

    f.dir.Write("wt/Wingtap", "#!/bin/sh\n");
    EXPECT_TRUE(RunMailTest(f.s, 7, BellKind::Main, f.options, f.ctx));
    ASSERT_EQ(f.shell.calls.size(), 1u);
    EXPECT_EQ(f.shell.calls[0].file, f.dir / "wt/Wingtap");
    EXPECT_EQ(f.shell.calls[0].show, ShowMode::Normal);
    EXPECT_NE(f.dir.Read("wt/WtpSendInf_007m.txt").find("yamada@example.com"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(f.dir / "wtp_007.txt"));
}

TEST(AlarmSetLogicTest, BodyTextIsCreatedAndOpenedForAnEnabledMail) {
    ButtonFixture f;
    f.s.preMailEnabled = 0;
    EXPECT_FALSE(EditExtraBody(f.s, 9, BellKind::Pre, f.ctx));
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "予鈴にチェックを入れてください。");
    EXPECT_FALSE(std::filesystem::exists(f.dir / "wtptexts_009.txt"));

    EXPECT_TRUE(EditExtraBody(f.s, 9, BellKind::Main, f.ctx));
    EXPECT_TRUE(std::filesystem::exists(f.dir / "wtptextm_009.txt"));
    EXPECT_EQ(f.dir.Read("wtptextm_009.txt"), "");
    EXPECT_EQ(f.shell.calls, (std::vector<ShellCall>{{f.dir / "wtptextm_009.txt", "", ShowMode::Normal}}));

    // An existing text is kept as it is.
    f.dir.Write("wtptextm_009.txt", "追記");
    f.shell.result = platform::kShellOutOfResources;
    EXPECT_FALSE(EditExtraBody(f.s, 9, BellKind::Main, f.ctx));
    EXPECT_EQ(f.prompt.shown.back().text, "テキストエディタ(メモ帳など)が実行不能です。");
    EXPECT_EQ(f.dir.Read("wtptextm_009.txt"), "追記");
}
