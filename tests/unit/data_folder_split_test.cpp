// Both programs with their files in a data folder apart from the program
// folder, as in a system-wide install: what is read and written where, what is
// still looked for beside the executables, and the mail hand-off between them.
// The data folder is given to the documents here; which folder is chosen is
// data_folder_test.cpp's matter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chimko/actions/alarm_set_logic.h"
#include "chimko/actions/mail_handoff.h"
#include "chimko/actions/sound_player.h"
#include "chimko/store/alarm_file_commands.h"
#include "chimko/store/chimko_doc.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/record_io.h"
#include "common/sjis.h"
#include "platform/sound_backend.h"
#include "support/bell_inputs_fixture.h"
#include "support/fake_prompt.h"
#include "support/fake_shell.h"
#include "support/recording_sound.h"
#include "support/temp_dir.h"
#include "wingtap/engine/command_line.h"
#include "wingtap/store/wingtap_doc.h"

namespace {

using chimko::AlarmSetting;
using chimko::CChimkoDoc;

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// An alarm file whose setting 5 rings at hour:minute.
std::string AlarmFile(const common::IClock& clock, int hour, int minute) {
    AlarmSetting settings[chimko::kSettingCount];
    for (auto& s : settings) CChimkoDoc::ApplySettingDefaults(s, common::LocalTm(clock.Now()));
    settings[4].enabled = 1;
    settings[4].hour = hour;
    settings[4].minute = minute;
    std::string bytes(4, '\0');
    common::WriteI32(bytes.data(), 125);
    return bytes + common::RecordBytes(settings);
}

// prog/ holds the executables, data/ the files (made by each test as needed).
struct SplitFolders : testing::Test {
    TempDir dir;
    std::string prog = dir / "prog/";
    std::string data = dir / "data/";
    FakePrompt prompt;
    common::FixedClock clock{common::MakeLocalTime(2026, 12, 14, 9, 30)};

