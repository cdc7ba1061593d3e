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

using O = ActionOutcome;
constexpr BellKind kMain = BellKind::Main;
constexpr BellKind kPre = BellKind::Pre;

// A kind other than Pre reads as "main", so the log has just two spellings.
std::string KindText(BellKind b) { return b == kPre ? "pre" : "main"; }

// Records every step with its arguments and answers with preset outcomes.
class FakeRing : public IRingActions {
public:
    // One log for the steps and the plain calls alike, so comparing it with an expected list
    // checks order, arguments and the absence of extra calls at once.
    Calls calls;
    // The outcomes start as NotEnabled, so a test sets only the steps whose result matters to it.
    O kitchen = O::NotEnabled;
    O switched = O::NotEnabled;
    O mail = O::NotEnabled;
    O program = O::NotEnabled;
    O sound = O::NotEnabled;
    O notify = O::NotEnabled;
    O message = O::NotEnabled;
    bool closeBellExists = false;

    O StartKitchenFromSetting(int n, BellKind b) override { return Step("kitchen", n, b, kitchen); }
    O SwitchOtherSetting(int n, BellKind b) override { return Step("switch", n, b, switched); }
    // Logged as a bare word, without setting number or bell kind, because the call carries
    // neither.
    void ReleaseSlot() override { calls.push_back("release"); }
    O SendAlarmMail(int n, BellKind b) override { return Step("mail", n, b, mail); }
    O LaunchAlarmProgram(int n, BellKind b) override { return Step("program", n, b, program); }
    O PlayAlarmSound(int n, BellKind b) override { return Step("sound", n, b, sound); }
    O NotifyNeighbour(int n, BellKind b) override { return Step("notify", n, b, notify); }
    O ShowAlarmMessage(int n, BellKind b) override { return Step("message", n, b, message); }
    void RepaintBand() override { calls.push_back("repaint"); }
    // Answered without a log entry: an expected list cannot show whether the sequence asked, only
    // whether "closebell" followed.
    bool CloseBellExists() override { return closeBellExists; }
    void PlayCloseBell() override { calls.push_back("closebell"); }
    void RefreshSchedule() override { calls.push_back("refresh"); }

private:
    // Logs the call before handing back the preset outcome, so a step that fails still appears.
    // Mail for setting 7 and a pre-bell becomes "mail 7/pre".
    O Step(const char* name, int n, BellKind b, O result) {
        calls.push_back(std::string(name) + " " + std::to_string(n) + "/" + KindText(b));
        return result;
    }
};

// What a clock bell of setting 7 calls, from the kitchen step to the message.
Calls ClockSteps(BellKind b) {
    // The shared tail of the logged steps, for example " 7/pre". "release" stays without it, as
    // ReleaseSlot logs the bare word.
    const std::string a = " 7/" + KindText(b);
    return {"kitchen" + a, "switch" + a, "release",    "mail" + a,
            "program" + a, "sound" + a,  "notify" + a, "message" + a};
}

// The same for the event kitchen variant. It has no "release"; where a refresh is expected, it
// comes straight after the switch and before the mail.
Calls EventSteps(BellKind b, bool refresh) {
    const std::string a = " 7/" + KindText(b);
    Calls c = {"kitchen" + a, "switch" + a};
    if (refresh) c.push_back("refresh");
    for (const char* s : {"mail", "program", "sound", "notify", "message"}) c.push_back(s + a);
    return c;
}

// Takes the base list by value, so the caller's list stays as it is and only the copy grows by the
// extra calls.
Calls Plus(Calls c, std::initializer_list<const char*> more) {
    for (const char* m : more) c.push_back(m);
    return c;
}

}  // namespace

