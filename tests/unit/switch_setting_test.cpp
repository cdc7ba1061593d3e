// The switch action: which flag of which setting a bell changes, and when it
// changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "chimko/actions/switch_setting.h"
#include "support/bell_inputs_fixture.h"
#include "support/scheduler_test_doc.h"

using namespace chimko;

namespace {
using O = ActionOutcome;
constexpr BellKind M = BellKind::Main;
constexpr BellKind P = BellKind::Pre;
}  // namespace

TEST(SwitchSettingTest, ActionsOnTargets) {
    struct Case {
        const char* what;
        BellKind b;    // bell kind rung
        int switchOn;  // enabled field of that bell kind
        int target;
        int action;
        int targetBefore;  // enabled flag of setting 3 (the usual target) before
        O result;
        int targetAfter;
    };
    const Case cases[] = {
        {"disable an enabled target", M, 1, 3, 0, 1, O::Ran, 0},
        {"disable a disabled target", M, 1, 3, 0, 0, O::Ran, 0},
        {"enable a disabled target", M, 1, 3, 1, 0, O::Ran, 1},
        {"enable an enabled target", M, 1, 3, 1, 1, O::Ran, 1},
        {"flip an enabled target", M, 1, 3, 2, 1, O::Ran, 0},
        {"flip a disabled target", M, 1, 3, 2, 0, O::Ran, 1},
        {"any other action flips", M, 1, 3, 9, 0, O::Ran, 1},
        {"a stored flag other than 0 flips to 0", M, 1, 3, 2, 5, O::Ran, 0},
        {"pre-bell", P, 1, 3, 1, 0, O::Ran, 1},
        {"switch off", M, 0, 3, 1, 0, O::NotEnabled, 0},
        {"switch field not 1", P, 2, 3, 1, 0, O::NotEnabled, 0},
        {"target 0", M, 1, 0, 1, 0, O::Failed, 0},
        {"target 51", P, 1, 51, 1, 0, O::Failed, 0},
        {"target -1", M, 1, -1, 2, 0, O::Failed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::BellInputsFixture f;
        AlarmSetting& s = f.Setting(10);
        s.enabled = 1;
        // Only the fields of the rung bell kind count: the other kind points
        // elsewhere and would do the opposite.
        const bool pre = c.b == P;
        (pre ? s.preSwitchEnabled : s.mainSwitchEnabled) = c.switchOn;
        (pre ? s.preSwitchTarget : s.mainSwitchTarget) = c.target;
        (pre ? s.preSwitchAction : s.mainSwitchAction) = c.action;
        (pre ? s.mainSwitchEnabled : s.preSwitchEnabled) = 1;
        (pre ? s.mainSwitchTarget : s.preSwitchTarget) = 4;
        (pre ? s.mainSwitchAction : s.preSwitchAction) = 1;
        f.Setting(3).enabled = c.targetBefore;
        AlarmSetting before[kSettingCount];
        std::copy(std::begin(f.settings), std::end(f.settings), before);

        EXPECT_EQ(SwitchOtherSetting(f.Bell(10, c.b), f.Settings()), c.result);
        EXPECT_EQ(f.Setting(3).enabled, c.targetAfter);
        // Nothing else in any record changes.
        before[2].enabled = c.targetAfter;
        for (int i = 0; i < kSettingCount; ++i) {
            EXPECT_EQ(std::memcmp(&before[i], &f.settings[i], sizeof(AlarmSetting)), 0)
                << "setting " << i + 1;
        }
    }
}

TEST(SwitchSettingTest, TargetMayBeTheRingingSettingItself) {
    testsupport::BellInputsFixture f;
    AlarmSetting& s = f.Setting(50);
    s.enabled = 1;
    s.mainSwitchEnabled = 1;
    s.mainSwitchTarget = 50;
    s.mainSwitchAction = 0;
    EXPECT_EQ(SwitchOtherSetting(f.Bell(50, M), f.Settings()), O::Ran);
    EXPECT_EQ(s.enabled, 0);
    // A flip of itself reads the flag it changes.
    s.mainSwitchAction = 2;
    EXPECT_EQ(SwitchOtherSetting(f.Bell(50, M), f.Settings()), O::Ran);
    EXPECT_EQ(s.enabled, 1);
}
