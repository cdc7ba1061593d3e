// One clock tick of the due check as the main window runs it: CheckDue, the
// bell it handed over rings (ring(bell) stands in for the firing sequence and
// frees the slot when it would), then SettleDue.
#pragma once

#include <ctime>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

#include "chimko/scheduler/due_check.h"
#include "common/fixed_text.h"

namespace scheduler_test {

// A bell that rang: its setting, its kind and the tick it rang at.
struct Rang {
    int settingNo;
    chimko::BellKind kind;
    time_t at;
    bool operator==(const Rang& o) const {
        return std::tie(settingNo, kind, at) == std::tie(o.settingNo, o.kind, o.at);
    }
};

inline std::ostream& operator<<(std::ostream& os, const Rang& r) {
    const std::tm u = *gmtime(&r.at);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &u);
    return os << "{" << r.settingNo << (r.kind == chimko::BellKind::Pre ? " pre " : " main ") << buf << "}";
}

// Setting no of the document on, every day at hour:minute, titled "s<no>".
inline chimko::AlarmSetting& EveryDay(chimko::CChimkoDoc& doc, int no, int hour, int minute) {
    chimko::AlarmSetting& s = doc.settings[no - 1];
    s.enabled = 1;
    s.mode = 1;
    s.hour = hour;
    s.minute = minute;
    common::SetFieldText(s.title, "s" + std::to_string(no));
    return s;
}

struct DueTickOutcome {
    chimko::DueCheck check;
    chimko::DueSettled settled;
};

template <typename Ring>
DueTickOutcome RunDueTick(chimko::CChimkoDoc& doc, chimko::CDueQueue& queue, time_t tickTime, Ring&& ring) {
    DueTickOutcome o;
    o.check = chimko::CheckDue(queue, tickTime);
    if (o.check.state != chimko::DueState::Due) return o;
    if (o.check.handedOver) std::forward<Ring>(ring)(*o.check.handedOver);
    o.settled = chimko::SettleDue(doc, queue, tickTime);
    return o;
}

}  // namespace scheduler_test
