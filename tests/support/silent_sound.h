// Sound backends that play nothing and report every call as done: for windows
// that need a sound player but whose test listens to nothing, and for tests
// that check which wave files were asked for.
#pragma once

#include <string>
#include <vector>

#include "platform/sound_backend.h"

class SilentSoundBackend : public platform::ISoundBackend {
public:
    bool PlayWave(const std::string&) override { return true; }
    void StopWave() override {}
    int OpenMidi(const std::string&) override { return 0; }
    int PlayMidi() override { return 0; }
    void StopMidi() override {}
    void CloseMidi() override {}
    bool IsWavePlaying() const override { return false; }
    bool IsMidiOpen() const override { return false; }
    bool IsMidiPlaying() const override { return false; }
    void ReleaseDeviceIfIdle() override {}
};

// Notes the wave files asked for, in order.
class WaveRecordingBackend : public SilentSoundBackend {
public:
    std::vector<std::string> played;
    bool PlayWave(const std::string& path) override {
        played.push_back(path);
        return true;
    }
};
