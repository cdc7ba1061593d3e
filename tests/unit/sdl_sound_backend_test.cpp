// The SDL backend against the real libraries (SDL's dummy audio driver): they
// are loaded when the first sound plays and not before, a wave plays, and a
// file that is no wave or MIDI fails without harm.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sound_backend.h"
#include "support/temp_dir.h"

namespace {

// A valid 8 kHz mono 16-bit wave of n samples of silence.
std::string SilentWave(uint32_t n) {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint32_t data = 2 * n;
    return "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(16000) +
           u16(2) + u16(16) + "data" + u32(data) + std::string(data, '\0');
}

class SdlSoundBackendTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    TempDir dir;
};

// Each test runs in a process of its own (ctest), so the first check sees a
// process into which nothing has loaded the libraries yet.
TEST_F(SdlSoundBackendTest, LoadsTheSoundLibrariesWhenTheFirstSoundPlays) {
    EXPECT_FALSE(platform::SoundLibrariesLoaded());
    platform::SdlSoundBackend backend;
    EXPECT_FALSE(platform::SoundLibrariesLoaded());
    EXPECT_FALSE(backend.IsWavePlaying());
    backend.ReleaseDeviceIfIdle();
    EXPECT_FALSE(platform::SoundLibrariesLoaded());

    dir.Write("bell.wav", SilentWave(8000));
    ASSERT_TRUE(backend.PlayWave(dir / "bell.wav"));
    EXPECT_TRUE(platform::SoundLibrariesLoaded());
    EXPECT_TRUE(backend.DeviceOpen());
    backend.StopWave();
    backend.ReleaseDeviceIfIdle();
    EXPECT_FALSE(backend.DeviceOpen());
}

TEST_F(SdlSoundBackendTest, FilesThatAreNoSoundFail) {
    platform::SdlSoundBackend backend;
    dir.Write("text.wav", "not a wave at all");
    EXPECT_FALSE(backend.PlayWave(dir / "text.wav"));
    EXPECT_FALSE(backend.PlayWave(dir / "missing.wav"));
    dir.Write("text.mid", "not MIDI");
    EXPECT_EQ(backend.OpenMidi(dir / "text.mid"), platform::kSoundOpenFailed);
    EXPECT_FALSE(backend.IsMidiOpen());
}

}  // namespace
