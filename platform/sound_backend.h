// Sound output for the alarm programs: wave files on one mixer channel (a new
// wave replaces the playing one) and MIDI files as the one music stream (a
// second MIDI cannot be opened while one is open). The audio device is opened
// only when something is to be played; without a device, or without a sound
// font for MIDI, everything stays silent and reports failure, never blocks.
#pragma once

#include <memory>
#include <string>

namespace platform {

// Result codes of the MIDI calls (0 = done).
enum SoundError : int {
    kSoundOk = 0,
    kSoundNoDevice = 1,    // the audio device could not be opened
    kSoundBusy = 2,        // a MIDI file is already open
    kSoundOpenFailed = 3,  // the file could not be read or decoded (also: no sound font)
    kSoundNotOpen = 4,     // play without an open MIDI file
    kSoundPlayFailed = 5,  // the mixer refused to start it
};

class ISoundBackend {
public:
    virtual ~ISoundBackend() = default;

    // Starts a wave file once, asynchronously, replacing a wave that is still
    // playing. false when nothing could be started.
    virtual bool PlayWave(const std::string& path) = 0;
    // Stops the wave channel (whoever started it).
    virtual void StopWave() = 0;

    // The MIDI stream, in the open / play / stop / close steps of a sequencer.
    virtual int OpenMidi(const std::string& path) = 0;  // kSoundBusy while one is open
    virtual int PlayMidi() = 0;                         // starts the open file once
    virtual void StopMidi() = 0;                        // stops it; it stays open
    virtual void CloseMidi() = 0;                       // stops and closes it

    virtual bool IsWavePlaying() const = 0;
    virtual bool IsMidiOpen() const = 0;
    virtual bool IsMidiPlaying() const = 0;

    // Gives the audio device back to the system while nothing sounds (an open
    // device keeps a mixing thread busy). An open MIDI file stays open. Cheap
    // when the device is closed already: meant for a periodic call.
    virtual void ReleaseDeviceIfIdle() = 0;
};

// SDL2_mixer backend. MIDI goes through FluidSynth; when SDL_SOUNDFONTS is not
// set, the Debian General MIDI sound font is used if it is installed. Only one
// instance may exist at a time (the mixer is process-wide); the programs use
// DefaultSoundBackend().
class SdlSoundBackend final : public ISoundBackend {
public:
    SdlSoundBackend();
    ~SdlSoundBackend() override;  // stops everything and closes the device
    SdlSoundBackend(const SdlSoundBackend&) = delete;
    SdlSoundBackend& operator=(const SdlSoundBackend&) = delete;

    bool PlayWave(const std::string& path) override;
    void StopWave() override;
    int OpenMidi(const std::string& path) override;
    int PlayMidi() override;
    void StopMidi() override;
    void CloseMidi() override;
    bool IsWavePlaying() const override;
    bool IsMidiOpen() const override;
    bool IsMidiPlaying() const override;
    void ReleaseDeviceIfIdle() override;

    bool DeviceOpen() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// The process-wide backend shared by every sound player of the program.
ISoundBackend& DefaultSoundBackend();

// The General MIDI sound font installed by the system, or "" when there is none.
std::string SystemSoundFont();

// Whether the sound libraries are in the process yet: the SDL backend loads
// them when its first sound plays.
bool SoundLibrariesLoaded();
// Loads them on a worker thread now (once), so that the first sound of a bell
// that is about to ring does not wait for them.
void PreloadSoundLibraries();

}  // namespace platform
