#include "chimko/actions/firing_sequence.h"

#include <string>

#include "chimko/actions/desktop_notice.h"
#include "chimko/actions/mail_handoff.h"
#include "chimko/actions/neighbour_notice.h"
#include "chimko/actions/program_launch.h"
#include "chimko/actions/switch_setting.h"

namespace chimko {

namespace {

enum class Variant { ClockBell, EventKitchen };

const char* BellName(BellKind kind) { return kind == BellKind::Pre ? "予鈴" : "本鈴"; }

std::string StepProblem(const BellInputs& in, const char* what, const std::string& problem) {
    return "アラーム設定 " + std::to_string(in.settingNo) + " の" + BellName(in.kind) + "の" + what + ": " +
           problem;
}

// The message step: the desktop hears of the bells that open a window, and of
// every kitchen timer's end; the notice leaves once the window is answered. A
// bell without a window keeps its notice until its sound is stopped.
ActionOutcome ShowMessage(const BellInputs& in, RingDevices& d, Variant variant, uint64_t sound) {
    const time_t now = d.clock.Now();
    uint64_t notice = 0;
    if (variant == Variant::EventKitchen || BellShowsMessage(in)) {
        notice = d.notifier.NotifyBell(BellDesktopNotice(in, now), sound);
    }
    d.notifier.NextWindowBelongsTo(notice);
    const ActionOutcome shown = ShowAlarmMessage(in, d.sound.Player(), d.messageWindow, d.cascade, now);
    d.notifier.NextWindowBelongsTo(0);
    if (shown == ActionOutcome::Ran) d.notifier.Answered(notice);
    return shown;
}

RingEnd Run(const RingData& data, RingDevices& d, DueBell bell, FiringSlot* slot, Variant variant) {
    const AlarmSetting* setting =
        bell.settingNo >= 1 && bell.settingNo <= kSettingCount ? &data.settings[bell.settingNo - 1] : nullptr;
    if (!setting) {
        if (slot) slot->reset();
        return RingEnd::NoSetting;
    }
    const BellInputs in{*setting, bell.settingNo, bell.kind, data.options, data.folders};

    // The kitchen timer starts before the switch, so a switch that disables
    // the setting cannot keep its own kitchen timer from starting.
    StartKitchenFromSetting(in, d.kitchen);
    const ActionOutcome switched = SwitchOtherSetting(in, data.settings);
    if (slot) {
        slot->reset();
    } else if (switched == ActionOutcome::Ran) {
        // No clock tick rebuilds after an event bell: bring the change in now.
        d.view.RefreshSchedule();
    }

    const MailStepResult mail = SendAlarmMail(in, d.shell, d.clock);
    d.view.ShowStatus(mail.status);
    if (!mail.problem.empty()) d.view.Report(StepProblem(in, "メールを渡しませんでした", mail.problem));
    if (mail.action == ActionOutcome::FileError) return RingEnd::MailFileError;

    std::string problem;
    LaunchAlarmProgram(
        in, d.shell, [&d] { d.view.SaveFilesBeforeShutdown(); }, &problem);
    if (!problem.empty()) d.view.Report(StepProblem(in, "プログラムを起動しませんでした", problem));

    const uint64_t sound = d.sound.PlayBell(in) == ActionOutcome::Ran ? d.sound.Current() : 0;
    const NoticeJob job = MakeNoticeJob(in, d.clock.Now());
    if (job.enabled) d.noticeRunner.RunNotice(job);

    const bool shown = ShowMessage(in, d, variant, sound) == ActionOutcome::Ran;
    if (shown) d.view.RepaintBand();
    if (variant == Variant::ClockBell && shown && bell.kind == BellKind::Pre && CloseBellExists(data.folders))
        d.sound.PlayCloseBell(data.folders);
    return RingEnd::Completed;
}

}  // namespace

RingEnd RunRing(const RingData& data, RingDevices& devices, FiringSlot& slot) {
    if (!slot) return RingEnd::NoSetting;
    return Run(data, devices, *slot, &slot, Variant::ClockBell);
}

RingEnd RunEventKitchenRing(const RingData& data, RingDevices& devices, DueBell bell) {
    return Run(data, devices, bell, nullptr, Variant::EventKitchen);
}

}  // namespace chimko
