// Texts of the schedule list and the settings list (Shift-JIS, as stored).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "chimko/scheduler/list_texts.h"
#include "chimko/scheduler/schedule.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "common/sjis.h"

using chimko::AlarmSetting;
using chimko::CChimkoDoc;

namespace {

// Runs while the program starts, before main, so the times made by T in the tests are Tokyo times
// on whatever machine runs them. tzset makes the C library take up the changed variable; the final
// true only gives the constant a value.
const bool kTokyo = (setenv("TZ", "Asia/Tokyo", 1), tzset(), true);

time_t T(int y, int mo, int d, int h, int mi, int s = 0) { return common::MakeLocalTime(y, mo, d, h, mi, s); }

std::string Sjis(const char* utf8) { return common::Utf8ToSjis(utf8).text; }

// The clock stands before doc because members are built in the order of their declaration and doc
// is handed the clock when it is built.
struct TestDoc {
    common::FixedClock clock{T(2026, 3, 10, 12, 0)};
    CChimkoDoc doc{"/nonexistent-chimko-scheduler-test/Chimko", clock};
    chimko::ScheduleTable table;
};

// Setting 2 every day at 02:30 (26:30) with a pre-bell, setting 7 at 23:00.
void TwoSettings(CChimkoDoc& doc) {
    // The index is the setting number less one: settings[1] is shown as "02" and settings[6] as
    // "07".
    AlarmSetting& a = doc.settings[1];
    a.enabled = 1;
    a.mode = 1;
    a.hour = 2;
    a.minute = 30;
    a.preEnabled = 1;
    a.preMinutes = 10;
    common::SetFieldText(a.title, Sjis("朝会"));
    a.mainSoundEnabled = 1;
    a.mainNotifyEnabled = 1;
    a.mainKitchenEnabled = 1;
    a.preMailEnabled = 1;
    a.preProgramEnabled = 1;

    AlarmSetting& b = doc.settings[6];
    b.enabled = 1;
    b.mode = 1;
    b.hour = 23;
    b.minute = 0;
    b.preEnabled = 0;
    b.preSoundEnabled = 1;  // no pre-bell: no lower-case marks anywhere
    common::SetFieldText(b.title, "b");
    b.mainProgramEnabled = 1;
    b.mainMailEnabled = 1;
    b.mainMessageEnabled = 1;
}

// Joins the five columns with bars and converts the joined row to UTF-8, so that the expected rows
// can be written as readable text.
std::vector<std::string> Flatten(const std::vector<chimko::ScheduleListRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        out.push_back(
            common::SjisToUtf8Lossy(r.kind + "|" + r.date + "|" + r.time + "|" + r.marks + "|" + r.title));
    }
    return out;
}

TEST(ScheduleListRows, GeneralExtendedAndMainBellsOnly) {
    TestDoc t;
    TwoSettings(t.doc);
    chimko::BuildSchedule(t.doc, t.table, T(2026, 3, 10, 22, 0));
    chimko::SortSchedule(t.table);

    // The first column is T for a main bell or * for a pre-bell, then the setting number. The
    // pre-bell of setting 2 falls at 02:30 less 10 minutes, 02:20. The marks have five places, S D
    // P M T, in capitals for a main bell and small letters for a pre-bell. D stands for the notify
    // switch of setting 2 as well as for the message switch of setting 7.
    EXPECT_EQ(Flatten(chimko::ScheduleListRows(t.doc, t.table, false, false)),
              (std::vector<std::string>{"T07|26/03/10(火)|23:00|_DPM_|b", "*02|26/03/11(水)|02:20|__pm_|朝会",
                                        "T02|26/03/11(水)|02:30|SD__T|朝会"}));
    // With the first flag set, hours after midnight count on from the day before: 02:20 on the
    // 11th becomes 26:20 on the 10th, date column included, while 23:00 stays as it is.
    EXPECT_EQ(Flatten(chimko::ScheduleListRows(t.doc, t.table, true, false)),
              (std::vector<std::string>{"T07|26/03/10(火)|23:00|_DPM_|b", "*02|26/03/10(火)|26:20|__pm_|朝会",
                                        "T02|26/03/10(火)|26:30|SD__T|朝会"}));
    EXPECT_EQ(
        Flatten(chimko::ScheduleListRows(t.doc, t.table, true, true)),
        (std::vector<std::string>{"T07|26/03/10(火)|23:00|_DPM_|b", "T02|26/03/10(火)|26:30|SD__T|朝会"}));
    // Hidden from the list, the pre-bell is still the next due entry.
    chimko::CDueQueue queue;
    queue.Table() = t.table;
    queue.Pick();
    ASSERT_TRUE(queue.Next().has_value());
    // 23:00 on the 10th comes before both bells of setting 2, which ring at 02:20 and 02:30 on the
    // 11th.
    EXPECT_EQ(queue.Next()->bell.settingNo, 7);
    EXPECT_EQ(t.table.count, 3);
}

