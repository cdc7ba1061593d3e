#include "platform/sound_backend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr int kWaveChannel = 0;

bool Readable(const char* path) { return ::access(path, R_OK) == 0; }

// The synthesizer takes any bytes and would just stay silent: a file that is
// not a standard MIDI file (plain or in a RIFF RMID wrapper) is refused here.
bool LooksLikeMidi(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char magic[4] = {};
    const size_t n = std::fread(magic, 1, sizeof magic, f);
    std::fclose(f);
    return n == 4 && (std::memcmp(magic, "MThd", 4) == 0 || std::memcmp(magic, "RIFF", 4) == 0);
}

}  // namespace

std::string SystemSoundFont() {
    // The small General MIDI font first: FluidSynth loads the font for every
    // MIDI file opened, and a large one makes a bell start late.
    static const char* const kCandidates[] = {
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    };
    for (const char* p : kCandidates) {
        if (Readable(p)) return p;
    }
    return std::string();
}

struct SdlSoundBackend::State {
    bool deviceOpen = false;
    Mix_Chunk* chunk = nullptr;  // the wave on the wave channel
    Mix_Music* music = nullptr;  // the open MIDI file while the device is open
    bool midiOpen = false;       // a MIDI file is open (it may be unloaded while idle)
    std::string midiPath;

    bool EnsureDevice() {
        if (deviceOpen) return true;
        // The programs route SIGINT / SIGTERM themselves.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, program_invocation_short_name);
        const char* env = std::getenv("SDL_SOUNDFONTS");
        if (env == nullptr || *env == '\0') {
            std::string font = SystemSoundFont();
            if (!font.empty()) Mix_SetSoundFonts(font.c_str());
        }
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        Mix_AllocateChannels(1);
        deviceOpen = true;
        return true;
    }

    void FreeChunk() {
        if (chunk == nullptr) return;
        Mix_HaltChannel(kWaveChannel);
        Mix_FreeChunk(chunk);
        chunk = nullptr;
    }

    void FreeMusic() {
        if (music == nullptr) return;
        Mix_HaltMusic();
        Mix_FreeMusic(music);
        music = nullptr;
    }

    void CloseDevice() {
        if (!deviceOpen) return;
        FreeChunk();
        FreeMusic();
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        deviceOpen = false;
    }
};

SdlSoundBackend::SdlSoundBackend() : s_(std::make_unique<State>()) {}

SdlSoundBackend::~SdlSoundBackend() {
    s_->CloseDevice();
    s_->midiOpen = false;
}

bool SdlSoundBackend::DeviceOpen() const { return s_->deviceOpen; }

bool SdlSoundBackend::PlayWave(const std::string& path) {
    if (!s_->EnsureDevice()) return false;
    // A new wave replaces the one on the channel, also when it cannot start.
    s_->FreeChunk();
    s_->chunk = Mix_LoadWAV(path.c_str());
    if (s_->chunk == nullptr) return false;
    if (Mix_PlayChannel(kWaveChannel, s_->chunk, 0) < 0) {
        s_->FreeChunk();
        return false;
    }
    return true;
}

void SdlSoundBackend::StopWave() {
    if (s_->deviceOpen) Mix_HaltChannel(kWaveChannel);
}

int SdlSoundBackend::OpenMidi(const std::string& path) {
    if (s_->midiOpen) return kSoundBusy;
    if (!s_->EnsureDevice()) return kSoundNoDevice;
    if (!LooksLikeMidi(path)) return kSoundOpenFailed;
    s_->music = Mix_LoadMUS(path.c_str());
    if (s_->music == nullptr) return kSoundOpenFailed;
    s_->midiOpen = true;
    s_->midiPath = path;
    return kSoundOk;
}

int SdlSoundBackend::PlayMidi() {
    if (!s_->midiOpen) return kSoundNotOpen;
    if (s_->music == nullptr) {
        // Unloaded while the device was released: load it again.
        if (!s_->EnsureDevice()) return kSoundNoDevice;
        s_->music = Mix_LoadMUS(s_->midiPath.c_str());
        if (s_->music == nullptr) return kSoundOpenFailed;
    }
    if (Mix_PlayMusic(s_->music, 1) != 0) return kSoundPlayFailed;
    return kSoundOk;
}

void SdlSoundBackend::StopMidi() {
    if (s_->deviceOpen && s_->music != nullptr) Mix_HaltMusic();
}

void SdlSoundBackend::CloseMidi() {
    s_->FreeMusic();
    s_->midiOpen = false;
    s_->midiPath.clear();
}

bool SdlSoundBackend::IsWavePlaying() const {
    return s_->deviceOpen && s_->chunk != nullptr && Mix_Playing(kWaveChannel) != 0;
}

bool SdlSoundBackend::IsMidiOpen() const { return s_->midiOpen; }

bool SdlSoundBackend::IsMidiPlaying() const {
    return s_->deviceOpen && s_->music != nullptr && Mix_PlayingMusic() != 0;
}

void SdlSoundBackend::ReleaseDeviceIfIdle() {
    if (!s_->deviceOpen || IsWavePlaying() || IsMidiPlaying()) return;
    s_->CloseDevice();
}

ISoundBackend& DefaultSoundBackend() {
    static SdlSoundBackend backend;
    return backend;
}

}  // namespace platform
