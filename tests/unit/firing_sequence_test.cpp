// The firing sequence: a bell's settings in, the device calls out, in order.
// Which steps run for which settings, what the message and mail steps change,
// the slot hand-back, the event kitchen variant and the close bell.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chimko/actions/firing_sequence.h"
#include "chimko/store/bell_fields.h"
#include "common/fixed_text.h"
#include "platform/sound_backend.h"
#include "support/bell_inputs_fixture.h"
#include "support/recording_sound.h"

using namespace chimko;

namespace {

using Calls = std::vector<std::string>;
constexpr BellKind kMain = BellKind::Main;
constexpr BellKind kPre = BellKind::Pre;

// Every device of a ring, writing one log in the order they are reached.
struct Devices : IKitchenTimerView,
                 IMessageWindow,
                 INoticeRunner,
                 IRingNotifier,
                 IRingView,
                 platform::IShellOpener {
    // One log for the whole ring: the order of its entries is what the tests compare.
    Calls log;
    const FiringSlot* slot = nullptr;  // whose state the shell notes
    // The answer of the message window: true stands for OK, which also stops the bell's sound,
    // false for a window that closed by itself and leaves the sound playing.
    bool okMessage = true;

    // The order of these members matters: the player is built on the backend and the bell sound on
    // the player, and members are initialised in the order they are declared.
    RecordingSoundBackend backend;
    CSoundPlayer player{backend};
    CBellSound sound{player};
    CKitchenTimers kitchen{*this};
    MessageCascade cascade;
    common::FixedClock clock{common::MakeLocalTime(2026, 3, 2, 10, 0, 0)};

    // The same object is handed over for five of the devices, which is what brings their calls
    // into one log. The kitchen timers reach it too, as their view.
    RingDevices For() { return {kitchen, sound, *this, *this, cascade, *this, *this, *this, clock}; }

    // The sound backend's calls so far, as one entry of the log.
    void NoteSound() {
        // The backend keeps a list of its own, so a fake device calls this before its own entry to
        // put earlier sounds in their place. Clearing the list keeps a sound from being logged
        // twice. StartTicker, NextWindowBelongsTo and Answered do not call it: "sound: stop wave"
        // is picked up by the repaint and stands after "answered 41", whichever of the two came
        // first. Tests call it once more at the end for sounds that no later device picked up.
        for (const std::string& c : backend.calls) log.push_back("sound: " + c);
        backend.calls.clear();
    }

    bool StartTicker(int k) override {
        log.push_back("kitchen " + std::to_string(k));
        return true;
    }
    void StopTicker(int) override {}
    int Open(const std::string& file, const std::string&, platform::ShowMode) override {
        NoteSound();
        // The temporary folder is left out, so the expected text can be fixed. A name without a
        // slash stays whole, as npos + 1 is 0.
        const std::string name = file.substr(file.rfind('/') + 1);
        // The suffix appears if the slot still holds its bell when a program is opened. A plain
        // "shell Wingtap" therefore proves that the slot was freed before the mail step.
        log.push_back("shell " + name + (slot && slot->has_value() ? " (slot held)" : ""));
        return platform::kShellOk;
    }
    bool Run(const AlarmMessageRequest&) override {
        NoteSound();
        log.push_back("message");
        return okMessage;
    }
    ActionOutcome RunNotice(const NoticeJob& job) override {
        NoteSound();
        log.push_back("notice " + job.host);
        return ActionOutcome::Ran;
    }
    uint64_t NotifyBell(const DesktopNotice&, uint64_t s) override {
        NoteSound();
        // The second argument is non-zero in the rings that play a sound and zero in the one that
        // plays none, so the log tells whether the notice can offer to stop it.
        log.push_back(s != 0 ? "notify with stop" : "notify");
        // A made-up key. It has to come back in "window of 41" and "answered 41", which shows that
        // the ring passes on the key of its own notice.
        return 41;
    }
    void NextWindowBelongsTo(uint64_t key) override {
        // A key of 0 leaves no entry, so a call that names no notice does not show in the expected
        // logs.
        if (key != 0) log.push_back("window of " + std::to_string(key));
    }
    void Answered(uint64_t key) override { log.push_back("answered " + std::to_string(key)); }
    void RepaintBand() override {
        NoteSound();
        log.push_back("repaint");
    }
    void RefreshSchedule() override { log.push_back("refresh"); }
    void ShowStatus(const common::Status& status) override {
        // Good statuses are dropped; an entry here means that the ring showed an error.
        if (!status) log.push_back("status " + status.message());
    }
    void Report(const std::string& line) override { log.push_back("report " + line); }
    void SaveFilesBeforeShutdown() override { log.push_back("save"); }
};

// Setting 7 of the fixture with every step of the bell kind on: a kitchen
// timer in slot 2, a switch of setting 9 off, a mail, a program, a sound, a
// neighbour notice and a message window. The mail sender and the program are
// files of the program folder.
void EveryStep(testsupport::BellInputsFixture& f, BellKind kind) {
    AlarmSetting& s = f.Setting(7);
    s.enabled = 1;
    if (kind == kPre) s.preEnabled = 1;
    // The fields are a view: writing to them changes the setting itself, in its main or pre-bell
    // half by kind. That is why the tests can also assign through a temporary.
    BellFields b = FieldsOf(s, kind);
    b.kitchenEnabled = 1;
    b.kitchenSlot = 2;
    b.kitchenTime = 600;
    b.switchEnabled = 1;
    b.switchTarget = 9;
    b.switchAction = 0;  // off
    // The target starts switched on, so that finding it off after the ring proves the switch step
    // ran.
    f.Setting(9).enabled = 1;
    b.mailEnabled = 1;
    common::SetFieldText(b.mailTo, "Taro");
    common::SetFieldText(b.mailAddress, "taro@example.jp");
    // An empty file is enough, since the fake shell logs the name and starts nothing.
    f.dir.Write("Wingtap", "");
    b.programEnabled = 1;
    f.dir.Write("tool.sh", "");
    common::SetFieldText(b.programFile, f.dir / "tool.sh");
    b.soundEnabled = 1;
    f.dir.Write("bell.wav", "RIFF");
    common::SetFieldText(b.soundFile, f.dir / "bell.wav");
    b.notifyEnabled = 1;
    common::SetFieldText(b.notifyComputer, "desk2");
    b.messageEnabled = 1;
}

// Made anew for each ring or case, so that no log entry, switched setting or file is carried over.
struct Ringing {
    testsupport::BellInputsFixture f;
    Devices d;
    RingData Data() { return {f.Settings(), f.options, f.folders}; }
};

}  // namespace

