#include "chimko/store/alarm_file_commands.h"

#include "common/file_util.h"

namespace chimko {

const char kTimerStartFailed[] = "タイマー起動に失敗しました。";

namespace {

constexpr char kAlarmFilter[] = "アラーム設定ファイル(*.alm)|*.alm|全て(*.*)|*.*|";

void RestartTimer(CChimkoDoc& doc, IAlarmFileHost& host) {
    if (!host.StartClockTimer()) doc.Prompt().Show(kTimerStartFailed);
}

}  // namespace

void ReloadAlarmFile(CChimkoDoc& doc, IAlarmFileHost& host) {
    host.StopClockTimer();
    doc.LoadAlarmFile(doc.AlarmFilePath());
    host.AfterSettingsLoaded();
    RestartTimer(doc, host);
}

bool ForceWriteAlarmFile(CChimkoDoc& doc) { return doc.SaveAlarmFile(doc.AlarmFilePath()); }

bool ImportAlarmFile(CChimkoDoc& doc, IAlarmFileHost& host) {
    host.StopClockTimer();
    platform::FileDialogRequest req;
    req.defaultExtension = "alm";
    req.filter = kAlarmFilter;
    req.mustExist = true;
    req.readOnlyCheck = true;
    req.initialFolder = common::FolderOf(doc.AlarmFilePath());
    auto chosen = doc.Prompt().ChooseFile(req);
    bool loaded = false;
    if (chosen) {
        doc.LoadAlarmFile(*chosen);
        host.AfterSettingsLoaded();
        loaded = true;
    }
    RestartTimer(doc, host);
    return loaded;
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
    doc.options.windowLeft = windowLeft;
    doc.options.windowTop = windowTop;
    if (doc.options.saveAlarmFile == 1) doc.SaveAlarmFile(doc.AlarmFilePath());
    doc.SaveOptions();
}

}  // namespace chimko
