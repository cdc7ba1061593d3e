#include "chimko/actions/firing_sequence.h"

#include "common/file_util.h"

namespace chimko {

namespace {

enum class Variant { ClockBell, EventKitchen };

RingEnd Run(IRingActions& a, int n, BellKind b, Variant variant) {
    // The kitchen timer starts before the switch, so a switch that disables
    // the setting cannot keep its own kitchen timer from starting.
    a.StartKitchenFromSetting(n, b);
    const ActionOutcome switched = a.SwitchOtherSetting(n, b);
    if (variant == Variant::ClockBell) {
        a.ReleaseSlot();
    } else if (switched == ActionOutcome::Ran) {
        // No clock tick rebuilds after an event bell: bring the change in now.
        a.RefreshSchedule();
    }

    if (a.SendAlarmMail(n, b) == ActionOutcome::FileError) return RingEnd::MailFileError;
    a.LaunchAlarmProgram(n, b);
    a.PlayAlarmSound(n, b);
    a.NotifyNeighbour(n, b);

    const bool shown = a.ShowAlarmMessage(n, b) == ActionOutcome::Ran;
    if (shown) a.RepaintBand();
    if (variant == Variant::ClockBell && shown && b == BellKind::Pre && a.CloseBellExists())
        a.PlayCloseBell();
    return RingEnd::Completed;
}

}  // namespace

RingEnd RunRing(IRingActions& actions, int settingNo, BellKind kind) {
    return Run(actions, settingNo, kind, Variant::ClockBell);
}

RingEnd RunEventKitchenRing(IRingActions& actions, int settingNo, BellKind kind) {
    return Run(actions, settingNo, kind, Variant::EventKitchen);
}

std::string CloseBellPath(const CChimkoDoc& doc) {
    // From the folders themselves: the record field stays empty for a folder
    // that Shift-JIS cannot hold.
    return doc.BundledSoundPath("CloseBell.wav");
}

bool CloseBellExists(const CChimkoDoc& doc) { return common::FileExists(CloseBellPath(doc)); }

void PlayCloseBell(const CChimkoDoc& doc, CSoundPlayer& player) { player.Play(CloseBellPath(doc)); }

}  // namespace chimko