TEST(FiringSequenceTest, ClockBellReachesEachDeviceInOrderAndFreesTheSlotBeforeTheMail) {
    for (BellKind kind : {kMain, kPre}) {
        SCOPED_TRACE(kind == kPre ? "pre-bell" : "main bell");
        Ringing r;
        EveryStep(r.f, kind);
        FiringSlot slot = DueBell{7, kind};
        // Set in this test alone; with the pointer left null the shell entries carry no note about
        // the slot.
        r.d.slot = &slot;
        RingDevices devices = r.d.For();
        EXPECT_EQ(RunRing(r.Data(), devices, slot), RingEnd::Completed);
        // Collects sounds played after the last device call; here the repaint has taken them
        // already, so nothing may be added.
        r.d.NoteSound();
        const std::string bell = r.f.dir / "bell.wav";
        // OK in the window stops the bell's sound.
        EXPECT_EQ(r.d.log, (Calls{"kitchen 2", "shell Wingtap", "shell tool.sh", "sound: wave " + bell,
                                  "notice desk2", "notify with stop", "window of 41", "message",
                                  "answered 41", "sound: stop wave", "repaint"}));
        EXPECT_FALSE(slot.has_value());
        EXPECT_EQ(r.f.Setting(9).enabled, 0);  // switched off
    }
}

