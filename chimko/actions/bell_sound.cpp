#include "chimko/actions/bell_sound.h"

#include "common/file_util.h"

namespace chimko {

ActionOutcome CBellSound::PlayBell(const BellInputs& bell) {
    const ActionOutcome result = PlayAlarmSound(bell, player_);
    if (result != ActionOutcome::NotEnabled) ++current_;
    return result;
}

void CBellSound::PlayCloseBell(const ProgramFolders& folders) {
    ++current_;
    player_.Play(CloseBellPath(folders));
}

uint64_t CBellSound::Stop() {
    const bool sounding = !player_.IsIdle();
    player_.Stop();
    return sounding ? current_ : 0;
}

std::string CloseBellPath(const ProgramFolders& folders) {
    // From the folders themselves: the record field stays empty for a folder
    // that Shift-JIS cannot hold.
    return folders.BundledSoundPath("CloseBell.wav");
}

bool CloseBellExists(const ProgramFolders& folders) { return common::FileExists(CloseBellPath(folders)); }

}  // namespace chimko
