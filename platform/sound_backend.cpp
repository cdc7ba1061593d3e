#include "platform/sound_backend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/file_util.h"

namespace platform {

namespace {

constexpr int kWaveChannel = 0;

bool Readable(const char* path) { return ::access(path, R_OK) == 0; }

// The synthesizer takes any bytes and would just stay silent: a file that is
// not a standard MIDI file (plain or in a RIFF RMID wrapper) is refused here.
bool LooksLikeMidi(const std::string& path) {
    const int fd = common::OpenForReading(path, nullptr);
    if (fd < 0) return false;
    char magic[4] = {};
    ssize_t n;
    do {
        n = ::read(fd, magic, sizeof magic);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == 4 && (std::memcmp(magic, "MThd", 4) == 0 || std::memcmp(magic, "RIFF", 4) == 0);
}

// The libraries open sound files themselves and would wait for good on a
// named pipe without a writer: only a regular file is handed to them.
bool IsRegularSoundFile(const std::string& path) {
    const int fd = common::OpenForReading(path, nullptr);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The sound libraries (SDL2 and SDL2_mixer, and through them FluidSynth,
// PulseAudio, ALSA and some forty more) are loaded when the first sound plays,
// not at start-up: most runs never play one, and loading them costs start-up
// time and a few megabytes of every running copy.
struct SdlApi {
    decltype(&::SDL_SetHint) SetHint = nullptr;
    decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&::Mix_SetSoundFonts) SetSoundFonts = nullptr;
    decltype(&::Mix_OpenAudio) OpenAudio = nullptr;
    decltype(&::Mix_AllocateChannels) AllocateChannels = nullptr;
    decltype(&::Mix_CloseAudio) CloseAudio = nullptr;
    decltype(&::Mix_LoadWAV) LoadWAV = nullptr;
    decltype(&::Mix_FreeChunk) FreeChunk = nullptr;
    decltype(&::Mix_PlayChannel) PlayChannel = nullptr;
    decltype(&::Mix_HaltChannel) HaltChannel = nullptr;
    decltype(&::Mix_Playing) Playing = nullptr;
    decltype(&::Mix_LoadMUS) LoadMUS = nullptr;
    decltype(&::Mix_FreeMusic) FreeMusic = nullptr;
    decltype(&::Mix_PlayMusic) PlayMusic = nullptr;
    decltype(&::Mix_HaltMusic) HaltMusic = nullptr;
    decltype(&::Mix_PlayingMusic) PlayingMusic = nullptr;
};

// The libraries' entry points, or null when they cannot be loaded (then the
// programs stay silent, as without an audio device). Loaded once; never unloaded.
const SdlApi* LoadSdl() {
    static const SdlApi* const api = []() -> const SdlApi* {
        void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        void* mixer = sdl ? dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (mixer == nullptr) return nullptr;
        static SdlApi a;
        bool ok = true;
        auto get = [&ok](void* lib, const char* name, auto& fn) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            ok = ok && fn != nullptr;
        };
        get(sdl, "SDL_SetHint", a.SetHint);
        get(sdl, "SDL_InitSubSystem", a.InitSubSystem);
        get(sdl, "SDL_QuitSubSystem", a.QuitSubSystem);
        get(mixer, "Mix_SetSoundFonts", a.SetSoundFonts);
        get(mixer, "Mix_OpenAudio", a.OpenAudio);
        get(mixer, "Mix_AllocateChannels", a.AllocateChannels);
        get(mixer, "Mix_CloseAudio", a.CloseAudio);
        get(mixer, "Mix_LoadWAV", a.LoadWAV);
        get(mixer, "Mix_FreeChunk", a.FreeChunk);
        get(mixer, "Mix_PlayChannel", a.PlayChannel);
        get(mixer, "Mix_HaltChannel", a.HaltChannel);
        get(mixer, "Mix_Playing", a.Playing);
        get(mixer, "Mix_LoadMUS", a.LoadMUS);
        get(mixer, "Mix_FreeMusic", a.FreeMusic);
        get(mixer, "Mix_PlayMusic", a.PlayMusic);
        get(mixer, "Mix_HaltMusic", a.HaltMusic);
        get(mixer, "Mix_PlayingMusic", a.PlayingMusic);
        return ok ? &a : nullptr;
    }();
    return api;
}

}  // namespace

void PreloadSoundLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { std::thread([] { LoadSdl(); }).detach(); });
}