TEST(FiringSequenceTest, WhatTheSettingsLeaveOffIsNotReached) {
    struct Case {
        const char* what;
        void (*change)(AlarmSetting&);
        Calls expected;
    };
    // The second row leaves the switch step on, yet expects no entry for it: the clock bell does
    // not ask for a refresh. It also has no "notify", because the desktop notice of a clock bell
    // goes with its message window. In the last row the sound is off, so the notice comes without
    // a stop.
    const Case cases[] = {
        {"nothing enabled: no device at all, and no repaint without a window",
         [](AlarmSetting& s) { s = AlarmSetting{}; },
         {}},
        {"no message window: the notice stays unsent, no repaint",
         [](AlarmSetting& s) {
             s.mainMessageEnabled = 0;
             s.mainKitchenEnabled = 0;
             s.mainMailEnabled = 0;
             s.mainProgramEnabled = 0;
             s.mainSoundEnabled = 0;
         },
         {"notice desk2"}},
        {"a window that closed by itself: answered all the same",
         [](AlarmSetting& s) {
             s.mainKitchenEnabled = 0;
             s.mainMailEnabled = 0;
             s.mainProgramEnabled = 0;
             s.mainSoundEnabled = 0;
             s.mainNotifyEnabled = 0;
         },
         {"notify", "window of 41", "message", "answered 41", "repaint"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ringing r;
        EveryStep(r.f, kMain);
        // Runs after EveryStep, so a case states what it takes away from a full bell.
        c.change(r.f.Setting(7));
        r.d.okMessage = false;
        FiringSlot slot = DueBell{7, kMain};
        RingDevices devices = r.d.For();
        EXPECT_EQ(RunRing(r.Data(), devices, slot), RingEnd::Completed);
        r.d.NoteSound();
        EXPECT_EQ(r.d.log, c.expected);
        EXPECT_FALSE(slot.has_value());
    }
}

TEST(FiringSequenceTest, AnEmptySlotOrAnUnknownSettingRingsNothing) {
    Ringing r;
    EveryStep(r.f, kMain);
    RingDevices devices = r.d.For();
    FiringSlot empty;
    EXPECT_EQ(RunRing(r.Data(), devices, empty), RingEnd::NoSetting);
    // The number names no setting, unlike the empty slot above, but the ring still has to free the
    // slot: a bell left in it would hold it for good.
    FiringSlot unknown = DueBell{51, kMain};
    EXPECT_EQ(RunRing(r.Data(), devices, unknown), RingEnd::NoSetting);
    EXPECT_FALSE(unknown.has_value());
    // An event kitchen bell of a damaged options file's setting number.
    EXPECT_EQ(RunEventKitchenRing(r.Data(), devices, DueBell{0, kMain}), RingEnd::NoSetting);
    // One log covers the three calls, so this shows that none of them reached a device.
    EXPECT_TRUE(r.d.log.empty());
}

TEST(FiringSequenceTest, MailFileErrorIsShownAndEndsTheBell) {
    Ringing r;
    EveryStep(r.f, kPre);
    // The body file's name carries the setting's number in three digits, 7 giving
    // wtptexts_007.txt, and no such file was written to the folder.
    FieldsOf(r.f.Setting(7), kPre).mailAppendBody = 1;  // its body file is missing
    FiringSlot slot = DueBell{7, kPre};
    RingDevices devices = r.d.For();
    EXPECT_EQ(RunRing(r.Data(), devices, slot), RingEnd::MailFileError);
    // Two entries: the kitchen step comes before the mail and has run, while the program, sound,
    // notices and window after it are skipped. The slot is freed all the same.
    ASSERT_EQ(r.d.log.size(), 2u);
    EXPECT_EQ(r.d.log[0], "kitchen 2");
    EXPECT_EQ(r.d.log[1].rfind("status ", 0), 0u) << r.d.log[1];
    EXPECT_NE(r.d.log[1].find("wtptexts_007.txt"), std::string::npos) << r.d.log[1];
    EXPECT_FALSE(slot.has_value());
}

TEST(FiringSequenceTest, AStepThatCannotRunIsReportedAndTheBellGoesOn) {
    Ringing r;
    EveryStep(r.f, kMain);
    // A quote that is not closed keeps the parameters from being split, so the program step is
    // refused before the shell is reached.
    common::SetFieldText(r.f.Setting(7).mainProgramParams, "\"open quote");
    FiringSlot slot = DueBell{7, kMain};
    RingDevices devices = r.d.For();
    EXPECT_EQ(RunRing(r.Data(), devices, slot), RingEnd::Completed);
    const auto report = std::find_if(r.d.log.begin(), r.d.log.end(),
                                     [](const std::string& l) { return l.rfind("report ", 0) == 0; });
    ASSERT_NE(report, r.d.log.end());
    EXPECT_EQ(report->rfind("report アラーム設定 7 の本鈴のプログラムを起動しませんでした: ", 0), 0u)
        << *report;
    // The repaint follows the message window, so finding it last shows that the steps after the
    // refused program still ran.
    EXPECT_EQ(r.d.log.back(), "repaint");
}

TEST(FiringSequenceTest, EventKitchenBellRefreshesAfterASwitchNotifiesAlwaysAndHasNoCloseBell) {
    for (BellKind kind : {kMain, kPre}) {
        SCOPED_TRACE(kind == kPre ? "pre-bell" : "main bell");
        Ringing r;
        EveryStep(r.f, kind);
        BellFields b = FieldsOf(r.f.Setting(7), kind);
        b.kitchenEnabled = 0;
        b.messageEnabled = 0;  // the desktop hears of it all the same
        b.mailEnabled = 0;
        b.programEnabled = 0;
        b.notifyEnabled = 0;
        // The file is there and the loop includes the pre-bell, so the missing close bell in the
        // log is due to the event kitchen variant and not to a missing file.
        r.f.dir.Write("CloseBell.wav", "RIFF");
        RingDevices devices = r.d.For();
        // This variant takes the bell itself and not a slot, so there is nothing to hand back.
        EXPECT_EQ(RunEventKitchenRing(r.Data(), devices, DueBell{7, kind}), RingEnd::Completed);
        r.d.NoteSound();
        const std::string bell = r.f.dir / "bell.wav";
        // The switch step is still on and brings the refresh. No message window opens, so "window
        // of 41" has no "answered 41" after it.
        EXPECT_EQ(r.d.log, (Calls{"refresh", "sound: wave " + bell, "notify with stop", "window of 41"}));
    }
}

TEST(FiringSequenceTest, PreBellWindowIsFollowedByTheCloseBellOverTheBellSound) {
    struct Case {
        const char* what;
        BellKind kind;
        bool closeBellFile;
        bool expectCloseBell;
    };
    const Case cases[] = {
        {"pre-bell with the close bell file", kPre, true, true},
        {"pre-bell without the file", kPre, false, false},
        {"main bell: never", kMain, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ringing r;
        EveryStep(r.f, c.kind);
        BellFields b = FieldsOf(r.f.Setting(7), c.kind);
        // Leaves the sound and the message window on, the two steps the close bell has to do with.
        b.kitchenEnabled = b.switchEnabled = b.mailEnabled = b.programEnabled = b.notifyEnabled = 0;
        r.f.dir.Write("bell.mid", "MThd");
        common::SetFieldText(b.soundFile, r.f.dir / "bell.mid");
        r.d.okMessage = false;  // the window closed by itself: the bell's sound goes on
        if (c.closeBellFile) r.f.dir.Write("CloseBell.wav", "RIFF");
        FiringSlot slot = DueBell{7, c.kind};
        RingDevices devices = r.d.For();
        RunRing(r.Data(), devices, slot);
        // The close bell comes after the repaint, so no device call follows to collect it; without
        // this line it would be missing from the log.
        r.d.NoteSound();
        // A MIDI file takes two backend calls, open and play, where a wave takes one. A stop entry
        // before the close bell would mean that it had cut off the bell's sound.
        Calls expected = {"sound: open " + (r.f.dir / "bell.mid"),
                          "sound: play midi",
                          "notify with stop",
                          "window of 41",
                          "message",
                          "answered 41",
                          "repaint"};
        // The close bell does not stop the MIDI bell sound.
        if (c.expectCloseBell) expected.push_back("sound: wave " + (r.f.dir / "CloseBell.wav"));
        EXPECT_EQ(r.d.log, expected);
    }
}

TEST(BellSoundTest, TokensFollowTheSoundsOfTheBellsAndStopNamesTheOneThatStopped) {
    testsupport::BellInputsFixture f;
    RecordingSoundBackend backend;
    CSoundPlayer player(backend);
    CBellSound sound(player);
    // 0 means that no sound has been played yet, so a real token is never 0.
    EXPECT_EQ(sound.Current(), 0u);
    EXPECT_EQ(sound.Stop(), 0u);  // silent: nothing stopped

    AlarmSetting& s = f.Setting(3);
    s.mainSoundEnabled = 1;
    f.dir.Write("a.wav", "RIFF");
    common::SetFieldText(s.mainSoundFile, f.dir / "a.wav");
    EXPECT_EQ(sound.PlayBell(f.Bell(3, kMain)), ActionOutcome::Ran);
    const uint64_t first = sound.Current();
    EXPECT_NE(first, 0u);
    s.mainSoundEnabled = 0;
    EXPECT_EQ(sound.PlayBell(f.Bell(3, kMain)), ActionOutcome::NotEnabled);
    // The first sound keeps its token, so a stop offered for it still fits after a silent bell has
    // passed.
    EXPECT_EQ(sound.Current(), first);  // a bell without sound leaves the player alone
    sound.PlayCloseBell(f.folders);
    // Tokens grow with each new sound, so an old notice's token can be told from that of the sound
    // now playing.
    EXPECT_GT(sound.Current(), first);
    EXPECT_EQ(CloseBellPath(f.folders), f.dir / "CloseBell.wav");
    // No CloseBell.wav was written, yet the call above gave a new token: checking for the file is
    // a separate step from playing it.
    EXPECT_FALSE(CloseBellExists(f.folders));
    EXPECT_EQ(sound.Stop(), sound.Current());
}
