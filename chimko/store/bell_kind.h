// The two bells of a setting: the main bell at the setting's time and the
// pre-bell the setting's preMinutes before it.
#pragma once

#include <cstdint>
#include <optional>

namespace chimko {

enum class BellKind { Main, Pre };

// Both kinds, main bell first: the order in which the report and the lists
// show them.
inline constexpr BellKind kBellKinds[] = {BellKind::Main, BellKind::Pre};

// One bell of one setting, as the schedule hands it over to be rung.
struct DueBell {
    int32_t settingNo = 0;  // 1..50
    BellKind kind = BellKind::Main;
    bool operator==(const DueBell&) const = default;
};

// The hand-over slot between the due check and the firing sequence: the bell
// handed over and not yet released; empty when free.
using FiringSlot = std::optional<DueBell>;

}  // namespace chimko