bool SoundLibrariesLoaded() {
    // RTLD_NOLOAD: only asks whether the library is in the process already.
    void* h = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) dlclose(h);
    return h != nullptr;
}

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
    const SdlApi* sdl = nullptr;  // set by the first EnsureDevice that loads the libraries
    bool deviceOpen = false;
    Mix_Chunk* chunk = nullptr;  // the wave on the wave channel
    Mix_Music* music = nullptr;  // the open MIDI file while the device is open
    bool midiOpen = false;       // a MIDI file is open (it may be unloaded while idle)
    std::string midiPath;

    bool EnsureDevice() {
        if (deviceOpen) return true;
        if (sdl == nullptr) sdl = LoadSdl();
        if (sdl == nullptr) return false;
        // The programs route SIGINT / SIGTERM themselves.
        sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdl->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, program_invocation_short_name);
        const char* env = std::getenv("SDL_SOUNDFONTS");
        if (env == nullptr || *env == '\0') {
            std::string font = SystemSoundFont();
            if (!font.empty()) sdl->SetSoundFonts(font.c_str());
        }
        if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        if (sdl->OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
            sdl->QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        sdl->AllocateChannels(1);
        deviceOpen = true;
        return true;
    }

    void FreeChunk() {
        if (chunk == nullptr) return;
        sdl->HaltChannel(kWaveChannel);
        sdl->FreeChunk(chunk);
        chunk = nullptr;
    }

    void FreeMusic() {
        if (music == nullptr) return;
        sdl->HaltMusic();
        sdl->FreeMusic(music);
        music = nullptr;
    }

    void CloseDevice() {
        if (!deviceOpen) return;
        FreeChunk();
        FreeMusic();
        sdl->CloseAudio();
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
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
    if (!IsRegularSoundFile(path)) return false;
    s_->chunk = s_->sdl->LoadWAV(path.c_str());
    if (s_->chunk == nullptr) return false;
    if (s_->sdl->PlayChannel(kWaveChannel, s_->chunk, 0) < 0) {
        s_->FreeChunk();
        return false;
    }
    return true;
}

void SdlSoundBackend::StopWave() {
    if (s_->deviceOpen) s_->sdl->HaltChannel(kWaveChannel);
}

int SdlSoundBackend::OpenMidi(const std::string& path) {
    if (s_->midiOpen) return kSoundBusy;
    if (!s_->EnsureDevice()) return kSoundNoDevice;
    if (!LooksLikeMidi(path)) return kSoundOpenFailed;
    s_->music = s_->sdl->LoadMUS(path.c_str());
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
        if (!IsRegularSoundFile(s_->midiPath)) return kSoundOpenFailed;
        s_->music = s_->sdl->LoadMUS(s_->midiPath.c_str());
        if (s_->music == nullptr) return kSoundOpenFailed;
    }
    if (s_->sdl->PlayMusic(s_->music, 1) != 0) return kSoundPlayFailed;
    return kSoundOk;
}

void SdlSoundBackend::StopMidi() {
    if (s_->deviceOpen && s_->music != nullptr) s_->sdl->HaltMusic();
}

void SdlSoundBackend::CloseMidi() {
    s_->FreeMusic();
    s_->midiOpen = false;
    s_->midiPath.clear();
}

bool SdlSoundBackend::IsWavePlaying() const {
    return s_->deviceOpen && s_->chunk != nullptr && s_->sdl->Playing(kWaveChannel) != 0;
}

bool SdlSoundBackend::IsMidiOpen() const { return s_->midiOpen; }

bool SdlSoundBackend::IsMidiPlaying() const {
    return s_->deviceOpen && s_->music != nullptr && s_->sdl->PlayingMusic() != 0;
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
