// The devices a bell's ring reaches the world through. The firing sequence
// (firing_sequence.h) decides every step from the bell's inputs; each device
// only carries one kind of effect out: the main window, the desktop's
// notices, the neighbour notice's network wait.
#pragma once

#include <cstdint>
#include <string>

#include "chimko/actions/action_result.h"
#include "chimko/actions/desktop_notice.h"
#include "chimko/actions/neighbour_notice.h"
#include "common/status.h"

namespace chimko {

// The main window's side of a ring.
class IRingView {
public:
    virtual ~IRingView() = default;
    // Repaints the whole top band at once (after a message window).
    virtual void RepaintBand() = 0;
    // Rebuilds the execution schedule and refills the lists (an event
    // kitchen bell that switched a setting: no clock tick rebuilds after it).
    virtual void RefreshSchedule() = 0;
    // Shows what a step has to tell the user in the status way (the mail
    // step's file error: an OK box without an icon).
    virtual void ShowStatus(const common::Status& status) = 0;
    // A step that did not run, for the session's log (standard error): a
    // bell waits for nobody. line is UTF-8, without a line end.
    virtual void Report(const std::string& line) = 0;
    // Writes the alarm file and the options before the shutdown tool starts.
    virtual void SaveFilesBeforeShutdown() = 0;
};

// Runs a neighbour notice to its end. The attempts and their pauses take
// seconds; the view keeps its clock, its repaints and further bells going
// meanwhile.
class INoticeRunner {
public:
    virtual ~INoticeRunner() = default;
    virtual ActionOutcome RunNotice(const NoticeJob& job) = 0;
};

// The desktop's notices of the bells (a notifier that sends nothing is fine).
class IRingNotifier {
public:
    virtual ~IRingNotifier() = default;
    // Sends the notice of a bell whose message window opens next; sound is
    // the token of the sound the bell started (CBellSound::Current, 0: none;
    // then the notice has no stop action). Returns its key, 0 when none was sent.
    virtual uint64_t NotifyBell(const DesktopNotice& notice, uint64_t sound) = 0;
    // The message window that opens next belongs to the notice key (0: to none).
    virtual void NextWindowBelongsTo(uint64_t key) = 0;
    // The bell was answered (its window closed by the user or by itself): its notice leaves.
    virtual void Answered(uint64_t key) = 0;
};

}  // namespace chimko
