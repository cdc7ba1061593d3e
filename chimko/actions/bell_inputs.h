// What the steps of one bell read: its setting, which bell of it rings, the
// options and where the program's files are. The document holds them; the
// steps take only these, so that they run (and are tested) without it.
#pragma once

#include "chimko/store/alarm_options.h"
#include "chimko/store/alarm_setting.h"
#include "chimko/store/bell_kind.h"
#include "chimko/store/program_folders.h"

namespace chimko {

struct BellInputs {
    const AlarmSetting& setting;  // the record of settingNo
    int settingNo;                // 1..50
    BellKind kind;
    const AlarmOptions& options;
    const ProgramFolders& folders;
};

}  // namespace chimko
