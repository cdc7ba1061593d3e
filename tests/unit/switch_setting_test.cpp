// The switch action: which flag of which setting a bell changes, and when it
// changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "chimko/actions/switch_setting.h"
#include "support/scheduler_test_doc.h"

using namespace chimko;

TEST(SwitchSettingTest, ActionsOnTargets) {
    struct Case {
        const char* what;
        int b;         // bell kind rung
        int switchOn;  // enabled field of that bell kind
        int target;
        int action;
        int targetBefore;  // enabled flag of setting 3 (the usual target) before
        int result;
        int targetAfter;
    };
    const Case cases[] = {
        {"disable an enabled target", 0, 1, 3, 0, 1, kActionRanMain, 0},
        {"disable a disabled target", 0, 1, 3, 0, 0, kActionRanMain, 0},
        {"enable a disabled target", 0, 1, 3, 1, 0, kActionRanMain, 1},
        {"enable an enabled target", 0, 1, 3, 1, 1, kActionRanMain, 1},
        {"flip an enabled target", 0, 1, 3, 2, 1, kActionRanMain, 0},
        {"flip a disabled target", 0, 1, 3, 2, 0, kActionRanMain, 1},
        {"any other action flips", 0, 1, 3, 9, 0, kActionRanMain, 1},
        {"a stored flag other than 0 flips to 0", 0, 1, 3, 2, 5, kActionRanMain, 0},
        {"pre-bell result", 1, 1, 3, 1, 0, kActionRanPre, 1},
        {"switch off", 0, 0, 3, 1, 0, kActionNotEnabled, 0},
        {"switch field not 1", 1, 2, 3, 1, 0, kActionNotEnabled, 0},
        {"target 0", 0, 1, 0, 1, 0, kActionFailed, 0},
        {"target 51", 1, 1, 51, 1, 0, kActionFailed, 0},
        {"target -1", 0, 1, -1, 2, 0, kActionFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scheduler_test::TestDoc t;
        AlarmSetting& s = *t.doc.Setting(10);
        s.enabled = 1;
        // Only the fields of the rung bell kind count: the other kind points
        // elsewhere and would do the opposite.
        (c.b ? s.preSwitchEnabled : s.mainSwitchEnabled) = c.switchOn;
        (c.b ? s.preSwitchTarget : s.mainSwitchTarget) = c.target;
        (c.b ? s.preSwitchAction : s.mainSwitchAction) = c.action;
        (c.b ? s.mainSwitchEnabled : s.preSwitchEnabled) = 1;
        (c.b ? s.mainSwitchTarget : s.preSwitchTarget) = 4;
        (c.b ? s.mainSwitchAction : s.preSwitchAction) = 1;
        t.doc.Setting(3)->enabled = c.targetBefore;
        AlarmSetting before[kSettingCount];
        std::copy(std::begin(t.doc.settings), std::end(t.doc.settings), before);

        EXPECT_EQ(SwitchOtherSetting(t.doc, 10, c.b), c.result);
        EXPECT_EQ(t.doc.Setting(3)->enabled, c.targetAfter);
        // Nothing else in any record changes.
        before[2].enabled = c.targetAfter;
        for (int i = 0; i < kSettingCount; ++i) {
            EXPECT_EQ(std::memcmp(&before[i], &t.doc.settings[i], sizeof(AlarmSetting)), 0)
                << "setting " << i + 1;
        }
    }
}

TEST(SwitchSettingTest, TargetMayBeTheRingingSettingItself) {
    scheduler_test::TestDoc t;
    AlarmSetting& s = *t.doc.Setting(50);
    s.enabled = 1;
    s.mainSwitchEnabled = 1;
    s.mainSwitchTarget = 50;
    s.mainSwitchAction = 0;
    EXPECT_EQ(SwitchOtherSetting(t.doc, 50, 0), kActionRanMain);
    EXPECT_EQ(s.enabled, 0);
}

TEST(SwitchSettingTest, SettingNumberOutsideTheTableDoesNothing) {
    scheduler_test::TestDoc t;
    EXPECT_EQ(SwitchOtherSetting(t.doc, 0, 0), kActionNotEnabled);
    EXPECT_EQ(SwitchOtherSetting(t.doc, 51, 1), kActionNotEnabled);
}
