// CAutoSequence: what Wingtap does on its own when the command line asks for
// it, one step per tick of the form's one-second timer: open the dialog of a
// start switch, press the send button of an armed send ("/sendon"), and close
// the program afterwards ("/quit").
//
// The window forwards its timer to Tick() and carries out the action it
// returns; it reports back when a start step's dialog has closed
// (StartStepEnded) and when a send action begins and ends. Nothing here knows
// about windows, so the order of the steps is tested without one.
//
// The order of one tick:
//   1. While a send action runs, nothing happens (the countdown stands).
//   2. With no armed send and a start step waiting: the step starts (its
//      dialog runs inside the tick) and the tick ends. While it runs, ticks
//      end at once.
//   3. The countdown (3 at the form's start, 2 after every send action) goes
//      down by one while it is 0 or more; when it reaches exactly 0, an armed
//      send is pressed, or else, with "/quit", nothing armed and no start step
//      left, the close button is pressed. The countdown then runs on to -1 and
//      stays there until the next send action ends.
#pragma once

#include "wingtap/engine/command_line.h"

namespace wingtap {

// Where the send armed by "/sendon" stands.
enum class AutoSendState {
    Off,      // none armed, or the armed send has ended
    Armed,    // the send button is pressed when the countdown reaches 0
    Running,  // the armed send's action is running
};

// Where the step of a start switch stands.
enum class StartStepState {
    None,     // no start switch, or its step has ended
    Waiting,  // runs on the next tick that finds no armed send
    Running,  // its dialog is open
};

// What a tick asks the window to do.
enum class AutoAction {
    None,
    RunStartStep,  // run the command of StartStep(); its dialog runs inside the tick
    PressSend,     // press the send button
    PressClose,    // press the close button
};

class CAutoSequence {
public:
    // The countdown when the form starts, and after every send action.
    static constexpr int kStartCountdown = 3;
    static constexpr int kAfterSendCountdown = 2;

    // Before the form has started: nothing asked for, the countdown at 0.
    CAutoSequence() = default;
    // The requests of the command line: the start step (None for none), the
    // close afterwards, and an armed send. The countdown starts at 3.
    CAutoSequence(StartMode startStep, bool quitAfter, bool sendArmed);

    // One tick of the one-second timer; see the order above.
    AutoAction Tick();

    // The dialog of start step mode has closed. Ends the running step when it
    // is that one; any other (the same command from the menu) changes nothing.
    void StartStepEnded(StartMode mode);

    // A send action has begun (ticks do nothing until it ends).
    void SendActionStarted() { sendActionRunning_ = true; }
    // A send action has ended, sent or not: the armed send is off once it has
    // run, and the countdown starts again at 2.
    void SendActionEnded();

    AutoSendState SendState() const { return sendState_; }
    // The command line armed a send (the send button stays disabled for the run).
    bool SendArmedAtStart() const { return sendArmedAtStart_; }
    bool SendActionRunning() const { return sendActionRunning_; }
    StartStepState StepState() const { return stepState_; }
    StartMode StartStep() const { return startStep_; }
    // "/quit" was given and the close button has not been pressed yet.
    bool QuitPending() const { return quitPending_; }
    // Seconds until the next automatic step; -1 when none is counted down.
    int Countdown() const { return countdown_; }

private:
    StartMode startStep_ = StartMode::None;
    StartStepState stepState_ = StartStepState::None;
    AutoSendState sendState_ = AutoSendState::Off;
    bool sendArmedAtStart_ = false;
    bool quitPending_ = false;
    bool sendActionRunning_ = false;
    int countdown_ = 0;
};

}  // namespace wingtap
