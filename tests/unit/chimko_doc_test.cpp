// Document construction and the exit-time writes.
#include <gtest/gtest.h>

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
    std::unique_ptr<CChimkoDoc> NewDoc() {
        return std::make_unique<CChimkoDoc>(dir / "Chimko", prompt, clock);
    }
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
    EXPECT_EQ(doc->confirmOnClose, 1);
    EXPECT_EQ(doc->fileVersion, 125);
    EXPECT_EQ(doc->scheduleCount, 0);
    EXPECT_EQ(doc->nextSettingNo, 0);
    for (const auto& p : doc->pendingSameTime) {
        EXPECT_EQ(p.settingNo, 0);
        EXPECT_EQ(p.isPreBell, -1);
    }
    EXPECT_EQ(std::string(doc->programFolder), dir.path());
}

TEST_F(DocTest, KitchenSettingFromTheOptionsFileGetsTheReservedTitle) {
    {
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
    for (const auto& s : doc->settings) EXPECT_STREQ(s.title, "");
}

TEST_F(DocTest, ExitWritesPositionAlarmFileThenOptions) {
    auto doc = NewDoc();
    doc->settings[4].enabled = 1;
    WriteFilesAtExit(*doc, 300, 200);
    auto again = NewDoc();
    EXPECT_EQ(again->options.windowLeft, 300);
    EXPECT_EQ(again->options.windowTop, 200);
    EXPECT_EQ(again->settings[4].enabled, 1);
}

TEST_F(DocTest, WithoutSaveAlarmFileSettingsAreLostButPositionIsKept) {
    auto doc = NewDoc();
    doc->options.saveAlarmFile = 0;
    doc->settings[4].enabled = 1;
    WriteFilesAtExit(*doc, 11, 22);
    EXPECT_FALSE(common::FileExists(dir / "Chimko.alm"));
    auto again = NewDoc();
    EXPECT_EQ(again->settings[4].enabled, 0);
    EXPECT_EQ(again->options.windowLeft, 11);
    EXPECT_EQ(again->options.windowTop, 22);
}

TEST_F(DocTest, TitleOfExactly127BytesFits) {
    auto doc = NewDoc();
    std::string title(127, 'a');
    EXPECT_TRUE(common::SetFieldText(doc->settings[0].title, title));
    ASSERT_TRUE(doc->SaveAlarmFile(dir / "t.alm"));
    auto again = NewDoc();
    ASSERT_EQ(again->LoadAlarmFile(dir / "t.alm"), AlarmLoadResult::Loaded);
    EXPECT_EQ(std::string(again->settings[0].title), title);
}
