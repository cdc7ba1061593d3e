#include "chimko/actions/sound_player.h"

#include "chimko/store/path_fields.h"

#include <cstring>

#include "chimko/store/bell_fields.h"
#include "common/file_util.h"
#include "common/fixed_text.h"

namespace chimko {

namespace {

constexpr char kWave[] = ".WAV";
constexpr char kMidi[] = ".MID";

void SetKind(char (&kind)[64], const char* text) {
    std::memset(kind, 0, sizeof kind);
    std::strncpy(kind, text, sizeof kind - 1);
}

}  // namespace

std::string UpperExtension(const std::string& path) {
    // Both separators count: paths carried over from Windows use backslashes.
    const size_t nameStart = path.find_last_of("/\\");
    const size_t from = nameStart == std::string::npos ? 0 : nameStart + 1;
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < from) return std::string();
    std::string ext = path.substr(dot);
    for (char& c : ext) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return ext;
}

CSoundPlayer::CSoundPlayer() : backend_(&platform::DefaultSoundBackend()) {}

CSoundPlayer::CSoundPlayer(platform::ISoundBackend& backend) : backend_(&backend) {}

CSoundPlayer::~CSoundPlayer() { Stop(); }

int CSoundPlayer::Play(const std::string& path) {
    const std::string ext = UpperExtension(path);
    if (ext == kWave) {
        // Wave failures are not reported: the kind is what was asked for.
        backend_->PlayWave(path);
        SetKind(playingKind, kWave);
        return 0;
    }
    if (ext == kMidi) {
        SetKind(playingKind, "");
        int err = backend_->OpenMidi(path);
        if (err != 0) return err;
        ownsMidi_ = true;
        err = backend_->PlayMidi();
        if (err != 0) return err;  // stays open; Stop closes it
        SetKind(playingKind, kMidi);
        return 0;
    }
    return 0;
}

void CSoundPlayer::Stop() {
    // A MIDI file this player opened is closed even when a later wave or a
    // failed start has taken over playingKind: otherwise it would play on and
    // keep the MIDI stream from every later bell.
    if (ownsMidi_) {
        backend_->StopMidi();
        backend_->CloseMidi();
        ownsMidi_ = false;
    }
    if (std::strcmp(playingKind, kWave) == 0) backend_->StopWave();
    SetKind(playingKind, "");
}

void CSoundPlayer::ReleaseDeviceIfIdle() { backend_->ReleaseDeviceIfIdle(); }

ActionOutcome PlayAlarmSound(const BellInputs& bell, CSoundPlayer& player) {
    const ConstBellFields f = FieldsOf(bell.setting, bell.kind);
    if (f.soundEnabled != 1) return ActionOutcome::NotEnabled;

    player.Stop();

    const std::string_view own = common::FieldText(f.soundFile);
    const std::string_view fallback = common::FieldText(OptionFieldsOf(bell.options, bell.kind).defaultSound);
    const std::string_view chosen = own.empty() ? fallback : own;
    if (chosen.empty()) return ActionOutcome::Failed;
    const std::string path = PathFromField(chosen, bell.folders.dataFolder);
    if (!common::FileExists(path)) return ActionOutcome::Failed;

    player.Play(path);
    return ActionOutcome::Ran;
}

}  // namespace chimko
