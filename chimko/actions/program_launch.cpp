/*
 * Turns a bell's program fields, or the options' shutdown tool, into one request to the shell
 * interface. LaunchAlarmProgram reads the fields for the bell's kind and either hands over to
 * LaunchShutdownTool or opens the file itself; both test the file and the parameter words before
 * LaunchProgram is reached. Parameters stay Shift-JIS until just before the word check, and the
 * shell gets the same UTF-8 text that was checked.
 */
#include "chimko/actions/program_launch.h"

#include "chimko/store/alarm_file_commands.h"
#include "chimko/store/bell_fields.h"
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

// Checks nothing itself: both callers here have already tested the path and the parameter words,
// and only LaunchShutdownTool looks at the returned result.
int LaunchProgram(platform::IShellOpener& shell, const std::string& file, const std::string& params,
                  int showMode) {
    return shell.Open(file, params, ShowModeFromSetting(showMode));
}

ActionOutcome LaunchAlarmProgram(const BellInputs& bell, platform::IShellOpener& shell,
                                 const std::function<void()>& saveFilesFirst, std::string* problem) {
    const ConstBellFields f = FieldsOf(bell.setting, bell.kind);
    if (f.programEnabled != 1) return ActionOutcome::NotEnabled;

    const std::string_view file = common::FieldText(f.programFile);
    const std::string_view params = common::FieldText(f.programParams);
    const int show = f.programShow;

    // Compared before the file checks, because this name stands for no file and would fail them.
    // The parameters go on unconverted, since LaunchShutdownTool joins them to the tool's own in
    // Shift-JIS.
    if (common::SjisEqualsNoCase(file, kShutdownProgramName))
        return LaunchShutdownTool(bell.options, bell.folders, shell, params, show, saveFilesFirst, problem);
    // An empty name would resolve to the data folder itself.
    if (file.empty()) return ActionOutcome::Failed;
    const std::string path = PathFromField(file, bell.folders.dataFolder);
    if (!common::FileExists(path)) return ActionOutcome::Failed;
    // Parameters that cannot be split would start nothing while the bell
    // counted the program as started.
    const std::string utf8Params = common::SjisToUtf8Lossy(params);
    if (std::string why = platform::ShellWordsProblem(utf8Params); !why.empty()) {
        if (problem) *problem = std::move(why);
        return ActionOutcome::Failed;
    }
    LaunchProgram(shell, path, utf8Params, show);
    return ActionOutcome::Ran;
}

ActionOutcome LaunchShutdownTool(const AlarmOptions& options, const ProgramFolders& folders,
                                 platform::IShellOpener& shell, std::string_view settingParams, int showMode,
                                 const std::function<void()>& saveFilesFirst, std::string* problem) {
    const std::string_view toolField = common::FieldText(options.shutdownToolPath);
    if (toolField.empty()) return ActionOutcome::Failed;
    const std::string tool = PathFromField(toolField, folders.dataFolder);
    if (!common::FileExists(tool)) return ActionOutcome::Failed;

    std::string commandLine(common::FieldText(options.shutdownToolParams));
    commandLine += ' ';
    commandLine += settingParams;
    // Measured before the conversion, as UTF-8 can need more bytes for the same text. Tool
    // parameters of 200 bytes, the blank and 54 from the setting make 255 and pass; 55 from the
    // setting are refused.
    if (commandLine.size() > kShutdownCommandLineMax) return ActionOutcome::Failed;

    const std::string utf8Line = common::SjisToUtf8Lossy(commandLine);
    // The joined line is checked as a whole, because that is what the shell receives.
    if (std::string why = platform::ShellWordsProblem(utf8Line); !why.empty()) {
        if (problem) *problem = std::move(why);
        return ActionOutcome::Failed;
    }
    const int r = LaunchProgram(shell, tool, utf8Line, showMode);
    if (!platform::ShellOpenSucceeded(r)) return ActionOutcome::Failed;

    // The tool may take the computer down at any moment: write both files now.
    if (saveFilesFirst) saveFilesFirst();
    return ActionOutcome::Ran;
}

}  // namespace chimko
