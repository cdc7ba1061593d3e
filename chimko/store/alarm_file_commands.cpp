/*
 * Runs the user's alarm-file commands and the reads and writes at program start and end, showing
 * each outcome through the caller's prompt. Loads all pass through SettleAlarmLoad, which turns an
 * unknown layout into either defaults or a quit request. Reload and import keep the clock timer
 * stopped from before the load until the host has rebuilt what depends on the settings. A quit
 * request raised here is kept in the document, where WriteFilesAtExit looks for it.
 */
#include "chimko/store/alarm_file_commands.h"

#include "common/file_util.h"

namespace chimko {

namespace {

// Labels and patterns alternate between the bars, and the last bar closes the final pair; import
// and export share the list.
constexpr char kAlarmFilter[] = "アラーム設定ファイル(*.alm)|*.alm|全て(*.*)|*.*|";

const char kRebuildQuestion[] =
    "引継ぎ可能なアラーム設定ファイル(Chimko.alm)ではありません。\n"
    "引継ぎ可能なアラーム設定ファイルは「Ver1.37」以降です。\n"
    "アラーム設定ファイルを作り直しますか？\n\n"
    "  [はい] ... 現在のChimko.almファイルをゼロから作り直します。\n"
    "[いいえ] ... Chimko.almファイルをそのままにしてプログラムを終了します。";

}  // namespace

AlarmLoadResult SettleAlarmLoad(CChimkoDoc& doc, platform::IPrompt& prompt, const AlarmLoad& load) {
    if (load.result != AlarmLoadResult::UnknownLayout) {
        platform::ShowStatus(prompt, load.status);
        return load.result;
    }
    const platform::PromptAnswer answer =
        prompt.Show(kRebuildQuestion, platform::PromptButtons::YesNo, platform::PromptIcon::Question);
    // Only an explicit No ends the program; any other answer keeps the defaults.
    if (answer != platform::PromptAnswer::No) return AlarmLoadResult::KeptDefaults;
    // From here on nothing may be written: the exit leaves every file as it is.
    doc.RequestQuit();
    return AlarmLoadResult::Quit;
}

void ReportConstructionLoads(CChimkoDoc& doc, platform::IPrompt& prompt) {
    platform::ShowStatus(prompt, doc.LoadsAtConstruction().options.status);
    // The result can be dropped because a No is remembered by doc.RequestQuit().
    SettleAlarmLoad(doc, prompt, doc.LoadsAtConstruction().alarm);
}

AlarmLoadResult ReloadAlarmFile(CChimkoDoc& doc, platform::IPrompt& prompt, IAlarmFileHost& host) {
    host.StopClockTimer();
    const AlarmLoadResult r = SettleAlarmLoad(doc, prompt, doc.LoadAlarmFile(doc.AlarmFilePath()));
    // After "No" the program ends: no rebuild, and no tick that could ring a bell.
    if (r == AlarmLoadResult::Quit) return r;
    // Runs after a failed load too, and before the timer restarts, so that the first tick meets a
    // schedule built from the settings now in the document.
    host.AfterSettingsLoaded();
    host.StartClockTimer();
    return r;
}

bool ForceWriteAlarmFile(CChimkoDoc& doc, platform::IPrompt& prompt) {
    if (!platform::ShowStatus(prompt, doc.SaveAlarmFile(doc.AlarmFilePath()))) return false;
    doc.SettingsChangedByUser();  // the file now holds these settings
    return true;
}

std::optional<AlarmLoadResult> ImportAlarmFile(CChimkoDoc& doc, platform::IPrompt& prompt,
                                               IAlarmFileHost& host) {
    // Stopped before the dialog opens, so no tick comes while the user is choosing a file.
    host.StopClockTimer();
    platform::FileDialogRequest req;
    req.defaultExtension = "alm";
    req.filter = kAlarmFilter;
    req.mustExist = true;
    req.readOnlyCheck = true;
    req.initialFolder = common::FolderOf(doc.AlarmFilePath());
    auto chosen = prompt.ChooseFile(req);
    std::optional<AlarmLoadResult> result;
    if (chosen) {
        result = SettleAlarmLoad(doc, prompt, doc.LoadAlarmFile(*chosen));
        if (*result == AlarmLoadResult::Quit) return result;
        host.AfterSettingsLoaded();
    }
    // A cancelled dialog also comes through here: the timer must run again although nothing was
    // loaded and result is empty.
    host.StartClockTimer();
    return result;
}

bool ExportAlarmFile(CChimkoDoc& doc, platform::IPrompt& prompt) {
    platform::FileDialogRequest req;
    req.save = true;
    req.defaultExtension = "alm";
    req.filter = kAlarmFilter;
    req.overwritePrompt = true;
    req.initialFolder = common::FolderOf(doc.AlarmFilePath());
    auto chosen = prompt.ChooseFile(req);
    // Cancelling skips the save and gives false, the same value as a failed write.
    return chosen && platform::ShowStatus(prompt, doc.SaveAlarmFile(*chosen));
}

void WriteFilesAtExit(CChimkoDoc& doc, platform::IPrompt& prompt, int windowLeft, int windowTop) {
    // The user chose to end rather than rebuild an unknown alarm file: every
    // file stays as it is, the options file too.
    if (doc.QuitRequested()) return;
    doc.options.windowLeft = windowLeft;
    doc.options.windowTop = windowTop;
    // Only the exact value 1 counts as on; a stored 2 writes no alarm file. The options below are
    // saved in either case.
    if (doc.options.saveAlarmFile == 1 && !doc.AlarmFileUnread())
        platform::ShowStatus(prompt, doc.SaveAlarmFile(doc.AlarmFilePath()));
    platform::ShowStatus(prompt, doc.SaveOptions());
}

void SaveFilesBeforeShutdown(CChimkoDoc& doc, platform::IPrompt& prompt) {
    platform::ShowStatus(prompt, doc.SaveAlarmFile(doc.AlarmFilePath()));
    platform::ShowStatus(prompt, doc.SaveOptions());
}

}  // namespace chimko
