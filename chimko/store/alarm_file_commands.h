// The alarm-file commands of the main view: reload, force-write, import and
// export, with the clock timer stopped around the loads.
#pragma once

#include "chimko/store/chimko_doc.h"

namespace chimko {

// What the view does around an alarm-file load.
class IAlarmFileHost {
public:
    virtual ~IAlarmFileHost() = default;
    virtual void StopClockTimer() = 0;
    virtual bool StartClockTimer() = 0;  // 500 ms; false if it could not start
    // After a load: free the firing slot (number 0), rebuild the schedule,
    // refill the lists and show the list titles.
    virtual void AfterSettingsLoaded() = 0;
};

extern const char kTimerStartFailed[];  // "タイマー起動に失敗しました。"

void ReloadAlarmFile(CChimkoDoc& doc, IAlarmFileHost& host);
bool ForceWriteAlarmFile(CChimkoDoc& doc);
// Returns true when a file was chosen and loaded.
bool ImportAlarmFile(CChimkoDoc& doc, IAlarmFileHost& host);
// Returns true when a file was chosen and written.
bool ExportAlarmFile(CChimkoDoc& doc);

// Exit-time writes, in order: the window position into the options, the alarm
// file when saveAlarmFile is 1, then the options file, always. left/top are the
// frame's restored position when it is minimised.
void WriteFilesAtExit(CChimkoDoc& doc, int windowLeft, int windowTop);

}  // namespace chimko
