// Options file: defaults, the four layouts, the version message.
#include <gtest/gtest.h>

#include <cstring>

#include <climits>

#include "chimko/scheduler/clock_texts.h"
#include "chimko/scheduler/schedule.h"
#include "chimko/store/alarm_file_commands.h"
#include "chimko/store/chimko_doc.h"
#include "common/record_io.h"
#include "common/sjis.h"
#include "support/fake_prompt.h"
#include "support/temp_dir.h"

using namespace chimko;

namespace {

std::string Sjis(const char* utf8) { return common::Utf8ToSjis(utf8).text; }

struct OptionsFixture : ::testing::Test {
    TempDir dir;
    FakePrompt prompt;
    common::FixedClock clock{common::MakeLocalTime(2026, 12, 14, 9, 30)};
    // The document as the program starts it: made, then what its loads found
    // reported.
    std::unique_ptr<CChimkoDoc> NewDoc(const std::string& exeName = "Chimko") {
        auto doc = std::make_unique<CChimkoDoc>(dir / exeName, clock);
        // Problems met while loading reach the prompt through this call. Without it prompt.shown
        // would stay empty and the tests of messages would prove nothing.
        ReportConstructionLoads(*doc, prompt);
        return doc;
    }
};

// An options file of the given size written field by field at the offsets of
// that layout, with distinctive values.
std::string BuildOptions(int size) {
    // Starts as zeros, so each text copied in below without its terminator is still ended by the
    // byte after it, and fields not written read as 0 or empty.
    std::string b(size, '\0');
    const bool current = size == 2040;
    // Offsets below are those of the current layout. The missing field is 4 bytes at offset 16, so
    // in an older file what follows it lies 4 lower: offset 20 becomes 16, and 1780 becomes 1776.
    const int shift = current ? 0 : 4;  // the older layouts lack extendedViewAtStart
    // The four numbers at 0 to 12 stand before the missing field and do not move. The text helper
    // needs no such test, as its smallest offset is 48.
    auto i32 = [&](int off, int32_t v) { common::WriteI32(b.data() + (off > 12 ? off - shift : off), v); };
    auto text = [&](int off, const std::string& t) {
        std::memcpy(b.data() + off - shift, t.data(), t.size());
    };
    i32(0, 1);
    i32(4, 321);
    i32(8, 123);
    i32(12, 7);
    if (current) i32(16, 1);
    i32(20, 1);
    i32(24, 1);
    i32(28, 42);
    i32(32, 1);
    i32(36, 900);
    i32(40, 240);
    i32(44, 45);
    text(48, "/snd/main.wav");
    text(304, "/snd/pre.wav");
    text(560, "/snd/kitchen.wav");
    text(816, "3.00 / 4.30");
    text(944, "/opt/wingtap/");
    i32(1200, 0);
    text(1204, "/data/my.alm");
    text(1460, "/sbin/poweroff");
    text(1716, "-f");
    // Each older size ends where the next group begins. The notify port at 1780 - 4 = 1776 is just
    // past the end of the smallest layout, and the title at 1912 - 4 = 1908 is just past the end
    // of the next one. Writing them without these checks would overrun the buffer.
    if (size >= 1908) {
        i32(1780, 10001);
        text(1784, "kitchen-pc");
        // The names are 32 bytes apart, so 96 is entry 3. Entries 1 and 2 stay empty, which shows
        // that gaps survive the conversion.
        text(1784 + 96, "study");
    }
    if (size >= 2036) text(1912, Sjis("お知らせ"));
    return b;
}

}  // namespace

