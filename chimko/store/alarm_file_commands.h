// The alarm-file commands of the main view: reload, force-write, import and
// export, with the clock timer stopped around the loads.
#pragma once

#include <optional>

#include "chimko/store/chimko_doc.h"

namespace chimko {

// What the view does around an alarm-file load.
class IAlarmFileHost {
public:
    virtual ~IAlarmFileHost() = default;
    virtual void StopClockTimer() = 0;
    virtual void StartClockTimer() = 0;  // 500 ms
    // After a load: free the firing slot (number 0), rebuild the schedule,
    // refill the lists and show the list titles.
    virtual void AfterSettingsLoaded() = 0;
};

// Reload and import return the result of the load. On AlarmLoadResult::Quit (the
// user answered "No" to the rebuild question) the settings are untouched, the
// clock timer stays stopped, nothing is written any more (doc.QuitRequested())
// and the caller ends the program.
AlarmLoadResult ReloadAlarmFile(CChimkoDoc& doc, IAlarmFileHost& host);
bool ForceWriteAlarmFile(CChimkoDoc& doc);
// Nothing when the user cancelled the file dialog.
std::optional<AlarmLoadResult> ImportAlarmFile(CChimkoDoc& doc, IAlarmFileHost& host);
// Returns true when a file was chosen and written.
bool ExportAlarmFile(CChimkoDoc& doc);

// Exit-time writes, in order: the window position into the options, the alarm
// file when saveAlarmFile is 1, then the options file, always. left/top are the
// frame's restored position when it is minimised. Once doc.QuitRequested() is
// set nothing at all is written.
void WriteFilesAtExit(CChimkoDoc& doc, int windowLeft, int windowTop);

}  // namespace chimko
