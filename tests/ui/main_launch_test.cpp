// The shell's "open" used by the main window: word splitting without a shell,
// direct start of executables with the show mode, result codes.
#include <sys/stat.h>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/launch.h"
#include "support/temp_dir.h"

using platform::SplitShellWords;

namespace {

// Waits (bounded) until the started program has written its file.
std::string WaitForFile(const TempDir& dir, const std::string& name) {
    for (int i = 0; i < 200; ++i) {
        std::string text = dir.Read(name);
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::string();
}

void MakeScript(const TempDir& dir, const std::string& name, const std::string& body) {
    dir.Write(name, "#!/bin/sh\n" + body);
    ::chmod((dir / name).c_str(), 0755);
}

}  // namespace

class MainLaunchTest : public QObject {
    Q_OBJECT
private slots:
    void splitsLikeAShellWithoutExpanding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("switches") << "/option /quit" << QStringList{"/option", "/quit"};
        QTest::newRow("blanks") << "  a \t b  " << QStringList{"a", "b"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("single quotes") << "'a b' c" << QStringList{"a b", "c"};
        QTest::newRow("double quotes") << "\"x \\\"y\\\" $HOME\"" << QStringList{"x \"y\" $HOME"};
        QTest::newRow("backslash") << "a\\ b" << QStringList{"a b"};
        QTest::newRow("no expansion")
            << "$(rm -rf /) `id` *;|&" << QStringList{"$(rm", "-rf", "/)", "`id`", "*;|&"};
        QTest::newRow("empty quoted word") << "'' x" << QStringList{"", "x"};
        QTest::newRow("joined quotes") << "a'b'\"c\"" << QStringList{"abc"};
        QTest::newRow("japanese") << "/sendinf=送信.txt" << QStringList{"/sendinf=送信.txt"};
    }
    void splitsLikeAShellWithoutExpanding() {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        auto got = SplitShellWords(text.toStdString());
        QVERIFY(got.has_value());
        QStringList out;
        for (const auto& w : *got) out << QString::fromStdString(w);
        QCOMPARE(out, words);
    }

    void openQuoteIsRefused() {
        QVERIFY(!SplitShellWords("'abc").has_value());
        QVERIFY(!SplitShellWords("\"abc").has_value());
    }

    void executableStartsDirectlyWithArgumentsAndShowMode() {
        TempDir dir;
        MakeScript(dir, "prog",
                   "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$(dirname \"$0\")/out.tmp\"\n"
                   "printf ' %s\\n' \"$PLATFORM_SHOW_WINDOW\" >> \"$(dirname \"$0\")/out.tmp\"\n"
                   "mv \"$(dirname \"$0\")/out.tmp\" \"$(dirname \"$0\")/out.txt\"\n");
        int r =
            platform::ShellOpen(dir / "prog", "/option 'two words' $HOME;x", platform::ShowMode::Minimized);
        QVERIFY(platform::ShellOpenSucceeded(r));
        QCOMPARE(WaitForFile(dir, "out.txt"), std::string("[/option][two words][$HOME;x] minimized\n"));
    }

    void failuresAreSmallNumbers() {
        TempDir dir;
        QCOMPARE(platform::ShellOpen(dir / "missing"), platform::kShellFileNotFound);
        QCOMPARE(platform::ShellOpen(std::string()), platform::kShellFileNotFound);
        // An executable whose interpreter is missing cannot start.
        dir.Write("broken", "#!/nonexistent/interpreter\n");
        ::chmod((dir / "broken").c_str(), 0755);
        QVERIFY(!platform::ShellOpenSucceeded(platform::ShellOpen(dir / "broken")));
        MakeScript(dir, "prog", "true\n");
        QCOMPARE(platform::ShellOpen(dir / "prog", "'open"), platform::kShellBadFormat);
    }

    void otherFilesGoToXdgOpen() {
        TempDir dir;
        std::filesystem::create_directory(dir / "bin");
        std::filesystem::create_directory(dir / "folder");
        MakeScript(dir, "bin/xdg-open",
                   "printf '%s\\n' \"$1\" > \"" + dir.path() +
                       "opened.tmp\"\n"
                       "/bin/mv \"" +
                       dir.path() + "opened.tmp\" \"" + dir.path() + "opened.txt\"\n");
        const char* oldPath = std::getenv("PATH");
        const std::string saved = oldPath ? oldPath : "";
        ::setenv("PATH", (dir / "bin").c_str(), 1);
        const int r = platform::ShellOpen(dir / "folder/");
        ::setenv("PATH", saved.c_str(), 1);
        QVERIFY(platform::ShellOpenSucceeded(r));
        QCOMPARE(WaitForFile(dir, "opened.txt"), dir / "folder/" + "\n");
    }

    void noOpenerMeansNoAssociation() {
        TempDir dir;
        const char* oldPath = std::getenv("PATH");
        const std::string saved = oldPath ? oldPath : "";
        ::setenv("PATH", dir.path().c_str(), 1);
        const int r = platform::ShellOpen(dir.path());
        ::setenv("PATH", saved.c_str(), 1);
        QCOMPARE(r, platform::kShellNoAssociation);
    }
};

QTEST_GUILESS_MAIN(MainLaunchTest)
#include "main_launch_test.moc"
