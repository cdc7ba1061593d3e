// The firing sequence: the fixed order in which the actions of one bell run.
//
// The view implements IRingActions (windows, sound, sockets and processes stay
// on its side); RunRing and RunEventKitchenRing only decide which steps run and
// in which order, so the order can be tested without any of them.
#pragma once

#include <string>

#include "chimko/actions/action_result.h"
#include "chimko/actions/sound_player.h"
#include "chimko/store/chimko_doc.h"

namespace chimko {

// One virtual per step of a bell, in the order RunRing calls them. settingNo is 1..50.
class IRingActions {
public:
    virtual ~IRingActions() = default;

    // Starts a kitchen timer if the setting asks for it.
    virtual ActionOutcome StartKitchenFromSetting(int settingNo, BellKind kind) = 0;
    // Switches another setting on or off (see switch_setting.h).
    virtual ActionOutcome SwitchOtherSetting(int settingNo, BellKind kind) = 0;
    // A clock bell only: frees the hand-over slot, so that the next due bell
    // can be handed over while this one still waits for the user.
    virtual void ReleaseSlot() = 0;
    // The mail hand-off. FileError when writing the mail files failed; the
    // action has shown the error, and the bell ends there.
    virtual ActionOutcome SendAlarmMail(int settingNo, BellKind kind) = 0;
    // The setting's program or the shutdown tool.
    virtual ActionOutcome LaunchAlarmProgram(int settingNo, BellKind kind) = 0;
    // The bell's sound.
    virtual ActionOutcome PlayAlarmSound(int settingNo, BellKind kind) = 0;
    // The neighbour notice. Returns only when the notice is done (the
    // view runs it off the user-interface thread and waits in a local loop).
    virtual ActionOutcome NotifyNeighbour(int settingNo, BellKind kind) = 0;
    // The confirmation message; returns when its window has closed.
    virtual ActionOutcome ShowAlarmMessage(int settingNo, BellKind kind) = 0;
    // Repaints the whole top band of the view at once.
    virtual void RepaintBand() = 0;
    // Whether there is a close bell to play after a pre-bell window.
    virtual bool CloseBellExists() = 0;
    // Plays the close bell without stopping a sound that still plays.
    virtual void PlayCloseBell() = 0;
    // Rebuild of the execution schedule (event kitchen bells only).
    virtual void RefreshSchedule() = 0;
};

// How a ring ended.
enum class RingEnd {
    Completed,      // every step ran
    MailFileError,  // the mail files could not be written: nothing after the mail step ran
};

// A clock bell (command 1038) of setting settingNo, already taken from the
// hand-over slot: kitchen, switch, slot release, mail, program, sound, notice,
// message, band repaint, and after a pre-bell window the close bell. Outcomes
// of the steps before the message are not looked at, except the mail step's
// FileError.
RingEnd RunRing(IRingActions& actions, int settingNo, BellKind kind);

// The bell of an event kitchen timer (timer 0: main bell, 1: pre-bell of the
// setting reserved for the kitchen alarm). As RunRing, except: the slot is
// neither read nor released, the schedule is rebuilt right after a switch that
// ran, and there is no close bell.
RingEnd RunEventKitchenRing(IRingActions& actions, int settingNo, BellKind kind);

// Helpers for the close bell after a pre-bell window: the document's close bell file
// ("CloseBell.wav" of the data folder, else of the program folder: see
// CChimkoDoc::BundledSoundPath) as a file system path, whether it is
// there, and playing it on the player without stopping the current sound.
std::string CloseBellPath(const CChimkoDoc& doc);
bool CloseBellExists(const CChimkoDoc& doc);
void PlayCloseBell(const CChimkoDoc& doc, CSoundPlayer& player);

}  // namespace chimko