TEST(FiringSequenceTest, ClockBellRunsTheStepsInOrder) {
    struct Case {
        const char* what;
        BellKind b;
        // One value for six steps is enough here, since RunRing is expected to call them in the
        // same order whether they ran, failed or were not enabled.
        O stepResults;  // outcome of every step before the message
        O message;
        bool closeBellExists;
        Calls expected;
    };
    // The rows vary what follows the message. A repaint needs the message to have run; the close
    // bell needs that too, and also a pre-bell and an existing file. Each of these conditions is
    // missing in at least one row.
    const Case cases[] = {
        {"nothing enabled: every step still asked, nothing after the message", kMain, O::NotEnabled,
         O::NotEnabled, true, ClockSteps(kMain)},
        {"failed steps keep none of the later ones from running", kMain, O::Failed, O::Ran, true,
         Plus(ClockSteps(kMain), {"repaint"})},
        {"main-bell window: repaint, never the close bell", kMain, O::Ran, O::Ran, true,
         Plus(ClockSteps(kMain), {"repaint"})},
        {"pre-bell window with the close bell present", kPre, O::Ran, O::Ran, true,
         Plus(ClockSteps(kPre), {"repaint", "closebell"})},
        {"pre-bell window without the close bell file", kPre, O::Ran, O::Ran, false,
         Plus(ClockSteps(kPre), {"repaint"})},
        {"pre-bell without a window: no repaint, no close bell", kPre, O::Ran, O::NotEnabled, true,
         ClockSteps(kPre)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake for each row, because the log is never cleared and would carry over.
        FakeRing ring;
        ring.kitchen = ring.switched = ring.mail = ring.program = ring.sound = ring.notify = c.stepResults;
        ring.message = c.message;
        ring.closeBellExists = c.closeBellExists;
        // Failed steps still give Completed: a failure inside a step is not an early end of the
        // bell.
        EXPECT_EQ(RunRing(ring, 7, c.b), RingEnd::Completed);
        EXPECT_EQ(ring.calls, c.expected);
    }
}

TEST(FiringSequenceTest, EventKitchenBellRefreshesAfterASwitchAndHasNoCloseBell) {
    struct Case {
        const char* what;
        BellKind b;
        O switched;
        O message;
        Calls expected;
    };
    // The refresh depends on the switch having run. NotEnabled and Failed both leave it out, since
    // neither is expected to have changed the schedule shown.
    const Case cases[] = {
        {"switch ran for a main bell", kMain, O::Ran, O::Ran, Plus(EventSteps(kMain, true), {"repaint"})},
        {"switch ran for a pre-bell; pre-bell window, no close bell", kPre, O::Ran, O::Ran,
         Plus(EventSteps(kPre, true), {"repaint"})},
        {"switch not enabled", kMain, O::NotEnabled, O::NotEnabled, EventSteps(kMain, false)},
        {"switch with a bad target", kPre, O::Failed, O::Ran, Plus(EventSteps(kPre, false), {"repaint"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRing ring;
        ring.switched = c.switched;
        ring.message = c.message;
        // Present in each row, so a missing "closebell" after a pre-bell window comes from the
        // variant itself and not from a missing file.
        ring.closeBellExists = true;
        EXPECT_EQ(RunEventKitchenRing(ring, 7, c.b), RingEnd::Completed);
        EXPECT_EQ(ring.calls, c.expected);
    }
}

TEST(FiringSequenceTest, MailFileErrorEndsTheBell) {
    {
        FakeRing ring;
        ring.mail = O::FileError;
        // The message and the close bell are set up so that they would add "repaint" and
        // "closebell" if the sequence went on. The short log below therefore proves that it
        // stopped.
        ring.message = O::Ran;
        ring.closeBellExists = true;
        EXPECT_EQ(RunRing(ring, 7, kPre), RingEnd::MailFileError);
        // The failing mail step is the last entry; program, sound, notify and message are not
        // reached.
        EXPECT_EQ(ring.calls, (Calls{"kitchen 7/pre", "switch 7/pre", "release", "mail 7/pre"}));
    }
    {
        FakeRing ring;
        // With the switch run, the refresh comes before the mail, so it has already happened when
        // the mail error ends the bell.
        ring.switched = O::Ran;
        ring.mail = O::FileError;
        ring.message = O::Ran;
        EXPECT_EQ(RunEventKitchenRing(ring, 7, kMain), RingEnd::MailFileError);
        EXPECT_EQ(ring.calls, (Calls{"kitchen 7/main", "switch 7/main", "refresh", "mail 7/main"}));
    }
}

// --- the close bell ---------------------------------------------------------

TEST(FiringSequenceTest, CloseBellIsTheProgramFoldersFileAndPlaysOverTheBellSound) {
    TempDir dir;
    FakePrompt prompt;
    common::FixedClock clock(1767225600);
    // The document is given the program's path inside the temporary folder; the close bell is
    // looked for beside it.
    CChimkoDoc doc(dir / "Chimko", prompt, clock);
    RecordingSoundBackend backend;
    CSoundPlayer player(backend);

    EXPECT_EQ(CloseBellPath(doc), dir / "CloseBell.wav");
    EXPECT_FALSE(CloseBellExists(doc));
    // Four bytes are enough, because the check is for the file's presence and not for a playable
    // wave. The backend only records what it is asked to play.
    dir.Write("CloseBell.wav", "RIFF");
    EXPECT_TRUE(CloseBellExists(doc));

    // A MIDI bell sound still plays: the close bell does not stop it, and a
    // later Stop (OK in another window) still ends both.
    player.Play(dir / "bell.mid");
    // Only a "wave" entry is added, with no "stop midi" in front of it.
    PlayCloseBell(doc, player);
    EXPECT_EQ(backend.calls,
              (Calls{"open " + (dir / "bell.mid"), "play midi", "wave " + (dir / "CloseBell.wav")}));
    // Cleared so that the last list holds only what Stop does: the MIDI is stopped and closed
    // first, then the wave.
    backend.calls.clear();
    player.Stop();
    EXPECT_EQ(backend.calls, (Calls{"stop midi", "close midi", "stop wave"}));
}
