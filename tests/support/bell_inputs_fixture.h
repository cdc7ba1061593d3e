// What the steps of one bell read, without a document: the fifty settings, the
// options and the folders of a temporary program folder (program folder and
// data folder are one, base name "Chimko").
#pragma once

#include <span>

#include "chimko/actions/bell_inputs.h"
#include "chimko/store/chimko_doc.h"
#include "common/local_time.h"
#include "support/temp_dir.h"

namespace testsupport {

struct BellInputsFixture {
    TempDir dir;
    chimko::ProgramFolders folders{dir.path(), dir.path(), "Chimko"};
    chimko::AlarmOptions options{};
    // Setting n at index n - 1: the defaults of a fixed day with the pre-bell
    // off, so that each case states what it uses.
    chimko::AlarmSetting settings[chimko::kSettingCount]{};

    BellInputsFixture() {
        ResetOptions();
        const std::tm day = common::LocalTm(common::MakeLocalTime(2026, 1, 1, 12, 0));
        for (chimko::AlarmSetting& s : settings) {
            chimko::CChimkoDoc::ApplySettingDefaults(s, day);
            s.preEnabled = 0;
        }
    }

    // The option defaults for the folder as it is now: a default sound is
    // named only when its file is there, so a test that writes one calls this
    // again.
    void ResetOptions() {
        chimko::CChimkoDoc::ApplyOptionDefaults(options, folders.programFolder, folders.dataFolder,
                                                folders.baseName);
    }

    chimko::AlarmSetting& Setting(int no) { return settings[no - 1]; }
    std::span<chimko::AlarmSetting, chimko::kSettingCount> Settings() { return settings; }
    // The inputs of bell kind of setting no (1..50).
    chimko::BellInputs Bell(int no, chimko::BellKind kind) const {
        return {settings[no - 1], no, kind, options, folders};
    }
};

// The inputs of the bell of kind of a document's setting no (1..50), as the
// ring takes them from the document.
inline chimko::BellInputs BellOf(const chimko::CChimkoDoc& doc, int no, chimko::BellKind kind) {
    return {*doc.Setting(no), no, kind, doc.options, doc.Folders()};
}

}  // namespace testsupport
