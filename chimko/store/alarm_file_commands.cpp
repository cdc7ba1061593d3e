#include "chimko/store/alarm_file_commands.h"

#include "common/file_util.h"

namespace chimko {

namespace {

constexpr char kAlarmFilter[] = "アラーム設定ファイル(*.alm)|*.alm|全て(*.*)|*.*|";

}  // namespace

AlarmLoadResult ReloadAlarmFile(CChimkoDoc& doc, IAlarmFileHost& host) {
    host.StopClockTimer();
    const AlarmLoadResult r = doc.LoadAlarmFile(doc.AlarmFilePath());
    // After "No" the program ends: no rebuild, and no tick that could ring a bell.
    if (r == AlarmLoadResult::Quit) return r;
    host.AfterSettingsLoaded();
    host.StartClockTimer();
    return r;
}

bool ForceWriteAlarmFile(CChimkoDoc& doc) { return doc.SaveAlarmFile(doc.AlarmFilePath()); }

std::optional<AlarmLoadResult> ImportAlarmFile(CChimkoDoc& doc, IAlarmFileHost& host) {
    host.StopClockTimer();
    platform::FileDialogRequest req;
    req.defaultExtension = "alm";
    req.filter = kAlarmFilter;
    req.mustExist = true;
    req.readOnlyCheck = true;
    req.initialFolder = common::FolderOf(doc.AlarmFilePath());
    auto chosen = doc.Prompt().ChooseFile(req);
    std::optional<AlarmLoadResult> result;
    if (chosen) {
        result = doc.LoadAlarmFile(*chosen);
        if (*result == AlarmLoadResult::Quit) return result;
        host.AfterSettingsLoaded();
    }
    host.StartClockTimer();
    return result;
}

bool ExportAlarmFile(CChimkoDoc& doc) {
    platform::FileDialogRequest req;
    req.save = true;
    req.defaultExtension = "alm";
    req.filter = kAlarmFilter;
    req.overwritePrompt = true;
    req.initialFolder = common::FolderOf(doc.AlarmFilePath());
    auto chosen = doc.Prompt().ChooseFile(req);
    return chosen && doc.SaveAlarmFile(*chosen);
}

void WriteFilesAtExit(CChimkoDoc& doc, int windowLeft, int windowTop) {
    // The user chose to end rather than rebuild an unknown alarm file: every
    // file stays as it is, the options file too.
    if (doc.QuitRequested()) return;
    doc.options.windowLeft = windowLeft;
    doc.options.windowTop = windowTop;
    if (doc.options.saveAlarmFile == 1) doc.SaveAlarmFile(doc.AlarmFilePath());
    doc.SaveOptions();
}

}  // namespace chimko