TEST(ScheduleListRows, PreBellMarksNeedThePreBellSwitch) {
    TestDoc t;
    TwoSettings(t.doc);
    chimko::BuildSchedule(t.doc, t.table, T(2026, 3, 10, 22, 0));
    chimko::SortSchedule(t.table);
    // Switched off after the build: the row stays, its letters go.
    t.doc.settings[1].preEnabled = 0;
    // Row 1 is the 02:20 pre-bell. Its marks are read from the settings when the rows are made,
    // not kept from the build, so "__pm_" turns into "_____".
    EXPECT_EQ(chimko::ScheduleListRows(t.doc, t.table, false, false)[1].marks, "_____");
}

TEST(ScheduleListRows, EmptyTableGivesNoRows) {
    TestDoc t;
    EXPECT_TRUE(chimko::ScheduleListRows(t.doc, t.table, false, false).empty());
}

TEST(SettingsListRows, ColumnsAndMarkPositionsInShiftJisBytes) {
    TestDoc t;
    TwoSettings(t.doc);
    AlarmSetting& c = t.doc.settings[9];  // setting 10: disabled, repeating, every mark
    c.enabled = 0;
    c.hour = 27;
    c.minute = 5;
    c.repeatEnabled = 1;
    c.repeatInterval = 45;
    c.repeatCount = 12;
    c.preEnabled = 1;
    // Main and pre-bell switches are set in pairs, one pair for each letter, so that the ten mark
    // places are filled as "SsDdPpMmTt".
    c.mainSoundEnabled = c.preSoundEnabled = 1;
    c.mainMessageEnabled = c.preNotifyEnabled = 1;
    c.mainProgramEnabled = c.preProgramEnabled = 1;
    c.mainMailEnabled = c.preMailEnabled = 1;
    c.mainSwitchEnabled = c.preKitchenEnabled = 1;

    const auto rows = chimko::SettingsListRows(t.doc);
    ASSERT_EQ(rows.size(), 50u);

    const auto& r2 = rows[1];
    EXPECT_EQ(r2.number, "02");
    EXPECT_EQ(r2.time, "02:30");
    EXPECT_EQ(r2.repeat, Sjis("  … "));
    EXPECT_EQ(r2.marks, Sjis("● S_D__p_mT_"));
    EXPECT_EQ(r2.marks, std::string("\x81\x9c S_D__p_mT_"));  // "●" is two bytes
    EXPECT_EQ(r2.title, Sjis("朝会"));

    EXPECT_EQ(rows[6].marks, Sjis("● __D_P_M___"));  // pre-bell off: no "s"

    const auto& r10 = rows[9];
    EXPECT_EQ(r10.number, "10");
    // An hour past 23 is shown as entered; 27:05 is not turned into 03:05.
    EXPECT_EQ(r10.time, "27:05");
    EXPECT_EQ(r10.repeat, " 45#12");
    // A disabled setting swaps the leading "●" for "…" but keeps its letters.
    EXPECT_EQ(r10.marks, Sjis("… SsDdPpMmTt"));

    EXPECT_EQ(rows[49].number, "50");
    EXPECT_EQ(rows[49].marks, Sjis("… __________"));
}

}  // namespace
