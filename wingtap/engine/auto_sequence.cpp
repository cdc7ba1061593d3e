#include "wingtap/engine/auto_sequence.h"

namespace wingtap {

namespace {

// The start modes that have a step (a dialog to open).
bool HasStep(StartMode mode) {
    switch (mode) {
        case StartMode::EditMainBook:
        case StartMode::EditGroupBook:
        case StartMode::ChooseFromMainBook:
        case StartMode::ChooseFromGroupBook:
        case StartMode::Options:
        case StartMode::SenderSettings: return true;
        case StartMode::None: break;
    }
    return false;
}

}  // namespace

CAutoSequence::CAutoSequence(StartMode startStep, bool quitAfter, bool sendArmed)
    : startStep_(startStep),
      stepState_(startStep == StartMode::None ? StartStepState::None : StartStepState::Waiting),
      sendState_(sendArmed ? AutoSendState::Armed : AutoSendState::Off),
      sendArmedAtStart_(sendArmed),
      quitPending_(quitAfter),
      countdown_(kStartCountdown) {}

AutoAction CAutoSequence::Tick() {
    // A send in progress (and the messages at its end) holds the sequence.
    if (sendActionRunning_) return AutoAction::None;
    if (sendState_ == AutoSendState::Off && stepState_ != StartStepState::None) {
        // A step runs once, inside this tick; ticks that come while its
        // dialog is open end here. A mode without a step waits for ever.
        if (stepState_ == StartStepState::Waiting && HasStep(startStep_)) {
            stepState_ = StartStepState::Running;
            return AutoAction::RunStartStep;
        }
        return AutoAction::None;
    }
    if (countdown_ >= 0) --countdown_;
    if (countdown_ != 0) return AutoAction::None;
    if (sendState_ == AutoSendState::Armed) {
        sendState_ = AutoSendState::Running;
        return AutoAction::PressSend;
    }
    if (quitPending_ && sendState_ == AutoSendState::Off && stepState_ == StartStepState::None) {
        quitPending_ = false;
        return AutoAction::PressClose;
    }
    return AutoAction::None;
}

void CAutoSequence::StartStepEnded(StartMode mode) {
    if (stepState_ == StartStepState::Running && startStep_ == mode) stepState_ = StartStepState::None;
}

void CAutoSequence::SendActionEnded() {
    sendActionRunning_ = false;
    if (sendState_ == AutoSendState::Running) sendState_ = AutoSendState::Off;
    countdown_ = kAfterSendCountdown;
}

}  // namespace wingtap