TEST_F(OptionsFixture, NoFileGivesTheDefaults) {
    dir.Write("Malarm.wav", "RIFF");
    auto doc = NewDoc();
    const AlarmOptions& o = doc->options;
    EXPECT_EQ(o.dayStartHour, 5);
    EXPECT_EQ(o.mainMessageSeconds, 600);
    EXPECT_EQ(o.preMessageSeconds, 180);
    EXPECT_EQ(o.kitchenMessageSeconds, 30);
    EXPECT_EQ(o.notifyPort, 9912);
    EXPECT_EQ(o.windowLeft, 64);
    EXPECT_EQ(o.windowTop, 0);
    EXPECT_EQ(o.kitchenSettingNo, 1);
    EXPECT_EQ(o.saveAlarmFile, 1);
    EXPECT_EQ(std::string(o.notifyTitle), Sjis("Chimko からのメッセージです"));
    EXPECT_EQ(std::string(o.kitchenTimes), "1.00 / 2.00 / 3.00 / 5.00 / 10.00 / 15.00 / 30.00");
    EXPECT_EQ(doc->AlarmFilePath(), dir / "Chimko.alm");
    EXPECT_EQ(std::string(o.mailSenderFolder), dir.path());
    // Only the sound files that exist become defaults.
    EXPECT_EQ(std::string(o.defaultMainSound), dir / "Malarm.wav");
    EXPECT_STREQ(o.defaultPreSound, "");
    EXPECT_STREQ(o.kitchenSound, "");
    EXPECT_EQ(doc->BundledSoundPath("CloseBell.wav"), dir / "CloseBell.wav");
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(OptionsFixture, RenamedExecutableUsesItsOwnFiles) {
    dir.Write("Wecker.cfg", BuildOptions(2040));
    auto doc = NewDoc("Wecker");
    EXPECT_EQ(doc->OptionsFilePath(), dir / "Wecker.cfg");
    EXPECT_EQ(doc->options.windowLeft, 321);
    // The file holds a path of its own, and defaults fill in a path only where it is empty.
    // Clearing it first lets the name built from the executable appear.
    doc->options.alarmFilePath[0] = '\0';
    CChimkoDoc::ApplyOptionDefaults(doc->options, dir.path(), dir.path(), doc->BaseName());
    EXPECT_EQ(doc->AlarmFilePath(), dir / "Wecker.alm");
}

struct OldOptionsCase {
    int size;
    bool hasNotify, hasTitle;
};

// OptionsFixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class OptionsLayoutTest : public OptionsFixture, public ::testing::WithParamInterface<OldOptionsCase> {};

TEST_P(OptionsLayoutTest, ConvertsFieldByFieldAndWritesTheCurrentLayout) {
    const auto c = GetParam();
    dir.Write("Chimko.cfg", BuildOptions(c.size));
    auto doc = NewDoc();
    EXPECT_TRUE(prompt.shown.empty());
    const AlarmOptions& o = doc->options;
    EXPECT_EQ(o.nec98Workaround, 1);
    EXPECT_EQ(o.windowLeft, 321);
    EXPECT_EQ(o.windowTop, 123);
    EXPECT_EQ(o.dayStartHour, 7);
    // Older files have no such field, so it must read as 0 and not pick up the 1 that now stands
    // at offset 16.
    EXPECT_EQ(o.extendedViewAtStart, c.size == 2040 ? 1 : 0);
    EXPECT_EQ(o.startMinimized, 1);
    EXPECT_EQ(o.titleAlwaysClock, 1);
    EXPECT_EQ(o.kitchenSettingNo, 42);
    EXPECT_EQ(o.useMailSender, 1);
    EXPECT_EQ(o.mainMessageSeconds, 900);
    EXPECT_EQ(o.preMessageSeconds, 240);
    EXPECT_EQ(o.kitchenMessageSeconds, 45);
    EXPECT_STREQ(o.defaultMainSound, "/snd/main.wav");
    EXPECT_STREQ(o.defaultPreSound, "/snd/pre.wav");
    EXPECT_STREQ(o.kitchenSound, "/snd/kitchen.wav");
    EXPECT_STREQ(o.kitchenTimes, "3.00 / 4.30");
    EXPECT_STREQ(o.mailSenderFolder, "/opt/wingtap/");
    EXPECT_EQ(o.saveAlarmFile, 0);
    EXPECT_STREQ(o.alarmFilePath, "/data/my.alm");
    EXPECT_STREQ(o.shutdownToolPath, "/sbin/poweroff");
    EXPECT_STREQ(o.shutdownToolParams, "-f");
    // Fields beyond the end of a short file keep their defaults; they are not zeroed.
    EXPECT_EQ(o.notifyPort, c.hasNotify ? 10001 : 9912);
    EXPECT_STREQ(o.notifyComputers[0], c.hasNotify ? "kitchen-pc" : "");
    EXPECT_STREQ(o.notifyComputers[1], "");
    EXPECT_STREQ(o.notifyComputers[3], c.hasNotify ? "study" : "");
    EXPECT_EQ(std::string(o.notifyTitle),
              c.hasTitle ? Sjis("お知らせ") : Sjis("Chimko からのメッセージです"));

    ASSERT_TRUE(doc->SaveOptions());
    const std::string written = dir.Read("Chimko.cfg");
    // Whatever size was read, saving writes the current layout, so an old file is converted by the
    // first save.
    ASSERT_EQ(written.size(), 2040u);
    EXPECT_EQ(written, common::RecordBytes(doc->options));
}

INSTANTIATE_TEST_SUITE_P(Sizes, OptionsLayoutTest,
                         ::testing::Values(OldOptionsCase{2040, true, true}, OldOptionsCase{2036, true, true},
                                           OldOptionsCase{1908, true, false},
                                           OldOptionsCase{1776, false, false}));

TEST_F(OptionsFixture, WrongSizeShowsTheVersionMessageAndKeepsDefaults) {
    // 2000 is none of the four known sizes. The filler is not zero, so a field taken from this
    // file by mistake would differ from its default.
    dir.Write("Chimko.cfg", std::string(2000, '\x11'));
    auto doc = NewDoc();
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text,
              "環境設定ファイルのバージョンが違います。オプションを再設定してください。");
    EXPECT_EQ(prompt.shown[0].buttons, platform::PromptButtons::Ok);
    EXPECT_EQ(doc->options.dayStartHour, 5);
    ASSERT_TRUE(doc->SaveOptions());
    EXPECT_EQ(dir.Read("Chimko.cfg").size(), 2040u);
}

