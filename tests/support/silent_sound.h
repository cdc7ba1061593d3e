// A sound backend that plays nothing and reports every call as done: for
// windows that need a sound player but whose test listens to nothing (the
// tests that listen use recording_sound.h).
#pragma once

#include <string>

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
