// CBellSound: the bells' player, with a token for each sound a bell starts,
// so that a notice's stop action ends its own bell's sound and nothing once a
// later bell has taken the player over.
#pragma once

#include <cstdint>

#include "chimko/actions/action_result.h"
#include "chimko/actions/bell_inputs.h"
#include "chimko/actions/sound_player.h"

namespace chimko {

class CBellSound {
public:
    explicit CBellSound(CSoundPlayer& player) : player_(player) {}

    // The sound step of a bell (PlayAlarmSound). Unless sound is off for the
    // bell, the player was stopped and perhaps started anew: a new token.
    ActionOutcome PlayBell(const BellInputs& bell);
    // The close bell after a pre-bell window, without stopping the current
    // sound: a new token.
    void PlayCloseBell(const ProgramFolders& folders);
    // A sound that is not a bell's (the kitchen timer's end): a new token.
    uint64_t StartOther() { return ++current_; }
    // Token of the latest sound started (0 before any).
    uint64_t Current() const { return current_; }
    // Stops the player; the token of the sound that stopped, 0 when it was silent.
    uint64_t Stop();

    CSoundPlayer& Player() { return player_; }

private:
    CSoundPlayer& player_;
    uint64_t current_ = 0;
};

// The close bell: the data folder's "CloseBell.wav", else the program folder's
// (ProgramFolders::BundledSoundPath), and whether it is there.
std::string CloseBellPath(const ProgramFolders& folders);
bool CloseBellExists(const ProgramFolders& folders);

}  // namespace chimko
