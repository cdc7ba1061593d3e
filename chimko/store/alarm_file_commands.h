// The alarm-file commands of the main view: reload, force-write, import and
// export, with the clock timer stopped around the loads; the report of the
// document's loads at start-up and the writes at the program's end. The
// document returns what its loads and saves did; these commands show it
// through the prompt their caller gives.
#pragma once

#include <optional>

#include "chimko/store/chimko_doc.h"
#include "platform/prompt.h"
#include "platform/prompt_texts.h"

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

// Shows what a load of the alarm file returned: a failure's message, or for a
// file of unknown size the rebuild question, whose "No" ends the program
// (doc.QuitRequested()). Returns the result with UnknownLayout settled into
// KeptDefaults ("Yes") or Quit ("No").
AlarmLoadResult SettleAlarmLoad(CChimkoDoc& doc, platform::IPrompt& prompt, const AlarmLoad& load);

// Called once right after the document is made, before any window: shows
// what its construction found in the options file, then settles its alarm file
// load (SettleAlarmLoad). doc.QuitRequested() tells whether the program goes on.
void ReportConstructionLoads(CChimkoDoc& doc, platform::IPrompt& prompt);

// Reload and import return the result of the load. On AlarmLoadResult::Quit (the
// user answered "No" to the rebuild question) the settings are untouched, the
// clock timer stays stopped, nothing is written any more (doc.QuitRequested())
// and the caller ends the program.
AlarmLoadResult ReloadAlarmFile(CChimkoDoc& doc, platform::IPrompt& prompt, IAlarmFileHost& host);
// A failed write is shown; returns whether the file was written.
bool ForceWriteAlarmFile(CChimkoDoc& doc, platform::IPrompt& prompt);
// Nothing when the user cancelled the file dialog.
std::optional<AlarmLoadResult> ImportAlarmFile(CChimkoDoc& doc, platform::IPrompt& prompt,
                                               IAlarmFileHost& host);
// Returns true when a file was chosen and written.
bool ExportAlarmFile(CChimkoDoc& doc, platform::IPrompt& prompt);

// Exit-time writes, in order: the window position into the options, the alarm
// file when saveAlarmFile is 1 (and it is not a file that could not be read,
// doc.AlarmFileUnread()), then the options file, always. left/top are the
// frame's restored position when it is minimised. A failed write is shown and
// the next one still tried. Once doc.QuitRequested() is set nothing at all is
// written.
void WriteFilesAtExit(CChimkoDoc& doc, platform::IPrompt& prompt, int windowLeft, int windowTop);

// The writes before the shutdown tool may take the computer down: the alarm
// file at doc.AlarmFilePath() (whatever saveAlarmFile says), then the options
// file. A failed write is shown and the next one still tried.
void SaveFilesBeforeShutdown(CChimkoDoc& doc, platform::IPrompt& prompt);

}  // namespace chimko