TEST_F(OptionsFixture, WindowsAlarmPathIsLookedForInTheProgramFolder) {
    std::string o = BuildOptions(2040);
    // Clears the whole field, from 1204 up to the next one at 1460, so the new path is followed by
    // zeros.
    std::memset(o.data() + 1204, 0, 256);
    std::string win = "C:\\Program Files\\Chimko\\Alarm.alm";
    std::memcpy(o.data() + 1204, win.data(), win.size());
    dir.Write("Chimko.cfg", o);
    auto doc = NewDoc();
    // Only the name after the last backslash is kept; the drive and folders of the stored path are
    // dropped.
    EXPECT_EQ(doc->AlarmFilePath(), dir / "Alarm.alm");
}

// 0 and 23 are the ends of the valid range. A value outside it is replaced by 5, not clamped, so
// 24 does not become 23.
TEST(DayStartHourTest, HoursOfADayAreKeptAnythingElseIsTheDefault) {
    const struct {
        int32_t stored;
        int used;
    } cases[] = {{0, 0}, {5, 5}, {10, 10}, {23, 23}, {24, 5}, {-1, 5}, {INT_MAX, 5}, {INT_MIN, 5}};
    for (auto c : cases) {
        AlarmOptions o{};
        o.dayStartHour = c.stored;
        EXPECT_EQ(DayStartHour(o), c.used) << c.stored;
    }
}

// A damaged options file: the clock texts and the schedule work with the default
// hour, and the stored value goes back to the file unchanged.
TEST_F(OptionsFixture, DamagedDayStartHourIsComputedAsTheDefaultAndKept) {
    std::string file = BuildOptions(2040);
    common::WriteI32(file.data() + 12, INT_MAX);
    dir.Write("Chimko.cfg", file);
    auto doc = NewDoc();
    // Loading neither corrects nor reports the value. The correction is made where the hour is
    // used, which is what lets the save below write it back.
    ASSERT_EQ(doc->options.dayStartHour, INT_MAX);

    AlarmSetting& s = doc->settings[0];
    s.enabled = 1;
    s.hour = 2;
    s.minute = 30;
    s.preEnabled = 0;
    const time_t now = common::MakeLocalTime(2026, 12, 14, 9, 30);
    chimko::ScheduleTable table;
    BuildSchedule(*doc, table, now);
    ASSERT_EQ(table.count, 1);
    // 02:30 before the day start of 5: shown as 26:30 of the day before.
    EXPECT_STREQ(table.rows[0].extendedTime, "26:30");
    // At 09:30 on the 14th the next 02:30 falls on the 15th. Being before 5, it counts as hour 24
    // + 2 of the 14th, so the date goes back a day as well.
    EXPECT_EQ(common::SjisToUtf8Lossy(table.rows[0].extendedDate), "2026/12/14(月)");
    const chimko::CDueQueue nothingNext;
    // The current time is past 5, so the caption keeps the ordinary hour and date. With INT_MAX
    // taken as it stands, every hour would come before the day start.
    EXPECT_EQ(MakeCountdownUpdate(*doc, nothingNext, now + 15).caption, " 09:30:15 - 12/14(月)");

    ASSERT_TRUE(doc->SaveOptions());
    EXPECT_EQ(common::ReadI32(dir.Read("Chimko.cfg").data() + 12), INT_MAX);
}
