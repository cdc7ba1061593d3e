// A sound backend that plays nothing and notes every call, for the tests of
// what the sound player, the dialogs and the bells ask to be played and stopped.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound_backend.h"

// The calls, in order, as "wave <path>", "stop wave", "open <path>",
// "play midi", "stop midi" and "close midi". As in the real backend, one MIDI
// file is open at a time: a second open while one is open is refused busy.
class RecordingSoundBackend : public platform::ISoundBackend {
public:
    std::vector<std::string> calls;
    int openResult = platform::kSoundOk;  // what an open of a free MIDI stream returns
    int playResult = platform::kSoundOk;  // what a MIDI play returns
    bool midiOpen = false;
    bool wavePlaying = false;

    bool PlayWave(const std::string& path) override {
        calls.push_back("wave " + path);
        wavePlaying = true;
        return true;
    }
    void StopWave() override {
        calls.push_back("stop wave");
        wavePlaying = false;
    }
    int OpenMidi(const std::string& path) override {
        calls.push_back("open " + path);
        if (midiOpen) return platform::kSoundBusy;
        if (openResult == platform::kSoundOk) midiOpen = true;
        return openResult;
    }
    int PlayMidi() override {
        calls.push_back("play midi");
        return playResult;
    }
    void StopMidi() override { calls.push_back("stop midi"); }
    void CloseMidi() override {
        calls.push_back("close midi");
        midiOpen = false;
    }
    bool IsWavePlaying() const override { return wavePlaying; }
    bool IsMidiOpen() const override { return midiOpen; }
    bool IsMidiPlaying() const override { return midiOpen; }
    void ReleaseDeviceIfIdle() override {}

    // The wave files asked for, in order.
    std::vector<std::string> Waves() const {
        std::vector<std::string> out;
        for (const std::string& c : calls) {
            if (c.starts_with("wave ")) out.push_back(c.substr(5));
        }
        return out;
    }
    // How many calls were exactly `call` ("stop wave", ...).
    int Count(std::string_view call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
};
