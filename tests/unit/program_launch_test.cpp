// The program step of a bell and the shutdown tool, through a fake shell: what
// is opened with which parameters and show mode, what counts as failure, and
// that the files are written once the tool has started.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chimko/actions/program_launch.h"
#include "chimko/store/alarm_file_commands.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "support/bell_inputs_fixture.h"
#include "support/fake_prompt.h"
#include "support/fake_shell.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"

using namespace chimko;
using platform::ShowMode;

namespace {
using O = ActionOutcome;
// The case tables below name the bell by these two constants, and tests compare against them to
// choose which fields of a setting to touch.
constexpr BellKind M = BellKind::Main;
constexpr BellKind P = BellKind::Pre;
}  // namespace

namespace {

// A bell's inputs in a temporary program folder with a program and a shutdown
// tool in it; the writes before a shutdown are counted.
struct LaunchFixture : testsupport::BellInputsFixture {
    // Stands in for the real shell: it keeps each call for comparison and answers with the result
    // a test has put into it, so nothing is really started.
    FakeShell shell;
    int saves = 0;
    // The lambda holds the address of this fixture, so a copied fixture would go on counting in
    // the original. Tests may assign another function here before they launch.
    std::function<void()> save = [this] { ++saves; };

    // Both files must exist before a launch, because a path with no file behind it fails the step
    // before the shell is asked.
    LaunchFixture() {
        dir.Write("tool.sh", "#!/bin/sh\n");
        dir.Write("shutdown-tool", "#!/bin/sh\n");
        common::SetFieldText(options.shutdownToolPath, dir / "shutdown-tool");
    }
    // Fills the program fields of one bell of setting n and switches that step on; kind decides
    // between the pre-bell's fields and the main bell's. The setting is returned so that a test
    // can change a field afterwards.
    AlarmSetting& Program(int n, BellKind kind, const std::string& file, const std::string& paramsUtf8,
                          int show) {
        const bool b = kind == BellKind::Pre;
        AlarmSetting& s = Setting(n);
        (b ? s.preProgramEnabled : s.mainProgramEnabled) = 1;
        testsupport::SetUtf8(b ? s.preProgramFile : s.mainProgramFile, file);
        testsupport::SetUtf8(b ? s.preProgramParams : s.mainProgramParams, paramsUtf8);
        (b ? s.preProgramShow : s.mainProgramShow) = show;
        return s;
    }
    // Hands over whatever save holds at the time of the call, so a replacement has to be assigned
    // before this. The problem pointer may stay null when the reason for a failure is of no
    // interest.
    ActionOutcome Launch(int n, BellKind kind, std::string* problem = nullptr) {
        return LaunchAlarmProgram(Bell(n, kind), shell, save, problem);
    }
    bool FilesWritten() const { return saves != 0; }
};

}  // namespace

TEST(ProgramLaunchTest, ShowModesAndTheShellsResult) {
    struct Case {
        int show;
        ShowMode expected;
    };
    // The numbers 0, 1 and 2 each have their mode; a number outside them, on either side, falls
    // back to Normal.
    const Case cases[] = {{0, ShowMode::Normal},
                          {1, ShowMode::Minimized},
                          {2, ShowMode::Maximized},
                          {3, ShowMode::Normal},
                          {-1, ShowMode::Normal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show);
        FakeShell shell;
        // The rows give 2, 12, 22, 32 and -8, all different, so a fixed return value could not
        // pass.
        shell.result = 2 + c.show * 10;  // any value, passed back as it is
        EXPECT_EQ(LaunchProgram(shell, "/bin/prog", "-a b", c.show), shell.result);
        EXPECT_EQ(shell.calls, (std::vector<ShellCall>{{"/bin/prog", "-a b", c.expected}}));
    }
}

