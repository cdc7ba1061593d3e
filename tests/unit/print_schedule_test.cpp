// Chimko --print-schedule: one line of six TAB-separated fields per row, with
// control characters of the titles escaped, from a program folder of any name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "chimko/scheduler/print_schedule.h"
#include "chimko/store/chimko_doc.h"
#include "common/fixed_text.h"
#include "common/record_io.h"
#include "support/scheduler_test_doc.h"
#include "support/temp_dir.h"

using namespace chimko;
using scheduler_test::T;

TEST(EscapeFieldTest, ControlCharactersAndTheBackslashAreEscaped) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain 朝会", "plain 朝会"},
        {"a\tb", "a\\tb"},
        {"a\r\nT01\tforged", "a\\r\\nT01\\tforged"},
        {"C:\\dir", "C:\\\\dir"},
        {std::string("\x01\x1f\x7f", 3), "\\x01\\x1F\\x7F"},
        {"\\t", "\\\\t"},  // a literal backslash-t stays distinguishable from a TAB
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeField(c.in), c.out) << c.in;
}

TEST(PrintScheduleTest, RowOfATitleWithControlCharactersStaysOneLineInAnyFolder) {
    TempDir dir;
    const std::string folder = dir /
                               "a\xE9"
                               "b/";  // not UTF-8
    std::filesystem::create_directory(folder);
    AlarmSetting settings[kSettingCount];
    for (auto& s : settings) {
        CChimkoDoc::ApplySettingDefaults(s, common::LocalTm(T(2026, 3, 10, 12, 0)));
        s.preEnabled = 0;
    }
    settings[1].enabled = 1;
    settings[1].hour = 9;
    settings[1].minute = 15;
    common::SetFieldText(settings[1].title, "x\ty\r\nT09\t2026\\\x01");
    std::string file(4, '\0');
    common::WriteI32(file.data(), 125);
    std::ofstream(folder + "Chimko.alm", std::ios::binary) << file + common::RecordBytes(settings);

    std::ostringstream out, err;
    EXPECT_EQ(RunPrintSchedule(folder + "Chimko", out, err, T(2026, 3, 10, 8, 0)), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(),
              "T02\t2026/03/10(火)\t09:15\tx\\ty\\r\\nT09\\t2026\\\\\\x01\t2026/03/10(火)\t09:15\n");
    // Nothing was written into the folder or beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// What the files of the folder say at start-up goes to the error stream, in
// the order the files are read; an alarm file of unknown size is not rebuilt
// and nothing is printed.
TEST(PrintScheduleTest, StartUpMessagesGoToTheErrorStream) {
    TempDir dir;
    dir.Write("Chimko.cfg", std::string(2000, '\x11'));
    dir.Write("Chimko.alm", std::string(100, '\x7f'));
    std::ostringstream out, err;
    EXPECT_EQ(RunPrintSchedule(dir / "Chimko", out, err, T(2026, 3, 10, 8, 0)), 2);
    EXPECT_EQ(out.str(), "");
    const std::string text = err.str();
    const size_t version =
        text.find("環境設定ファイルのバージョンが違います。オプションを再設定してください。\n");
    const size_t rebuild = text.find("引継ぎ可能なアラーム設定ファイル(Chimko.alm)ではありません。\n");
    EXPECT_EQ(version, 0u) << text;
    EXPECT_NE(rebuild, std::string::npos) << text;
    EXPECT_GT(rebuild, version) << text;
    EXPECT_EQ(dir.Read("Chimko.alm"), std::string(100, '\x7f'));
}
