#include "chimko/actions/program_launch.h"

#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/sjis.h"

namespace chimko {

platform::ShowMode ShowModeFromSetting(int showMode) {
    switch (showMode) {
        case 1: return platform::ShowMode::Minimized;
        case 2: return platform::ShowMode::Maximized;
        default: return platform::ShowMode::Normal;
    }
}

int LaunchProgram(platform::IShellOpener& shell, const std::string& file, const std::string& params,
                  int showMode) {
    return shell.Open(file, params, ShowModeFromSetting(showMode));
}

int LaunchAlarmProgram(CChimkoDoc& doc, platform::IShellOpener& shell, int settingNo, int isPreBell) {
    const AlarmSetting* s = doc.Setting(settingNo);
    if (s == nullptr) return kActionNotEnabled;
    const bool pre = isPreBell != 0;
    const int32_t enabled = pre ? s->preProgramEnabled : s->mainProgramEnabled;
    if (enabled != 1) return kActionNotEnabled;

    const std::string_view file =
        pre ? common::FieldText(s->preProgramFile) : common::FieldText(s->mainProgramFile);
    const std::string_view params =
        pre ? common::FieldText(s->preProgramParams) : common::FieldText(s->mainProgramParams);
    const int show = pre ? s->preProgramShow : s->mainProgramShow;

    if (common::SjisEqualsNoCase(file, kShutdownProgramName)) {
        return LaunchShutdownTool(doc, shell, params, show) == kActionRanMain ? RanResult(pre)
                                                                              : kActionFailed;
    }
    // An empty name would resolve to the data folder itself.
    if (file.empty()) return kActionFailed;
    const std::string path = PathFromField(file, doc.DataFolder());
    if (!common::FileExists(path)) return kActionFailed;
    LaunchProgram(shell, path, common::SjisToUtf8Lossy(params), show);
    return RanResult(pre);
}

int LaunchShutdownTool(CChimkoDoc& doc, platform::IShellOpener& shell, std::string_view settingParams,
                       int showMode) {
    const std::string_view toolField = common::FieldText(doc.options.shutdownToolPath);
    if (toolField.empty()) return kActionFailed;
    const std::string tool = PathFromField(toolField, doc.DataFolder());
    if (!common::FileExists(tool)) return kActionFailed;

    std::string commandLine(common::FieldText(doc.options.shutdownToolParams));
    commandLine += ' ';
    commandLine += settingParams;
    if (commandLine.size() > kShutdownCommandLineMax) return kActionFailed;

    const int r = LaunchProgram(shell, tool, common::SjisToUtf8Lossy(commandLine), showMode);
    if (!platform::ShellOpenSucceeded(r)) return kActionFailed;

    // The tool may take the computer down at any moment: write both files now.
    platform::ShowStatus(doc.Prompt(), doc.SaveAlarmFile(doc.AlarmFilePath()));
    platform::ShowStatus(doc.Prompt(), doc.SaveOptions());
    return kActionRanMain;
}

}  // namespace chimko
