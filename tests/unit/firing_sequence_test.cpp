// The firing sequence: which steps of a bell run, in which order, and what the
// results of the message and mail steps change; the event kitchen variant; the
// close bell helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chimko/actions/firing_sequence.h"
#include "platform/sound_backend.h"
#include "support/fake_prompt.h"
#include "support/recording_sound.h"
#include "support/temp_dir.h"

using namespace chimko;

namespace {

using Calls = std::vector<std::string>;

// Records every step with its arguments and answers with preset results.
class FakeRing : public IRingActions {
public:
    Calls calls;
    int kitchen = kActionNotEnabled;
    int switched = kActionNotEnabled;
    int mail = kActionNotEnabled;
    int program = kActionNotEnabled;
    int sound = kActionNotEnabled;
    int notify = kActionNotEnabled;
    int message = kActionNotEnabled;
    bool closeBellExists = false;

    int StartKitchenFromSetting(int n, int b) override { return Step("kitchen", n, b, kitchen); }
    int SwitchOtherSetting(int n, int b) override { return Step("switch", n, b, switched); }
    void ReleaseSlot() override { calls.push_back("release"); }
    int SendAlarmMail(int n, int b) override { return Step("mail", n, b, mail); }
    int LaunchAlarmProgram(int n, int b) override { return Step("program", n, b, program); }
    int PlayAlarmSound(int n, int b) override { return Step("sound", n, b, sound); }
    int NotifyNeighbour(int n, int b) override { return Step("notify", n, b, notify); }
    int ShowAlarmMessage(int n, int b) override { return Step("message", n, b, message); }
    void RepaintBand() override { calls.push_back("repaint"); }
    bool CloseBellExists() override { return closeBellExists; }
    void PlayCloseBell() override { calls.push_back("closebell"); }
    void RefreshSchedule() override { calls.push_back("refresh"); }

private:
    int Step(const char* name, int n, int b, int result) {
        calls.push_back(std::string(name) + " " + std::to_string(n) + "/" + std::to_string(b));
        return result;
    }
};

// What a clock bell of setting 7 calls, from the kitchen step to the message.
Calls ClockSteps(int b) {
    const std::string a = " 7/" + std::to_string(b);
    return {"kitchen" + a, "switch" + a, "release",    "mail" + a,
            "program" + a, "sound" + a,  "notify" + a, "message" + a};
}

Calls EventSteps(int b, bool refresh) {
    const std::string a = " 7/" + std::to_string(b);
    Calls c = {"kitchen" + a, "switch" + a};
    if (refresh) c.push_back("refresh");
    for (const char* s : {"mail", "program", "sound", "notify", "message"}) c.push_back(s + a);
    return c;
}

Calls Plus(Calls c, std::initializer_list<const char*> more) {
    for (const char* m : more) c.push_back(m);
    return c;
}

}  // namespace

TEST(FiringSequenceTest, ClockBellRunsTheStepsInOrder) {
    struct Case {
        const char* what;
        int b;
        int stepResults;  // result of every step before the message
        int message;
        bool closeBellExists;
        Calls expected;
    };
    const Case cases[] = {
        {"nothing enabled: every step still asked, nothing after the message", 0, kActionNotEnabled,
         kActionNotEnabled, true, ClockSteps(0)},
        {"failed steps keep none of the later ones from running", 0, kActionFailed, kActionRanMain, true,
         Plus(ClockSteps(0), {"repaint"})},
        {"main-bell window: repaint, never the close bell", 0, kActionRanMain, kActionRanMain, true,
         Plus(ClockSteps(0), {"repaint"})},
        {"pre-bell window with the close bell present", 1, kActionRanPre, kActionRanPre, true,
         Plus(ClockSteps(1), {"repaint", "closebell"})},
        {"pre-bell window without the close bell file", 1, kActionRanPre, kActionRanPre, false,
         Plus(ClockSteps(1), {"repaint"})},
        {"pre-bell without a window: no repaint, no close bell", 1, kActionRanPre, kActionNotEnabled, true,
         ClockSteps(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRing ring;
        ring.kitchen = ring.switched = ring.mail = ring.program = ring.sound = ring.notify = c.stepResults;
        ring.message = c.message;
        ring.closeBellExists = c.closeBellExists;
        EXPECT_EQ(RunRing(ring, 7, c.b), RingEnd::Completed);
        EXPECT_EQ(ring.calls, c.expected);
    }
}

TEST(FiringSequenceTest, EventKitchenBellRefreshesAfterASwitchAndHasNoCloseBell) {
    struct Case {
        const char* what;
        int b;
        int switched;
        int message;
        Calls expected;
    };
    const Case cases[] = {
        {"switch ran for a main bell", 0, kActionRanMain, kActionRanMain,
         Plus(EventSteps(0, true), {"repaint"})},
        {"switch ran for a pre-bell; pre-bell window, no close bell", 1, kActionRanPre, kActionRanPre,
         Plus(EventSteps(1, true), {"repaint"})},
        {"switch not enabled", 0, kActionNotEnabled, kActionNotEnabled, EventSteps(0, false)},
        {"switch with a bad target", 1, kActionFailed, kActionRanPre,
         Plus(EventSteps(1, false), {"repaint"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRing ring;
        ring.switched = c.switched;
        ring.message = c.message;
        ring.closeBellExists = true;
        EXPECT_EQ(RunEventKitchenRing(ring, 7, c.b), RingEnd::Completed);
        EXPECT_EQ(ring.calls, c.expected);
    }
}

TEST(FiringSequenceTest, MailFileErrorEndsTheBell) {
    {
        FakeRing ring;
        ring.mail = kActionFileError;
        ring.message = kActionRanPre;
        ring.closeBellExists = true;
        EXPECT_EQ(RunRing(ring, 7, 1), RingEnd::MailFileError);
        EXPECT_EQ(ring.calls, (Calls{"kitchen 7/1", "switch 7/1", "release", "mail 7/1"}));
    }
    {
        FakeRing ring;
        ring.switched = kActionRanMain;
        ring.mail = kActionFileError;
        ring.message = kActionRanMain;
        EXPECT_EQ(RunEventKitchenRing(ring, 7, 0), RingEnd::MailFileError);
        EXPECT_EQ(ring.calls, (Calls{"kitchen 7/0", "switch 7/0", "refresh", "mail 7/0"}));
    }
}

// --- the close bell ---------------------------------------------------------

TEST(FiringSequenceTest, CloseBellIsTheProgramFoldersFileAndPlaysOverTheBellSound) {
    TempDir dir;
    FakePrompt prompt;
    common::FixedClock clock(1767225600);
    CChimkoDoc doc(dir / "Chimko", prompt, clock);
    RecordingSoundBackend backend;
    CSoundPlayer player(backend);

    EXPECT_EQ(CloseBellPath(doc), dir / "CloseBell.wav");
    EXPECT_FALSE(CloseBellExists(doc));
    dir.Write("CloseBell.wav", "RIFF");
    EXPECT_TRUE(CloseBellExists(doc));

    // A MIDI bell sound still plays: the close bell does not stop it, and a
    // later Stop (OK in another window) still ends both.
    player.Play(dir / "bell.mid");
    PlayCloseBell(doc, player);
    EXPECT_EQ(backend.calls,
              (Calls{"open " + (dir / "bell.mid"), "play midi", "wave " + (dir / "CloseBell.wav")}));
    backend.calls.clear();
    player.Stop();
    EXPECT_EQ(backend.calls, (Calls{"stop midi", "close midi", "stop wave"}));
}