// The step can end in three ways: switched off, failed because the file is not there, or run. Once
// the shell has been called the outcome is Ran, whatever the shell answered.
TEST(ProgramLaunchTest, ProgramStepOfABell) {
    struct Case {
        const char* what;
        BellKind b;
        int enabled;
        const char* file;  // "" = the program in the folder
        int shellResult;
        O result;
        bool opened;
    };
    const Case cases[] = {
        {"main bell", M, 1, nullptr, platform::kShellOk, O::Ran, true},
        {"pre-bell", P, 1, nullptr, platform::kShellOk, O::Ran, true},
        {"a program the shell cannot start is not noticed", M, 1, nullptr, platform::kShellBadFormat, O::Ran,
         true},
        {"disabled", M, 0, nullptr, platform::kShellOk, O::NotEnabled, false},
        {"enabled field not 1", P, 2, nullptr, platform::kShellOk, O::NotEnabled, false},
        {"missing file", M, 1, "/nonexistent-chimko/prog", platform::kShellOk, O::Failed, false},
        {"empty file name", P, 1, "", platform::kShellOk, O::Failed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaunchFixture f;
        f.shell.result = c.shellResult;
        // A nullptr row uses the fixture's tool.sh; an empty string is passed on as it is and must
        // fail the step.
        const std::string file = c.file ? c.file : f.dir / "tool.sh";
        // Program() switches the step on, so the row's own value has to be stored after it. Just 1
        // counts as enabled: the row with 2 gives NotEnabled.
        AlarmSetting& s = f.Program(9, c.b, file, "--名前 \"朝 の 会\"", 2);
        (c.b == P ? s.preProgramEnabled : s.mainProgramEnabled) = c.enabled;
        EXPECT_EQ(f.Launch(9, c.b), c.result);
        if (c.opened) {
            // Parameters reach the shell as UTF-8.
            EXPECT_EQ(f.shell.calls,
                      (std::vector<ShellCall>{{file, "--名前 \"朝 の 会\"", ShowMode::Maximized}}));
        } else {
            EXPECT_TRUE(f.shell.calls.empty());
        }
        // Starting an ordinary program never triggers the writes; they belong to the shutdown
        // tool.
        EXPECT_FALSE(f.FilesWritten());
    }
}

// Parameters are split like a shell's words when the program starts; text
// that cannot be split starts nothing, so the bell must not count the
// program as started.
TEST(ProgramLaunchTest, ParametersThatCannotBeSplitFailTheStepWithTheReason) {
    // The positions in the reasons count characters from 1, not bytes: in --名前 "朝 の 会 the quote is
    // the 6th character although 名前 takes more than two bytes. Closed pairs are passed over, so a
    // 'b c' "d names the 9th.
    struct Case {
        const char* params;
        bool splits;
        const char* reasonPart;  // in the reason when it does not split
    } cases[] = {
        {"it's late", false, "3 文字目の引用符 '"},    {"--名前 \"朝 の 会", false, "6 文字目の引用符 \""},
        {"a 'b c' \"d", false, "9 文字目の引用符 \""}, {"it\\'s late", true, ""},
        {"'it''s' \"say \\\"hi\\\"\"", true, ""},      {"", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        // The reason and the split agree on what can be split.
        EXPECT_EQ(c.splits, platform::SplitShellWords(c.params).has_value());
        EXPECT_EQ(c.splits, platform::ShellWordsProblem(c.params).empty());

        LaunchFixture f;
        f.Program(4, M, f.dir / "tool.sh", c.params, 0);
        std::string problem;
        const ActionOutcome r = f.Launch(4, BellKind::Main, &problem);
        if (c.splits) {
            // Empty parameters split as well, into no words, so the last row runs the program too.
            EXPECT_EQ(ActionOutcome::Ran, r);
            EXPECT_EQ(1u, f.shell.calls.size());
            EXPECT_TRUE(problem.empty());
        } else {
            EXPECT_EQ(ActionOutcome::Failed, r);
            EXPECT_TRUE(f.shell.calls.empty());
            EXPECT_NE(std::string::npos, problem.find(c.reasonPart)) << problem;
            // The message also quotes the whole parameter text, so that the position can be looked
            // up in it.
            EXPECT_NE(std::string::npos, problem.find(c.params)) << problem;
        }
    }

    // The shutdown tool's line (its parameters, then the setting's) alike:
    // nothing starts and nothing is written.
    LaunchFixture f;
    // The position refers to the joined line. The quote is the 3rd character of "it's late", but
    // the 6th of "-s it's late".
    f.Program(5, P, "///SHUTDOWN", "it's late", 0);
    common::SetFieldText(f.options.shutdownToolParams, "-s");
    std::string problem;
    EXPECT_EQ(ActionOutcome::Failed, f.Launch(5, BellKind::Pre, &problem));
    EXPECT_TRUE(f.shell.calls.empty());
    EXPECT_FALSE(f.FilesWritten());
    EXPECT_NE(std::string::npos, problem.find("6 文字目の引用符 '")) << problem;
}

// The reserved name is matched without regard to case. The command line is the tool's parameters,
// one blank, then the setting's, and the blank stays when a side is empty, so two empty fields
// give a single blank.
TEST(ProgramLaunchTest, ReservedNameStartsTheShutdownToolAndWritesBothFiles) {
    struct Case {
        const char* name;
        BellKind b;
        const char* toolParams;
        const char* settingParams;
        const char* commandLine;
    };
    const Case cases[] = {
        {"///SHUTDOWN", M, "-s", "-t 0", "-s -t 0"},
        {"///shutdown", P, "-s", "-t 0", "-s -t 0"},
        {"///ShutDown", M, "", "-t 0", " -t 0"},
        {"///SHUTDOWN", P, "-s", "", "-s "},
        {"///SHUTDOWN", M, "", "", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.commandLine);
        LaunchFixture f;
        common::SetFieldText(f.options.shutdownToolParams, c.toolParams);
        // Show number 1 must reach the tool as Minimized, just as for an ordinary program.
        f.Program(4, c.b, c.name, c.settingParams, 1);
        testsupport::SetUtf8(f.Setting(4).title, "夜の終わり");
        // The files are written once the tool has started.
        f.save = [&f] {
            // This runs inside the launch. If the writes came before the shell call, the list
            // would still be empty here.
            EXPECT_EQ(f.shell.calls.size(), 1u);
            ++f.saves;
        };

        EXPECT_EQ(f.Launch(4, c.b), O::Ran);
        EXPECT_EQ(f.shell.calls,
                  (std::vector<ShellCall>{{f.dir / "shutdown-tool", c.commandLine, ShowMode::Minimized}}));
        EXPECT_EQ(f.saves, 1);
    }
}

TEST(ProgramLaunchTest, ShutdownToolOnItsOwn) {
    LaunchFixture f;
    common::SetFieldText(f.options.shutdownToolParams, "-s");
    // Called without a bell: "-r" takes the place of the setting's parameters and 2 is the show
    // number.
    EXPECT_EQ(LaunchShutdownTool(f.options, f.folders, f.shell, "-r", 2, f.save), O::Ran);
    EXPECT_EQ(f.shell.calls,
              (std::vector<ShellCall>{{f.dir / "shutdown-tool", "-s -r", ShowMode::Maximized}}));
    EXPECT_EQ(f.saves, 1);
    // A relative tool path lies in the data folder.
    f.folders.programFolder = "/nonexistent-chimko-program/";
    common::SetFieldText(f.options.shutdownToolPath, "shutdown-tool");
    // The list still holds the first launch, which would make Files() return two entries below.
    f.shell.calls.clear();
    EXPECT_EQ(LaunchShutdownTool(f.options, f.folders, f.shell, "", 0, f.save), O::Ran);
    EXPECT_EQ(f.shell.Files(), std::vector<std::string>{f.dir / "shutdown-tool"});
}

// Here the shell's answer does matter, unlike for an ordinary program: a refused start fails the
// step and must not lead to the writes. A missing or empty tool path fails before the shell is
// called.
TEST(ProgramLaunchTest, ShutdownToolFailuresWriteNothing) {
    struct Case {
        const char* what;
        const char* toolPath;  // nullptr: the tool in the folder
        int shellResult;
        bool opened;
    };
    const Case cases[] = {
        {"tool missing", "/nonexistent-chimko/shutdown", platform::kShellOk, false},
        {"no tool set", "", platform::kShellOk, false},
        {"shell cannot start the tool", nullptr, platform::kShellAccessDenied, true},
        {"shell result 32 is a failure", nullptr, 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaunchFixture f;
        // With nullptr the path set by the fixture's constructor stays in place.
        if (c.toolPath) common::SetFieldText(f.options.shutdownToolPath, c.toolPath);
        f.shell.result = c.shellResult;
        f.Program(4, P, "///SHUTDOWN", "-t 0", 0);
        EXPECT_EQ(f.Launch(4, P), O::Failed);
        EXPECT_EQ(f.shell.calls.size(), c.opened ? 1u : 0u);
        EXPECT_FALSE(f.FilesWritten());
    }
}

// The joined line may have 255 bytes at most: 2 + 1 + 252 = 255 starts, 2 + 1 + 253 = 256 does
// not. A longer line is refused as a whole and not cut, since a cut one could mean something else
// to the tool.
TEST(ProgramLaunchTest, OverLongShutdownCommandLineIsRefused) {
    struct Case {
        size_t toolLen;
        size_t settingLen;
        bool started;
    };
    const Case cases[] = {
        {2, 252, true},    // 255 bytes with the blank
        {2, 253, false},   // 256
        {63, 255, false},  // both fields full
        {0, 254, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolLen + c.settingLen + 1);
        LaunchFixture f;
        const std::string tool(c.toolLen, 's');
        const std::string setting(c.settingLen, 't');
        common::SetFieldText(f.options.shutdownToolParams, tool);
        AlarmSetting& s = f.Setting(4);
        s.mainProgramEnabled = 1;
        common::SetFieldText(s.mainProgramFile, "///SHUTDOWN");
        common::SetFieldText(s.mainProgramParams, setting);
        // Makes sure the field took the full length; a shortened text would move the case to the
        // other side of the limit unnoticed.
        ASSERT_EQ(common::FieldText(s.mainProgramParams).size(), c.settingLen);

        EXPECT_EQ(f.Launch(4, M), c.started ? O::Ran : O::Failed);
        if (c.started) {
            ASSERT_EQ(f.shell.calls.size(), 1u);
            EXPECT_EQ(f.shell.calls[0].params, tool + " " + setting);
        } else {
            EXPECT_TRUE(f.shell.calls.empty());
        }
        // The writes follow the start: a refused line leaves the files alone.
        EXPECT_EQ(f.FilesWritten(), c.started);
    }
}
