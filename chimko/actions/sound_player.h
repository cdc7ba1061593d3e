// CSoundPlayer: starts and stops the alarm sounds (wave and MIDI files, told
// apart by the file extension) and remembers which kind it started, so that one
// Stop ends either. PlayAlarmSound is the sound step of a bell.
//
// Use: the view creates one player for the whole run (bells, message windows,
// kitchen timer, sound-stop area); each settings or options dialog makes its own
// for previews. Destroying a player stops what it started.
#pragma once

#include <string>

#include "chimko/actions/action_result.h"
#include "chimko/actions/bell_inputs.h"
#include "platform/sound_backend.h"

namespace chimko {

class CSoundPlayer {
public:
    // Plays through the program's shared audio backend.
    CSoundPlayer();
    // Plays through the given backend (tests); it must outlive the player.
    explicit CSoundPlayer(platform::ISoundBackend& backend);
    virtual ~CSoundPlayer();  // calls Stop
    CSoundPlayer(const CSoundPlayer&) = delete;
    CSoundPlayer& operator=(const CSoundPlayer&) = delete;

    // path: a filesystem path. ".WAV" (any letter case) starts a wave file,
    // replacing a wave still playing, and returns 0. ".MID" opens and starts a
    // MIDI file: 0 when it started, else a platform::SoundError code (for
    // instance kSoundBusy while another MIDI file is open). Any other extension
    // plays nothing and returns 0. Play never stops the other kind.
    int Play(const std::string& path);

    // Ends what this player started: the wave channel after a wave, the MIDI
    // file (stopped and closed) that this player opened. Nothing when idle.
    void Stop();

    // Frees the audio device while nothing sounds; for the view's clock tick.
    void ReleaseDeviceIfIdle();

    // ".WAV" or ".MID": the kind this player last started; "" when it believes
    // nothing is playing. It is not cleared when a sound ends by itself.
    char playingKind[64] = {};

    bool IsIdle() const { return playingKind[0] == '\0'; }

private:
    platform::ISoundBackend* backend_;
    bool ownsMidi_ = false;  // this player opened the MIDI stream and has not closed it
};

// Upper-case extension of a path's file name: the text from the last dot, dot
// included, ASCII letters only upper-cased; "" when the name has no dot.
std::string UpperExtension(const std::string& path);

// The sound step of a bell: the bell's sound of the setting, or the option's
// default sound of that bell kind when the setting names none (a relative path
// lies in the data folder). NotEnabled when sound is off for that bell (a
// playing sound goes on); otherwise the player is stopped first, then Failed
// when there is no file, else the file is played and Ran returned.
ActionOutcome PlayAlarmSound(const BellInputs& bell, CSoundPlayer& player);

}  // namespace chimko
