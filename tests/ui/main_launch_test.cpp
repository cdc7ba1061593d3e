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
    // At most 200 rounds of 20 ms, about 4 seconds. After that an empty string makes the caller's
    // comparison fail instead of hanging the test.
    for (int i = 0; i < 200; ++i) {
        std::string text = dir.Read(name);
        // A final newline marks the text as complete; a file caught half written is read again.
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::string();
}

void MakeScript(const TempDir& dir, const std::string& name, const std::string& body) {
    // The first line names the interpreter, so the body holds only commands and the file can be
    // executed directly.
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
        // A run of blanks and tabs is one separator, and blanks at either end produce no empty
        // words.
        QTest::newRow("blanks") << "  a \t b  " << QStringList{"a", "b"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("single quotes") << "'a b' c" << QStringList{"a b", "c"};
        // Inside double quotes a backslash turns the next quote into plain text, while $HOME stays
        // as written.
        QTest::newRow("double quotes") << "\"x \\\"y\\\" $HOME\"" << QStringList{"x \"y\" $HOME"};
        QTest::newRow("backslash") << "a\\ b" << QStringList{"a b"};
        // Shell operators are ordinary characters here and only blanks split, so $(rm -rf /)
        // becomes three harmless-looking words instead of a command.
        QTest::newRow("no expansion")
            << "$(rm -rf /) `id` *;|&" << QStringList{"$(rm", "-rf", "/)", "`id`", "*;|&"};
        // A quoted nothing is a word of its own, unlike an empty text, which gives no words at
        // all.
        QTest::newRow("empty quoted word") << "'' x" << QStringList{"", "x"};
        // Quoted and bare pieces with no blank between them join into a single word.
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
        // An unclosed quote gives no value, which a caller can tell from the empty list of an
        // empty text.
        QVERIFY(!SplitShellWords("'abc").has_value());
        QVERIFY(!SplitShellWords("\"abc").has_value());
    }

    void executableStartsDirectlyWithArgumentsAndShowMode() {
        TempDir dir;
        // The script puts each argument in brackets, which shows where one ends, and adds the show
        // mode from its environment. It writes to out.tmp and renames it, so out.txt appears only
        // when complete.
        MakeScript(dir, "prog",
                   "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$(dirname \"$0\")/out.tmp\"\n"
                   "printf ' %s\\n' \"$PLATFORM_SHOW_WINDOW\" >> \"$(dirname \"$0\")/out.tmp\"\n"
                   "mv \"$(dirname \"$0\")/out.tmp\" \"$(dirname \"$0\")/out.txt\"\n");
        int r =
            platform::ShellOpen(dir / "prog", "/option 'two words' $HOME;x", platform::ShowMode::Minimized);
        QVERIFY(platform::ShellOpenSucceeded(r));
        // The started program writes in its own time, hence the wait. The text $HOME;x arriving
        // unchanged shows that no shell read the arguments.
        QCOMPARE(WaitForFile(dir, "out.txt"), std::string("[/option][two words][$HOME;x] minimized\n"));
    }

    void failuresAreSmallNumbers() {
        TempDir dir;
        QCOMPARE(platform::ShellOpen(dir / "missing"), platform::kShellFileNotFound);
        QCOMPARE(platform::ShellOpen(std::string()), platform::kShellFileNotFound);
        // An executable whose interpreter is missing cannot start.
        dir.Write("broken", "#!/nonexistent/interpreter\n");
        ::chmod((dir / "broken").c_str(), 0755);
        // Only failure is asked for here; no particular code is pinned for a program that cannot
        // be executed.
        QVERIFY(!platform::ShellOpenSucceeded(platform::ShellOpen(dir / "broken")));
        MakeScript(dir, "prog", "true\n");
        // The program exists, so this code comes from the unclosed quote in its parameters.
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
        // Copied at once, since setenv may invalidate the pointer that getenv returned.
        const std::string saved = oldPath ? oldPath : "";
        ::setenv("PATH", (dir / "bin").c_str(), 1);
        // A folder cannot be started as a program, so it goes to xdg-open, with its trailing slash
        // kept.
        const int r = platform::ShellOpen(dir / "folder/");
        ::setenv("PATH", saved.c_str(), 1);
        // Checked only after PATH is restored: a failing check leaves the slot at once and would
        // pass the changed PATH on to later tests.
        QVERIFY(platform::ShellOpenSucceeded(r));
        QCOMPARE(WaitForFile(dir, "opened.txt"), dir / "folder/" + "\n");
    }

    void fileUrlsCarryAnyPathUnchanged_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("plain") << QByteArray("/usr/lib/chimko/guide.html")
                               << QByteArray("file:///usr/lib/chimko/guide.html");
        // Characters with a meaning in a URL are escaped: the blank as %20, # as %23, % as %25 and
        // ? as %3F. Slashes stay.
        QTest::newRow("blank, hash, percent, query")
            << QByteArray("/a b/#1%?.html") << QByteArray("file:///a%20b/%231%25%3F.html");
        // Escaping works byte by byte on the UTF-8 text, so each of these characters becomes three
        // escapes.
        QTest::newRow("japanese") << QByteArray("/ガイド")
                                  << QByteArray("file:///%E3%82%AC%E3%82%A4%E3%83%89");
        // The single byte E9 is not valid UTF-8 but has to survive the round trip. The literal is
        // split so that the b is not read as part of the hex escape.
        QTest::newRow("not UTF-8") << QByteArray(
                                          "/a\xe9"
                                          "b")
                                   << QByteArray("file:///a%E9b");
        QTest::newRow("quotes and shell characters")
            << QByteArray("/'x\";$(id)") << QByteArray("file:///%27x%22%3B%24%28id%29");
    }
    void fileUrlsCarryAnyPathUnchanged() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, url);
        QCOMPARE(platform::FileUrlFromPath(path.toStdString()), url.toStdString());
        // The reverse direction has to give back the same bytes for every row.
        QCOMPARE(platform::PathFromFileUrl(url.toStdString()),
                 std::optional<std::string>(path.toStdString()));
    }

    void otherAddressesHaveNoLocalPath() {
        // The host name localhost counts as this machine, just like an empty host.
        QCOMPARE(platform::PathFromFileUrl("file://localhost/tmp/x"), std::optional<std::string>("/tmp/x"));
        // The part from # on names a place in the page and is dropped from the path.
        QCOMPARE(platform::PathFromFileUrl("file:///tmp/x.html#kitchen"),
                 std::optional<std::string>("/tmp/x.html"));
        // Refused are another host, another scheme, a relative or missing path, an escaped zero
        // byte, which would end a C string early, and escapes that are not two hex digits.
        for (const char* url : {"file://server/tmp/x", "http://localhost/tmp/x", "file:relative", "file://",
                                "file:///a%00b", "file:///a%zz", "file:///a%4"}) {
            QVERIFY2(!platform::PathFromFileUrl(url).has_value(), url);
        }
    }

    void fileUrlOfAFileGoesToXdgOpenAsItIs() {
        TempDir dir;
        std::filesystem::create_directory(dir / "bin");
        MakeScript(dir, "bin/xdg-open",
                   "printf '%s\\n' \"$1\" > \"" + dir.path() +
                       "opened.tmp\"\n"
                       "/bin/mv \"" +
                       dir.path() + "opened.tmp\" \"" + dir.path() + "opened.txt\"\n");
        dir.Write("a guide.html", "<!DOCTYPE html>");
        const std::string url = platform::FileUrlFromPath(dir / "a guide.html");
        const char* oldPath = std::getenv("PATH");
        const std::string saved = oldPath ? oldPath : "";
        ::setenv("PATH", (dir / "bin").c_str(), 1);
        // Tried before the existing file. Had it reached the opener too, the missing file's code
        // would not come back.
        const int missing = platform::ShellOpen(platform::FileUrlFromPath(dir / "missing.html"));
        const int r = platform::ShellOpen(url);
        ::setenv("PATH", saved.c_str(), 1);
        QCOMPARE(missing, platform::kShellFileNotFound);
        QVERIFY(platform::ShellOpenSucceeded(r));
        QCOMPARE(WaitForFile(dir, "opened.txt"), url + "\n");  // only the file that is there
    }

    void noOpenerMeansNoAssociation() {
        TempDir dir;
        const char* oldPath = std::getenv("PATH");
        const std::string saved = oldPath ? oldPath : "";
        ::setenv("PATH", dir.path().c_str(), 1);
        // PATH now names a folder without xdg-open, so nothing can be found to open the folder.
        const int r = platform::ShellOpen(dir.path());
        ::setenv("PATH", saved.c_str(), 1);
        QCOMPARE(r, platform::kShellNoAssociation);
    }
};

// Needs no display, because a QCoreApplication is enough for these tests.
QTEST_GUILESS_MAIN(MainLaunchTest)
#include "main_launch_test.moc"
