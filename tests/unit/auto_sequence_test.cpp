// The automatic sequence of Wingtap's command line, tick by tick: when a start
// step's dialog opens, when an armed send is pressed, when the program closes,
// and how the ends of dialogs and send actions move it on.
#include "wingtap/engine/auto_sequence.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using wingtap::AutoAction;
using wingtap::AutoSendState;
using wingtap::CAutoSequence;
using wingtap::StartMode;
using wingtap::StartStepState;

char Letter(AutoAction a) {
    switch (a) {
        case AutoAction::None: return '.';
        case AutoAction::RunStartStep: return 'R';
        case AutoAction::PressSend: return 'S';
        case AutoAction::PressClose: return 'C';
    }
    return '?';
}

// One letter per event. A tick: '.' does nothing, 'R' runs the start step,
// 'S' presses the send button, 'C' presses the close button. Reports to the
// sequence: 'e' the start step's dialog has closed, 'x' the dialog of another
// start mode (opened from the menu) has closed, 'b' a send action begins,
// 'f' a send action ends.
struct Timeline {
    const char* name;
    StartMode step;
    bool quit;
    bool armed;
    const char* events;
};

constexpr Timeline kTimelines[] = {
    {"nothing asked for", StartMode::None, false, false, "........"},
    {"/quit closes on the third tick", StartMode::None, true, false, "..C....."},
    {"a start step opens on the first tick, the close comes three ticks after it", StartMode::Options, true,
     false, "R...e..C.."},
    {"a start step without /quit", StartMode::SenderSettings, false, false, "R.e......"},
    {"another dialog's end leaves the running step alone", StartMode::Options, true, false, "R.x..e..C"},
    {"armed send on the third tick, close two ticks after its end", StartMode::None, true, true,
     "..Sb...f.C.."},
    {"armed send without /quit", StartMode::None, false, true, "..Sbf......"},
    {"a send action that ends at once (refused form)", StartMode::None, true, true, "..Sf.C"},
    {"a start step waits behind the armed send", StartMode::EditGroupBook, true, true, ".e.SbfR.e.C"},
    {"a send by hand holds the ticks and restarts the countdown", StartMode::None, true, false, ".b...f.C."},
};

TEST(AutoSequence, Timelines) {
    for (const Timeline& t : kTimelines) {
        CAutoSequence seq(t.step, t.quit, t.armed);
        std::string got;
        for (const char* e = t.events; *e; ++e) {
            switch (*e) {
                case 'e': seq.StartStepEnded(t.step); break;
                case 'x': seq.StartStepEnded(StartMode::EditMainBook); break;
                case 'b': seq.SendActionStarted(); break;
                case 'f': seq.SendActionEnded(); break;
                default: got += Letter(seq.Tick()); continue;
            }
            got += *e;
        }
        EXPECT_EQ(got, t.events) << t.name;
    }
}

TEST(AutoSequence, StatesOfAnArmedSendWithAStartStep) {
    CAutoSequence seq(StartMode::Options, true, true);
    EXPECT_EQ(seq.SendState(), AutoSendState::Armed);
    EXPECT_TRUE(seq.SendArmedAtStart());
    EXPECT_EQ(seq.StepState(), StartStepState::Waiting);
    EXPECT_EQ(seq.Countdown(), CAutoSequence::kStartCountdown);

    seq.Tick();
    seq.Tick();
    EXPECT_EQ(seq.Countdown(), 1);
    EXPECT_EQ(seq.Tick(), AutoAction::PressSend);
    EXPECT_EQ(seq.SendState(), AutoSendState::Running);
    seq.SendActionStarted();
    EXPECT_TRUE(seq.SendActionRunning());
    EXPECT_EQ(seq.Tick(), AutoAction::None);
    EXPECT_EQ(seq.Countdown(), 0);  // stands while the send runs
    seq.SendActionEnded();
    EXPECT_FALSE(seq.SendActionRunning());
    EXPECT_EQ(seq.SendState(), AutoSendState::Off);
    EXPECT_TRUE(seq.SendArmedAtStart());  // the send button stays disabled
    EXPECT_EQ(seq.Countdown(), CAutoSequence::kAfterSendCountdown);

    EXPECT_EQ(seq.Tick(), AutoAction::RunStartStep);
    EXPECT_EQ(seq.StepState(), StartStepState::Running);
    EXPECT_EQ(seq.StartStep(), StartMode::Options);
    EXPECT_EQ(seq.Countdown(), 2);  // the step's tick does not count
    seq.StartStepEnded(StartMode::Options);
    EXPECT_EQ(seq.StepState(), StartStepState::None);
    EXPECT_TRUE(seq.QuitPending());
    seq.Tick();
    EXPECT_EQ(seq.Tick(), AutoAction::PressClose);
    EXPECT_FALSE(seq.QuitPending());
    // The countdown runs on to -1 and stays there.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(seq.Tick(), AutoAction::None);
    EXPECT_EQ(seq.Countdown(), -1);
}

TEST(AutoSequence, BeforeTheFormStartsNothingHappens) {
    CAutoSequence seq;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(seq.Tick(), AutoAction::None);
    EXPECT_EQ(seq.SendState(), AutoSendState::Off);
    EXPECT_EQ(seq.StepState(), StartStepState::None);
    EXPECT_FALSE(seq.SendArmedAtStart());
}

}  // namespace