    void SetUp() override { std::filesystem::create_directory(prog); }
    CChimkoDoc Chimko() { return CChimkoDoc(prog + "Chimko", clock, data); }
    // A mail sender beside the program, which the shell fake never starts.
    void InstallSender() const {
        std::ofstream(prog + "Wingtap") << "#!/bin/sh\n";
        ::chmod((prog + "Wingtap").c_str(), 0755);
    }
};

TEST_F(SplitFolders, ChimkoReadsAndWritesItsFilesInTheDataFolder) {
    std::filesystem::create_directory(data);
    std::ofstream(prog + "Chimko.alm", std::ios::binary) << AlarmFile(clock, 6, 0);  // not this one
    std::ofstream(data + "Chimko.alm", std::ios::binary) << AlarmFile(clock, 7, 45);
    chimko::AlarmOptions written;
    CChimkoDoc::ApplyOptionDefaults(written, prog, data, "Chimko");
    written.windowLeft = 77;
    std::ofstream(data + "Chimko.cfg", std::ios::binary) << common::RecordBytes(written);

    CChimkoDoc doc = Chimko();
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_EQ(doc.ProgramFolder(), prog);
    EXPECT_EQ(doc.DataFolder(), data);
    EXPECT_EQ(doc.OptionsFilePath(), data + "Chimko.cfg");
    EXPECT_EQ(doc.AlarmFilePath(), data + "Chimko.alm");
    EXPECT_EQ(doc.options.windowLeft, 77);
    EXPECT_EQ(doc.settings[4].hour, 7);
    EXPECT_EQ(std::string(doc.programFolder), prog);
    EXPECT_EQ(std::string(doc.dataFolder), data);
    EXPECT_EQ(std::string(doc.optionsFilePath), data + "Chimko.cfg");

    doc.settings[4].minute = 50;
    chimko::WriteFilesAtExit(doc, prompt, 5, 6);
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_EQ(Entries(prog), std::vector<std::string>{"Chimko.alm"});
    EXPECT_EQ(Entries(data), (std::vector<std::string>{"Chimko.alm", "Chimko.cfg"}));
    CChimkoDoc again = Chimko();
    EXPECT_EQ(again.settings[4].minute, 50);
    EXPECT_EQ(again.options.windowLeft, 5);
}

TEST_F(SplitFolders, ChimkoDefaultsLookForTheMailSenderBesideTheProgram) {
    CChimkoDoc doc = Chimko();
    EXPECT_EQ(common::FieldText(doc.options.mailSenderFolder), prog);
    EXPECT_EQ(common::FieldText(doc.options.alarmFilePath), data + "Chimko.alm");
    // Without any file nothing was made: the folder is made at start-up.
    EXPECT_FALSE(std::filesystem::exists(data));
    EXPECT_TRUE(doc.EnsureDataFolder());
    EXPECT_EQ(ModeOf(data), 0700u);
}

// Options copied over from a Windows installation name Windows paths: the
// alarm file is the copy in the data folder, the mail sender the one installed
// beside Chimko.
TEST_F(SplitFolders, WindowsPathsOfCopiedOptionsFindTheirFiles) {
    std::filesystem::create_directory(data);
    std::ofstream(data + "Chimko.alm", std::ios::binary) << AlarmFile(clock, 7, 45);
    chimko::AlarmOptions old;
    CChimkoDoc::ApplyOptionDefaults(old, prog, data, "Chimko");
    common::SetFieldText(old.alarmFilePath, "C:\\Program Files\\Chimko\\Chimko.alm");
    common::SetFieldText(old.mailSenderFolder, "C:\\Program Files\\Chimko\\");
    std::ofstream(data + "Chimko.cfg", std::ios::binary) << common::RecordBytes(old);

    CChimkoDoc doc = Chimko();
    EXPECT_EQ(doc.AlarmFilePath(), data + "Chimko.alm");
    EXPECT_EQ(doc.settings[4].hour, 7);
    EXPECT_EQ(chimko::PathFromField(common::FieldText(doc.options.mailSenderFolder), doc.ProgramFolder()),
              prog);
    const chimko::AlarmMailJob job = chimko::FillMailJob(testsupport::BellOf(doc, 5, chimko::BellKind::Main));
    EXPECT_EQ(job.textFolder, data);
    EXPECT_EQ(job.senderFolder, prog);
}

// Sounds: the user's copy in the data folder wins over one installed beside
// the program; an installed one is named by its whole path, since relative
// names are taken against the data folder.
TEST_F(SplitFolders, SoundsComeFromTheDataFolderElseFromTheProgramFolder) {
    std::filesystem::create_directory(data);
    for (const char* name : {"Malarm.wav", "Salarm.wav", "CloseBell.wav"}) {
        std::ofstream(prog + name) << "RIFF";
    }
    std::ofstream(data + "Salarm.wav") << "RIFF";
    CChimkoDoc doc = Chimko();
    EXPECT_EQ(common::FieldText(doc.options.defaultMainSound), prog + "Malarm.wav");
    EXPECT_EQ(common::FieldText(doc.options.defaultPreSound), data + "Salarm.wav");
    EXPECT_EQ(common::FieldText(doc.options.kitchenSound), "");
    EXPECT_EQ(doc.BundledSoundPath("CloseBell.wav"), prog + "CloseBell.wav");
    std::ofstream(data + "CloseBell.wav") << "RIFF";
    EXPECT_EQ(doc.BundledSoundPath("CloseBell.wav"), data + "CloseBell.wav");

    // A setting's relative sound file is the data folder's.
    std::ofstream(data + "mine.wav") << "RIFF";
    common::SetFieldText(doc.settings[4].mainSoundFile, "mine.wav");
    doc.settings[4].mainSoundEnabled = 1;
    RecordingSoundBackend backend;
    chimko::CSoundPlayer player(backend);
    EXPECT_EQ(chimko::PlayAlarmSound(testsupport::BellOf(doc, 5, chimko::BellKind::Main), player),
              chimko::ActionOutcome::Ran);
    EXPECT_EQ(backend.Waves(), std::vector<std::string>{data + "mine.wav"});
}

TEST_F(SplitFolders, WingtapKeepsEveryFileInTheDataFolder) {
    // Options copied in by the user, into a folder they made themselves.
    std::filesystem::create_directory(data);
    ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
    wingtap::MailOptions old;
    wingtap::ApplyMailOptionDefaults(old);
    old.windowLeft = 123;
    std::ofstream(data + wingtap::kMailOptionsFileName, std::ios::binary) << common::RecordBytes(old);

    wingtap::CWingtapDoc doc(prog + "Wingtap", "/sendinf=WtpSendInf_007m.txt /sendon",
                             wingtap::BuildScrambleKey(wingtap::ScrambleKeySource()), data);
    EXPECT_EQ(doc.ProgramFolder(), prog);
    EXPECT_EQ(doc.DataFolder(), data);
    EXPECT_EQ(doc.options.windowLeft, 123);
    EXPECT_EQ(doc.LogFolder(), data + "log/");
    EXPECT_EQ(doc.KeepFolder(), data + "keep/");
    // The send-info file Chimko hands over is looked for in the data folder.
    wingtap::ApplyCommandLine(doc);
    EXPECT_EQ(doc.commandLine.sendInfoPath, data + "WtpSendInf_007m.txt");

    ASSERT_TRUE(doc.SaveOnExit());
    EXPECT_TRUE(doc.LoadProblems().empty());
    EXPECT_TRUE(Entries(prog).empty());
    EXPECT_EQ(Entries(data), (std::vector<std::string>{"SenderInf.wtp", "Wingtap.cfg", "keep", "log"}));
    EXPECT_EQ(ModeOf(data + "SenderInf.wtp"), 0600u);
    EXPECT_EQ(ModeOf(data), 0755u);  // an existing folder is left as it is
}

TEST_F(SplitFolders, WingtapMakesAMissingDataFolderPrivate) {
    wingtap::CWingtapDoc doc(prog + "Wingtap", "", wingtap::BuildScrambleKey(wingtap::ScrambleKeySource()),
                             data);
    EXPECT_EQ(ModeOf(data), 0700u);
    EXPECT_EQ(Entries(data), (std::vector<std::string>{"keep", "log"}));
    EXPECT_TRUE(Entries(prog).empty());
}

// Chimko writes the body into its data folder and the send-info file into the
// sender's data folder (made when missing), and starts the sender from its own
// folder.
TEST_F(SplitFolders, MailHandOffWritesIntoTheDataFoldersAndStartsTheSenderFromItsFolder) {
    std::filesystem::create_directory(data);
    InstallSender();
    CChimkoDoc doc = Chimko();
    AlarmSetting& s = doc.settings[6];
    s.mainMailEnabled = 1;
    common::SetFieldText(s.mainMailAddress, "yamada@example.com");
    chimko::AlarmMailJob job = chimko::FillMailJob(testsupport::BellOf(doc, 7, chimko::BellKind::Main));
    ASSERT_EQ(job.senderDataFolder, prog);  // a writable folder is its own data folder
    const std::string senderData = dir / "sender-data/";
    job.senderDataFolder = senderData;  // as for a read-only sender folder

    FakeShell shell;
    const chimko::MailStepResult r = chimko::SendMailTest(job, shell, clock);
    EXPECT_EQ(r.action, chimko::ActionOutcome::Ran) << r.status.message();
    EXPECT_EQ(shell.CommandLines(), std::vector<std::string>{prog + "Wingtap /sendinf=WtpSendInf_007m.txt"});
    EXPECT_EQ(Entries(prog), std::vector<std::string>{"Wingtap"});
    EXPECT_EQ(Entries(data), std::vector<std::string>{"wtp_007.txt"});
    EXPECT_EQ(ModeOf(senderData), 0700u);
    std::string info;
    ASSERT_TRUE(common::ReadFileBytes(senderData + "WtpSendInf_007m.txt", info, nullptr));
    EXPECT_NE(info.find("TextFile= " + data + "wtp_007.txt\r\n"), std::string::npos) << info;
}

// The settings dialog's buttons: relative names in the data folder, the mail
// sender (an empty folder) beside the program.
TEST_F(SplitFolders, SettingsDialogButtonsUseBothFolders) {
    std::filesystem::create_directory(data);
    InstallSender();
    std::ofstream(data + "mine.wav") << "RIFF";
    FakePrompt dialogPrompt;
    FakeShell shell;
    chimko::AlarmSetContext ctx{prog, data, data, &dialogPrompt, &shell, &clock};
    chimko::AlarmOptions options;
    CChimkoDoc::ApplyOptionDefaults(options, prog, data, "Chimko");
    options.mailSenderFolder[0] = '\0';  // "the program folder"
    AlarmSetting s;
    CChimkoDoc::ApplySettingDefaults(s, common::LocalTm(clock.Now()));
    s.mainMailEnabled = 1;
    common::SetFieldText(s.mainMailAddress, "yamada@example.com");
    common::SetFieldText(s.mainSoundFile, "mine.wav");

    RecordingSoundBackend backend;
    chimko::CSoundPlayer player(backend);
    EXPECT_TRUE(chimko::PreviewSound(s, chimko::BellKind::Main, options, player, ctx));
    EXPECT_EQ(backend.Waves(), std::vector<std::string>{data + "mine.wav"});
    EXPECT_TRUE(chimko::RunMailTest(s, 7, chimko::BellKind::Main, options, ctx));
    EXPECT_TRUE(chimko::EditExtraBody(s, 7, chimko::BellKind::Main, ctx));
    EXPECT_EQ(shell.CommandLines(), (std::vector<std::string>{prog + "Wingtap /sendinf=WtpSendInf_007m.txt",
                                                              data + "wtptextm_007.txt"}));
    EXPECT_EQ(Entries(data), (std::vector<std::string>{"mine.wav", "wtp_007.txt", "wtptextm_007.txt"}));
    EXPECT_EQ(Entries(prog), (std::vector<std::string>{"Wingtap", "WtpSendInf_007m.txt"}));
    EXPECT_TRUE(dialogPrompt.shown.empty());
}

}  // namespace
