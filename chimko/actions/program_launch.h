// Starting programs from a bell: the shared launch operation, the program step
// of a bell and the shutdown tool. Everything goes through the shell
// interface, so no process is started in tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "chimko/actions/action_result.h"
#include "chimko/actions/bell_inputs.h"
#include "platform/launch.h"

namespace chimko {

// Program name that asks for the shutdown tool instead of a file; compared
// without regard to letter case.
inline constexpr char kShutdownProgramName[] = "///SHUTDOWN";

// Longest command line handed to the shutdown tool, in Shift-JIS bytes.
inline constexpr size_t kShutdownCommandLineMax = 255;

// A setting's show mode: 0 normal, 1 minimized, 2 maximized, anything else normal.
platform::ShowMode ShowModeFromSetting(int showMode);

// Asks the shell to open file (a file system path) with params (UTF-8; none
// when empty) in the given show mode. Returns the shell's result: greater than
// 32 is success (platform::ShellOpenSucceeded).
int LaunchProgram(platform::IShellOpener& shell, const std::string& file, const std::string& params,
                  int showMode);

// The program step of a bell: the bell's program (a relative path lies in the
// data folder) with its parameters and show mode, or the shutdown tool when
// the program is kShutdownProgramName (LaunchShutdownTool, which calls
// saveFilesFirst). NotEnabled when off for this bell kind; Failed when the
// program file does not exist, its parameters cannot be split into words (a
// quote left open: nothing is started, and problem, when given, gets the
// message for the user in UTF-8) or the shutdown tool did not start; else Ran.
// Whether an existing program actually started is not looked at.
ActionOutcome LaunchAlarmProgram(const BellInputs& bell, platform::IShellOpener& shell,
                                 const std::function<void()>& saveFilesFirst, std::string* problem = nullptr);

// Starts the options' shutdown tool with the command line "<tool parameters>
// <settingParams>" (Shift-JIS; one blank between, also when either is empty)
// and, once it has started, calls saveFilesFirst, which writes the alarm file
// and the options file (SaveFilesBeforeShutdown), so that nothing is lost when
// the tool takes the computer down.
// Returns Ran when the tool started, Failed when the tool does not exist, the
// shell could not start it, or the joined command line is longer than
// kShutdownCommandLineMax bytes (a line cut short could ask the tool for
// something else, so it is refused) or cannot be split into words (problem,
// when given, says why); saveFilesFirst is not called then.
ActionOutcome LaunchShutdownTool(const AlarmOptions& options, const ProgramFolders& folders,
                                 platform::IShellOpener& shell, std::string_view settingParams, int showMode,
                                 const std::function<void()>& saveFilesFirst, std::string* problem = nullptr);

}  // namespace chimko
