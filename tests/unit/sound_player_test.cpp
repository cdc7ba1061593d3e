// The sound player: which files play as what, what Stop ends, the alarm sound
// step's results; then the SDL backend itself under SDL's dummy and disk drivers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "chimko/actions/sound_player.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "platform/sound_backend.h"
#include "support/bell_inputs_fixture.h"
#include "support/fake_prompt.h"
#include "support/recording_sound.h"
#include "support/temp_dir.h"

using namespace chimko;
using platform::SoundError;

namespace {

using Calls = std::vector<std::string>;

}  // namespace

// --- which files play as what -------------------------------------------------

TEST(SoundPlayerTest, ExtensionDecidesTheKind) {
    struct Case {
        const char* path;
        const char* kind;  // playingKind afterwards
        Calls calls;
    };
    // Only the last extension counts, and its case does not matter: ".Wav" is stored as ".WAV",
    // while the backend gets the path exactly as given. A MIDI file takes two backend calls, open
    // and then play.
    const Case cases[] = {
        {"/a/bell.wav", ".WAV", {"wave /a/bell.wav"}},
        {"/a/BELL.Wav", ".WAV", {"wave /a/BELL.Wav"}},
        {"/a/bell.WAV", ".WAV", {"wave /a/bell.WAV"}},
        {"/a/tune.mid", ".MID", {"open /a/tune.mid", "play midi"}},
        {"/a/Tune.Mid", ".MID", {"open /a/Tune.Mid", "play midi"}},
        {"/a/tune.midi", "", {}},
        {"/a/x.mp3", "", {}},
        {"/a/bell", "", {}},
        {"/a/my.wav/bell", "", {}},    // the dot is in the folder name
        {"C:\\my.wav\\bell", "", {}},  // also with Windows separators
        {"/a/bell.wav.bak", "", {}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The backend is declared first because the player's destructor still calls it.
        RecordingSoundBackend be;
        CSoundPlayer player(be);
        // Play returns 0 for a file of unknown kind as well, so 0 does not mean that something
        // sounds.
        EXPECT_EQ(player.Play(c.path), 0);
        EXPECT_STREQ(player.playingKind, c.kind);
        EXPECT_EQ(be.calls, c.calls);
    }
}

TEST(SoundPlayerTest, UpperExtensionOnlyFoldsAsciiLetters) {
    EXPECT_EQ(UpperExtension("/x/a.wAv"), ".WAV");
    // The byte 0xE9 stays as it is and just the ASCII z is raised. A locale-dependent conversion
    // could change that byte too.
    EXPECT_EQ(UpperExtension("/x/a.\xe9z"), ".\xe9Z");
    EXPECT_EQ(UpperExtension("/x.y/a"), "");
    // A dot with nothing after it counts as an extension of its own, different from the empty
    // result for no dot.
    EXPECT_EQ(UpperExtension("a."), ".");
}

// Play does not stop the earlier sound, so the wave goes on and the kind has to keep saying so, or
// Stop would not end it.
TEST(SoundPlayerTest, OtherExtensionLeavesTheKindAlone) {
    RecordingSoundBackend be;
    CSoundPlayer player(be);
    player.Play("/a/bell.wav");
    player.Play("/a/x.mp3");
    EXPECT_STREQ(player.playingKind, ".WAV");
}

// --- Stop -------------------------------------------------------------------

TEST(SoundPlayerTest, StopEndsWhatWasStarted) {
    struct Case {
        const char* name;
        std::vector<std::string> plays;
        Calls stopCalls;  // backend calls made by Stop
    };
    const Case cases[] = {
        {"idle player", {}, {}},
        {"after a wave", {"/a/bell.wav"}, {"stop wave"}},
        {"after a MIDI file", {"/a/tune.mid"}, {"stop midi", "close midi"}},
        {"after a file that does not play", {"/a/x.mp3"}, {}},
        // A wave over a MIDI file: both sound, and both end.
        {"wave over MIDI", {"/a/tune.mid", "/a/bell.wav"}, {"stop midi", "close midi", "stop wave"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSoundBackend be;
        CSoundPlayer player(be);
        for (const auto& p : c.plays) player.Play(p);
        // Drops the calls made by Play, so that the comparison below sees those of Stop alone.
        be.calls.clear();
        player.Stop();
        // playingKind holds one kind, ".WAV" after a wave over a MIDI file. Stop still has to end
        // the MIDI file, so the player has to remember the open stream apart from the kind.
        EXPECT_EQ(be.calls, c.stopCalls);
        EXPECT_STREQ(player.playingKind, "");
        EXPECT_FALSE(be.midiOpen);
        // A second Stop has nothing left to end.
        be.calls.clear();
        player.Stop();
        EXPECT_EQ(be.calls, Calls{});
    }
}

TEST(SoundPlayerTest, DestroyingThePlayerStopsIt) {
    RecordingSoundBackend be;
    {
        CSoundPlayer player(be);
        player.Play("/a/tune.mid");
        // Cleared inside the block, after Play, so that what is recorded afterwards comes from the
        // destructor.
        be.calls.clear();
    }
    EXPECT_EQ(be.calls, (Calls{"stop midi", "close midi"}));
}

TEST(SoundPlayerTest, MidiOpenErrorIsReturnedAndNothingIsOpen) {
    RecordingSoundBackend be;
    be.openResult = platform::kSoundOpenFailed;
    CSoundPlayer player(be);
    player.Play("/a/bell.wav");
    EXPECT_EQ(player.Play("/a/tune.mid"), platform::kSoundOpenFailed);
    EXPECT_STREQ(player.playingKind, "");  // the wave is forgotten too
    be.calls.clear();
    player.Stop();
    // With the kind cleared and no stream open, Stop makes no backend call, neither for the wave
    // nor for the MIDI file.
    EXPECT_EQ(be.calls, Calls{});
}

// Opening succeeds and playing fails, so the kind is empty while the stream is still taken. Stop
// has to close it all the same, or no later MIDI file could open.
TEST(SoundPlayerTest, MidiPlayErrorLeavesItOpenUntilStop) {
    RecordingSoundBackend be;
    be.playResult = platform::kSoundPlayFailed;
    CSoundPlayer player(be);
    EXPECT_EQ(player.Play("/a/tune.mid"), platform::kSoundPlayFailed);
    EXPECT_STREQ(player.playingKind, "");
    EXPECT_TRUE(be.midiOpen);
    player.Stop();
    EXPECT_FALSE(be.midiOpen);
}

TEST(SoundPlayerTest, SecondMidiFailsWhileTheFirstIsOpenAndStopStillEndsTheFirst) {
    RecordingSoundBackend be;
    CSoundPlayer player(be);
    ASSERT_EQ(player.Play("/a/one.mid"), 0);
    // Play does not stop: the stream is taken.
    EXPECT_EQ(player.Play("/a/two.mid"), platform::kSoundBusy);
    // The failed second file clears the kind although the first one still sounds; the open stream
    // is what Stop goes by.
    EXPECT_STREQ(player.playingKind, "");
    be.calls.clear();
    player.Stop();
    EXPECT_EQ(be.calls, (Calls{"stop midi", "close midi"}));
    // Once Stop has closed the first file the stream is free, and the same path that was Busy
    // before now plays.
    EXPECT_EQ(player.Play("/a/two.mid"), 0);
}

// Both players share one backend with a single MIDI stream. A player may close only what it opened
// itself, or closing a preview would silence the other player's bell.
TEST(SoundPlayerTest, AnotherPlayerDoesNotCloseTheMidiItFailedToOpen) {
    RecordingSoundBackend be;
    CSoundPlayer view(be);
    CSoundPlayer dialog(be);
    ASSERT_EQ(view.Play("/a/bell.mid"), 0);
    EXPECT_EQ(dialog.Play("/a/preview.mid"), platform::kSoundBusy);
    be.calls.clear();
    dialog.Stop();
    EXPECT_EQ(be.calls, Calls{});
    EXPECT_TRUE(be.midiOpen);
    EXPECT_STREQ(view.playingKind, ".MID");
}

// --- the alarm sound step ----------------------------------------------------

namespace {

// The backend stands before the player, which refers to it and stops through it when destroyed.
// Each test begins with a wave playing and an empty call list, so a recorded "stop wave" means
// that the alarm step ended the earlier sound.
struct AlarmSoundTest : ::testing::Test {
    std::unique_ptr<testsupport::BellInputsFixture> bell;
    RecordingSoundBackend be;
    CSoundPlayer player{be};

    void SetUp() override {
        bell = std::make_unique<testsupport::BellInputsFixture>();
        const TempDir& dir = bell->dir;
        // A few header bytes are enough for the sound files: the backend records calls and does
        // not read them, so it matters just that the files exist.
        dir.Write("Malarm.wav", "RIFF");
        dir.Write("Salarm.wav", "RIFF");
        dir.Write("own.wav", "RIFF");
        dir.Write("own.mid", "MThd");
        dir.Write("own.mp3", "ID3");
        bell->ResetOptions();  // the default sounds are there now
        // Something is playing when the bell comes.
        player.Play("/old/playing.wav");
        be.calls.clear();
    }
    // Takes the field as an array reference so that its size is known to the copy. The fields hold
    // Shift-JIS, so the UTF-8 path is converted first.
    template <size_t N>
    void SetPath(char (&field)[N], const std::string& path) {
        common::SetFieldText(field, common::Utf8ToSjisLossy(path));
    }
};

}  // namespace

using O = ActionOutcome;
constexpr BellKind M = BellKind::Main;
constexpr BellKind P = BellKind::Pre;

// Enabled means exactly 1; any other value leaves the earlier sound playing. Once enabled, the
// earlier sound is stopped even if the new one then fails. A missing own file does not fall back
// to the default, and a file of unknown kind still counts as Ran, because Play returns 0 for it.
TEST_F(AlarmSoundTest, ResultsAndWhatIsPlayed) {
    struct Case {
        const char* name;
        int settingNo;
        BellKind kind;
        int enabled;
        const char* ownFile;      // "" = none; relative names are in the program folder
        const char* defaultFile;  // nullptr = keep the options' default
        O result;
        bool stopsFirst;
        const char* played;  // file expected to be played, "" = none
    };
    const Case cases[] = {
        {"main bell, own wave", 3, M, 1, "own.wav", nullptr, O::Ran, true, "own.wav"},
        {"pre-bell, own MIDI", 3, P, 1, "own.mid", nullptr, O::Ran, true, "own.mid"},
        {"main bell, default", 3, M, 1, "", nullptr, O::Ran, true, "Malarm.wav"},
        {"pre-bell, default", 3, P, 1, "", nullptr, O::Ran, true, "Salarm.wav"},
        {"sound off", 3, M, 0, "own.wav", nullptr, O::NotEnabled, false, ""},
        {"enabled field not 1", 3, P, 2, "own.wav", nullptr, O::NotEnabled, false, ""},
        {"own file missing", 3, M, 1, "gone.wav", nullptr, O::Failed, true, ""},
        {"no file, no default", 3, M, 1, "", "", O::Failed, true, ""},
        {"no file, default missing", 3, P, 1, "", "missing.wav", O::Failed, true, ""},
        {"a file that does not play", 3, M, 1, "own.mp3", nullptr, O::Ran, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has run SetUp just once for the whole table; calling it again gives each row fresh
        // settings, default sounds and a playing wave.
        SetUp();
        const TempDir& dir = bell->dir;
        {
            AlarmSetting* s = &bell->Setting(c.settingNo);
            // An empty name stays empty; joined with the folder it would become the path of the
            // folder itself.
            const std::string own = *c.ownFile ? dir / c.ownFile : "";
            if (c.kind == P) {
                s->preSoundEnabled = c.enabled;
                SetPath(s->preSoundFile, own);
                // The other bell's fields must not be used.
                s->mainSoundEnabled = 1;
                SetPath(s->mainSoundFile, dir / "own.wav");
            } else {
                s->mainSoundEnabled = c.enabled;
                SetPath(s->mainSoundFile, own);
                s->preSoundEnabled = 1;
                SetPath(s->preSoundFile, dir / "own.wav");
            }
        }
        if (c.defaultFile) {
            const std::string def = *c.defaultFile ? dir / c.defaultFile : "";
            // Replaces the default of the bell under test, so that the rows with no default or a
            // missing one can fail.
            SetPath(c.kind == P ? bell->options.defaultPreSound : bell->options.defaultMainSound, def);
        }
        EXPECT_EQ(PlayAlarmSound(bell->Bell(c.settingNo, c.kind), player), c.result);

        // The expected calls are built from the row: the stop first if there is one, then one call
        // for a wave or two for MIDI. A row with nothing played adds no more, since an empty path
        // has no extension.
        Calls expected;
        if (c.stopsFirst) expected.push_back("stop wave");
        const std::string played = *c.played ? dir / c.played : "";
        if (UpperExtension(played) == ".WAV") expected.push_back("wave " + played);
        if (UpperExtension(played) == ".MID") {
            expected.push_back("open " + played);
            expected.push_back("play midi");
        }
        EXPECT_EQ(be.calls, expected);
        // Ends this row's sound, so that the next SetUp begins with an idle player.
        player.Stop();
        be.midiOpen = false;
    }
}

// A path stored under Windows does not exist here as written. What follows its last backslash,
// own.wav, is looked up in the program folder instead.
TEST_F(AlarmSoundTest, PathCarriedOverFromWindowsIsLookedForInTheProgramFolder) {
    AlarmSetting& s = bell->Setting(1);
    s.mainSoundEnabled = 1;
    SetPath(s.mainSoundFile, "C:\\Program Files\\Chimko\\own.wav");
    EXPECT_EQ(PlayAlarmSound(bell->Bell(1, M), player), O::Ran);
    EXPECT_EQ(be.calls, (Calls{"stop wave", "wave " + (bell->dir / "own.wav")}));
}

// --- the SDL backend -------------------------------------------------------

namespace {

// Writes the lowest byte first, as RIFF files require, whatever the byte order of the machine:
// 0x2000 in two bytes gives 00 20.
void PutLe(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 16-bit mono PCM wave file holding a square tone.
std::string SquareWave(int milliseconds) {
    const uint32_t rate = 22050;
    // 200 ms give 22050 * 200 / 1000 = 4410 samples, or 8820 bytes.
    const uint32_t samples = rate * static_cast<uint32_t>(milliseconds) / 1000;
    std::string pcm;
    // The sign changes every 25 samples, so one period is 50 samples and the tone is 441 Hz. The
    // values are 8192 and, read as signed 16 bits, -8192, far above the level that Audible looks
    // for.
    for (uint32_t i = 0; i < samples; ++i) PutLe(pcm, (i / 25) % 2 ? 0x2000 : 0xE000, 2);
    std::string w = "RIFF";
    // The RIFF size leaves out its own first 8 bytes. The 36 are "WAVE" (4), the format chunk with
    // its header (24) and the header of the data chunk (8).
    PutLe(w, 36 + static_cast<uint32_t>(pcm.size()), 4);
    w += "WAVEfmt ";
    PutLe(w, 16, 4);
    PutLe(w, 1, 2);  // PCM
    PutLe(w, 1, 2);  // mono
    PutLe(w, rate, 4);
    PutLe(w, rate * 2, 4);  // bytes per second
    PutLe(w, 2, 2);         // block align
    PutLe(w, 16, 2);        // bits
    w += "data";
    PutLe(w, static_cast<uint32_t>(pcm.size()), 4);
    return w + pcm;
}

// A format-0 MIDI file: one piano note held for the given beats at 120 bpm.
std::string OneNoteMidi(int beats) {
    // 96 ticks per beat, matching the 0x60 at the end of the file header below. Six beats are 576
    // ticks and last 3 seconds.
    const int ticks = 96 * beats;
    std::string trk;
    // The explicit lengths are needed because these strings contain zero bytes, at which a plain
    // conversion would stop. Each event begins with its delay in ticks, here 0.
    trk += std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7);  // tempo 500000 us per beat
    trk += std::string("\x00\xC0\x00", 3);                  // piano
    trk += std::string("\x00\x90\x3C\x64", 4);              // note on
    // The delay before note off, written 7 bits at a time with the top bit set on all bytes but
    // the last: 576 becomes 84 40 and 96 becomes 80 60. Two bytes reach 16383 ticks, which is
    // enough for 170 beats.
    trk += static_cast<char>(0x80 | ((ticks >> 7) & 0x7F));
    trk += static_cast<char>(ticks & 0x7F);
    trk += std::string("\x80\x3C\x40", 3);      // note off
    trk += std::string("\x00\xFF\x2F\x00", 4);  // end of track
    std::string m = "MThd";
    // Header length 6, format 0, one track, 96 ticks per beat.
    m += std::string("\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 10);
    m += "MTrk";
    // MIDI lengths have the highest byte first, the reverse of the wave file above.
    for (int i = 3; i >= 0; --i) m += static_cast<char>((trk.size() >> (8 * i)) & 0xFF);
    return m + trk;
}

// Looks every 20 ms and returns as soon as the condition holds. The look after the loop catches a
// change during the last pause. Just the pauses are counted, so the real time can be somewhat
// longer than limitMs.
template <typename Pred>
bool WaitFor(Pred pred, int limitMs) {
    for (int waited = 0; waited < limitMs; waited += 20) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

struct SdlTest : ::testing::Test {
    TempDir dir;
    std::string shortWave, longWave, tune;
    void SetUp() override {
        dir.Write("short.wav", SquareWave(200));
        // Long enough to be still sounding when the tests look; the 200 ms file is for the test
        // that waits for the end.
        dir.Write("long.wav", SquareWave(3000));
        dir.Write("tune.mid", OneNoteMidi(6));
        shortWave = dir / "short.wav";
        longWave = dir / "long.wav";
        tune = dir / "tune.mid";
        // Set before a test creates its backend, since SDL reads the variable when audio starts.
        // It also replaces the driver name that an earlier test in the same process left behind.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
};

}  // namespace

TEST_F(SdlTest, WaveStartsStopsAndEndsByItself) {
    platform::SdlSoundBackend be;
    EXPECT_FALSE(be.DeviceOpen());  // opened only when needed
    CSoundPlayer player(be);
    EXPECT_EQ(player.Play(longWave), 0);
    EXPECT_TRUE(be.DeviceOpen());
    EXPECT_TRUE(be.IsWavePlaying());
    player.Stop();
    EXPECT_FALSE(be.IsWavePlaying());

    EXPECT_EQ(player.Play(shortWave), 0);
    // The wave lasts 200 ms; the 5 seconds are room for a slow machine and are not normally used
    // up.
    EXPECT_TRUE(WaitFor([&] { return !be.IsWavePlaying(); }, 5000));
    // The player is not told that the sound ended.
    EXPECT_STREQ(player.playingKind, ".WAV");
    be.ReleaseDeviceIfIdle();
    EXPECT_FALSE(be.DeviceOpen());
}

// Asking for the release while a wave plays has to change nothing, so a caller may ask at any time
// without cutting a sound off.
TEST_F(SdlTest, DeviceIsKeptWhileSomethingSounds) {
    platform::SdlSoundBackend be;
    ASSERT_TRUE(be.PlayWave(longWave));
    be.ReleaseDeviceIfIdle();
    EXPECT_TRUE(be.DeviceOpen());
    EXPECT_TRUE(be.IsWavePlaying());
}

TEST_F(SdlTest, UnreadableWaveDoesNotPlay) {
    platform::SdlSoundBackend be;
    dir.Write("bad.wav", "not a wave at all");
    EXPECT_FALSE(be.PlayWave(dir / "bad.wav"));
    EXPECT_FALSE(be.PlayWave(dir / "missing.wav"));
    EXPECT_FALSE(be.IsWavePlaying());
}

TEST_F(SdlTest, MidiOpensPlaysAndStopCloses) {
    // Rendering MIDI needs a sound font from the system, so a machine without one skips the test
    // instead of failing it.
    if (platform::SystemSoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
    platform::SdlSoundBackend be;
    CSoundPlayer player(be);
    ASSERT_EQ(player.Play(tune), 0);
    EXPECT_STREQ(player.playingKind, ".MID");
    EXPECT_TRUE(be.IsMidiOpen());
    EXPECT_TRUE(be.IsMidiPlaying());

    // The stream is taken: a second MIDI file fails, the first plays on.
    CSoundPlayer other(be);
    EXPECT_EQ(other.Play(tune), platform::kSoundBusy);
    // The second player opened nothing, so its Stop must leave the first one's stream playing.
    other.Stop();
    EXPECT_TRUE(be.IsMidiPlaying());

    player.Stop();
    EXPECT_FALSE(be.IsMidiPlaying());
    EXPECT_FALSE(be.IsMidiOpen());
    EXPECT_EQ(other.Play(tune), 0);
}

TEST_F(SdlTest, MidiThatCannotBeReadFails) {
    // One backend serves both files. If the first failed open left the stream taken, the second
    // would return kSoundBusy instead of kSoundOpenFailed.
    platform::SdlSoundBackend be;
    dir.Write("text.mid", "this is no MIDI file");
    for (const char* name : {"text.mid", "missing.mid"}) {
        SCOPED_TRACE(name);
        CSoundPlayer player(be);
        EXPECT_EQ(player.Play(dir / name), platform::kSoundOpenFailed);
        EXPECT_STREQ(player.playingKind, "");
        EXPECT_FALSE(be.IsMidiOpen());
    }
}

TEST_F(SdlTest, NoAudioDeviceMeansSilence) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    platform::SdlSoundBackend be;
    EXPECT_FALSE(be.PlayWave(shortWave));
    // A missing device has a result of its own, so it can be told from a file that cannot be read.
    EXPECT_EQ(be.OpenMidi(tune), platform::kSoundNoDevice);
    EXPECT_FALSE(be.DeviceOpen());

    CSoundPlayer player(be);
    EXPECT_EQ(player.Play(shortWave), 0);  // wave failures are not reported
    // The kind is set although nothing sounds, because the player does not learn that the wave
    // failed.
    EXPECT_STREQ(player.playingKind, ".WAV");
    EXPECT_EQ(player.Play(tune), platform::kSoundNoDevice);
    EXPECT_STREQ(player.playingKind, "");
    player.Stop();
    be.ReleaseDeviceIfIdle();
}

namespace {

// Plays through SDL's disk driver and returns the bytes it wrote.
template <typename Start>
std::string RecordOutput(const TempDir& dir, Start start) {
    // The disk driver writes the samples it would play to the file named in SDL_DISKAUDIOFILE.
    // Both variables have to be set before the backend opens the device.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    {
        platform::SdlSoundBackend be;
        start(be);
        // Lets the sound play to its end, for at most 8 seconds, before the backend is destroyed.
        WaitFor([&] { return !be.IsWavePlaying() && !be.IsMidiPlaying(); }, 8000);
    }  // closing the device flushes the file
    unsetenv("SDL_DISKAUDIOFILE");
    return dir.Read("out.raw");
}

// True when some 16-bit sample is far from silence.
bool Audible(const std::string& raw) {
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        // Puts the two bytes together with the low one first. They go through uint8_t because a
        // plain char may be signed, and a negative low byte would then overwrite the high one in
        // the OR.
        int16_t v =
            static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8));
        if (v > 1000 || v < -1000) return true;
    }
    return false;
}

}  // namespace

TEST_F(SdlTest, WaveReachesTheAudioOutput) {
    const std::string raw =
        RecordOutput(dir, [&](platform::SdlSoundBackend& b) { ASSERT_TRUE(b.PlayWave(shortWave)); });
    // A failed ASSERT inside the lambda leaves just the lambda, so the test goes on to this line
    // and needs its own check of the output.
    ASSERT_FALSE(raw.empty());
    EXPECT_TRUE(Audible(raw));
}

TEST_F(SdlTest, MidiIsRenderedWithTheSoundFont) {
    if (platform::SystemSoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
    // One beat is half a second, so the note ends well before the limit in RecordOutput.
    dir.Write("short.mid", OneNoteMidi(1));
    const std::string raw = RecordOutput(dir, [&](platform::SdlSoundBackend& b) {
        // Makes the open and play calls directly on the backend, in the order the player makes
        // them, so that just the rendering is under test.
        ASSERT_EQ(b.OpenMidi(dir / "short.mid"), 0);
        ASSERT_EQ(b.PlayMidi(), 0);
    });
    ASSERT_FALSE(raw.empty());
    EXPECT_TRUE(Audible(raw));
}
