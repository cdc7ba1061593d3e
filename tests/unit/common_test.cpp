/*
 * Checks the shared helpers for Shift-JIS conversion, fixed-size text fields, file access, path
 * names and local time. The text tests pair a strict conversion, which reports failure, with a
 * lossy one that puts a substitute in place of what it cannot convert. Converted text is then cut
 * into fixed fields without splitting a character. The file tests work in temporary folders of
 * their own and look at the disk afterwards, so they cover permissions and leftovers as well as
 * return values. Failures travel in a FileError, from which the message for the user is made.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "common/sjis.h"
#include "support/temp_dir.h"

using namespace common;

TEST(Cp932, RoundTripsJapaneseAndHalfWidthKana) {
    // The sample mixes two-byte characters, single-byte kana and ASCII. It also has ① and ～, where
    // code page 932 differs from plain Shift-JIS tables, so a converter using the wrong table
    // fails the round trip.
    const std::string utf8 = "アラーム設定 ﾌｧｲﾙ(&F) ①～";
    auto sjis = Utf8ToSjis(utf8);
    ASSERT_TRUE(sjis.ok) << sjis.error;
    // 'ア' is 0x83 0x41 in Shift-JIS; half-width 'ﾌ' is the single byte 0xCC.
    EXPECT_EQ(sjis.text.substr(0, 2), "\x83\x41");
    EXPECT_NE(sjis.text.find('\xCC'), std::string::npos);
    auto back = SjisToUtf8(sjis.text);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.text, utf8);
}

TEST(Cp932, RefusesCharacterItCannotHoldAndNamesIt) {
    auto r = Utf8ToSjis("ベル🔔です");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.badChar, "🔔");
    EXPECT_NE(r.error.find("🔔"), std::string::npos);
    // The bell is four bytes long in UTF-8 but is replaced by a single '?', one per character and
    // not one per byte.
    EXPECT_EQ(Utf8ToSjisLossy("ベル🔔"), Utf8ToSjis("ベル").text + "?");
}

TEST(Cp932, LossyDecodeReplacesBrokenBytes) {
    // A lead byte at the end has no trail byte.
    std::string sjis = Utf8ToSjis("時").text + "\x83";
    EXPECT_FALSE(SjisToUtf8(sjis).ok);
    // The stray lead byte becomes U+FFFD, written here as its three UTF-8 bytes. The character
    // before it is kept.
    EXPECT_EQ(SjisToUtf8Lossy(sjis), "時\xEF\xBF\xBD");
}

TEST(Cp932, LossyEncodeOfASequenceCutShortStopsAtTheEnd) {
    // "abc" and the first two bytes of a three-byte character: the broken tail
    // becomes one '?', and nothing past the end is read.
    const std::string text = std::string("abc\xE3\x81");
    EXPECT_EQ(Utf8ToSjisLossy(std::string_view(text.data(), text.size())), "abc?");
    // A lead byte with nothing after it counts as one broken character too.
    EXPECT_EQ(Utf8ToSjisLossy("\xF0"), "?");
}

TEST(Sjis, LeadBytesAndCaseInsensitiveCompare) {
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"///SHUTDOWN", "///shutdown", true},
        {"abc", "abd", false},
        {"abc", "abcd", false},
        // 0x83 0x61 is one character: its second byte is never folded to 'A'.
        {"\x83\x61", "\x83\x41", false},
        {Utf8ToSjis("設定a").text, Utf8ToSjis("設定A").text, true},
        {"", "", true},
    };
    // Only ASCII letters that stand as characters of their own are folded. The 'a' after two kanji
    // matches 'A', but the same byte value as the second half of a character does not.
    for (const Case& c : cases) EXPECT_EQ(SjisEqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_TRUE(IsSjisLeadByte(0x81));
    EXPECT_TRUE(IsSjisLeadByte(0xFC));
    EXPECT_FALSE(IsSjisLeadByte(0xA0));  // half-width kana are single bytes
    EXPECT_FALSE(IsSjisLeadByte('A'));
}

TEST(FixedText, CutsAtCharacterBoundaryAndZeroesTail) {
    char field[6];
    // The field is filled with 'x' first, so the zero bytes checked below must have been written
    // by SetFieldText.
    std::memset(field, 'x', sizeof field);
    // "あいう" is 6 bytes; only two characters fit in 5 bytes of text.
    EXPECT_FALSE(SetFieldText(field, Utf8ToSjis("あいう").text));
    EXPECT_EQ(FieldText(field), Utf8ToSjis("あい").text);
    EXPECT_EQ(field[4], '\0');
    EXPECT_EQ(field[5], '\0');

    char unterminated[4] = {'a', 'b', 'c', 'd'};
    // FieldText reads at most size - 1 bytes, so a field that lost its terminator gives "abc" and
    // reading stops inside it. TidyField then sets the last byte to zero in the field itself.
    EXPECT_EQ(FieldText(unterminated), "abc");
    TidyField(unterminated);
    EXPECT_EQ(unterminated[3], '\0');
}

TEST(FileUtil, SizeAndExistenceAsTheProgramsTestThem) {
    TempDir dir;
    // A missing file, a folder and an empty file all have size 0, so the size alone does not tell
    // whether a file exists.
    EXPECT_EQ(FileSize(dir / "missing"), 0);
    EXPECT_FALSE(FileExists(dir / "missing"));
    dir.Write("f", "12345");
    EXPECT_EQ(FileSize(dir / "f"), 5);
    EXPECT_TRUE(FileExists(dir / "f"));
    EXPECT_EQ(FileSize(dir.path()), 0) << "a folder is no file";
}

// Every reader goes through OpenForReading: what is not a regular file is
// refused at once and named, never opened into a wait. A reader that blocked
// on the pipe would be ended by the alarm, failing the test.
TEST(FileUtil, ReadersRefuseWhatIsNotARegularFileWithoutWaiting) {
    TempDir dir;
    // The pipe has no writer, so an ordinary blocking open for reading would wait for one.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    dir.Write("file", "12345");
    ::alarm(20);
    struct Case {
        std::string path;
        bool exists, refused, notRegular;
        int64_t size;
        std::string messagePart;  // in FileErrorMessage of the refusal
    } cases[] = {
        {dir / "file", true, false, false, 5, ""},
        {dir / "missing", false, false, false, 0, ""},
        {dir / "pipe", true, true, true, 0, "は通常のファイルではありません"},
        {"/dev/zero", true, true, true, 0, "は通常のファイルではありません"},
        {dir.path(), true, true, true, 0, "はフォルダーです"},
    };
    // A missing file is not a refusal: exists and Refused() are both false, yet reading it still
    // fails. Callers can thus tell "not there yet" from "there but unusable".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FileProbe probe = ProbeFile(c.path);
        EXPECT_EQ(probe.exists, c.exists);
        EXPECT_EQ(probe.Refused(), c.refused);
        EXPECT_EQ(probe.error.notRegular, c.notRegular);
        EXPECT_EQ(probe.size, c.size);
        EXPECT_EQ(FileSize(c.path), c.size);

        // The old contents show whether a refused read clears the buffer, so that a caller cannot
        // mistake stale bytes for the file's.
        std::string bytes = "old";
        FileError err;
        const bool read = ReadFileBytes(c.path, bytes, &err);
        EXPECT_EQ(read, !c.refused && c.exists);
        if (c.refused) {
            EXPECT_TRUE(bytes.empty());
            EXPECT_EQ(err.path, c.path);
            const std::string message = FileErrorMessage(err);
            EXPECT_EQ(message.find(c.path), 0u) << message;
            EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
        }
        // The size starts at -1, a value no file has, so the 5 checked below must come from the
        // call.
        int64_t size = -1;
        const int fd = OpenForReading(c.path, nullptr, &size);
        EXPECT_EQ(fd >= 0, c.exists && !c.refused);
        if (fd >= 0) {
            EXPECT_EQ(size, c.size);
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "handed over in blocking mode";
            ::close(fd);
        }
    }
    ::alarm(0);
}

TEST(FileUtil, AtomicWriteReplacesAndKeepsPermissions) {
    TempDir dir;
    dir.Write("f", "old contents");
    // The new contents arrive in a temporary file that takes the old one's place, so the old
    // permissions must be carried over. 0640 differs from the usual modes of new files and would
    // reveal a loss.
    chmod((dir / "f").c_str(), 0640);
    FileError err;
    ASSERT_TRUE(AtomicWriteFile(dir / "f", "new", &err));
    EXPECT_EQ(dir.Read("f"), "new");
    struct stat st {};
    stat((dir / "f").c_str(), &st);
    // The mask removes the file type bits, which st_mode holds along with the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left behind.
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
}

TEST(FileUtil, AtomicWriteCreatesNewFileWithExplicitMode) {
    TempDir dir;
    FileError err;
    // No earlier file exists to take permissions from, so the mode in the last argument decides.
    ASSERT_TRUE(AtomicWriteFile(dir / "secret", "pw", &err, 0600));
    struct stat st {};
    stat((dir / "secret").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileUtil, OwnerOnlyWriteNarrowsAReplacedFileToItsOwner) {
    // Group and other bits are dropped and the owner's bits stay: 0666 becomes 0600, but 0700
    // stays 0700. An owner who could only read does not gain write permission.
    const struct {
        mode_t before, after;
    } cases[] = {{0644, 0600}, {0666, 0600}, {0640, 0600}, {0600, 0600}, {0700, 0700}, {0400, 0400}};
    for (const auto& c : cases) {
        TempDir dir;
        dir.Write("secret", "old");
        chmod((dir / "secret").c_str(), c.before);
        FileError err;
        // A write-protected file fails as it would in place, and keeps its contents.
        const bool writable = (c.before & 0200) != 0 || geteuid() == 0;
        EXPECT_EQ(AtomicWriteOwnerOnlyFile(dir / "secret", "new", &err), writable) << std::oct << c.before;
        struct stat st {};
        stat((dir / "secret").c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, writable ? c.after : c.before) << std::oct << c.before;
    }
    TempDir dir;
    FileError err;
    ASSERT_TRUE(AtomicWriteOwnerOnlyFile(dir / "new", "pw", &err));
    struct stat st {};
    stat((dir / "new").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileUtil, AtomicWriteFollowsSymbolicLink) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    dir.Write("real/target", "old");
    std::filesystem::create_symlink(dir / "real/target", dir / "link");
    FileError err;
    ASSERT_TRUE(AtomicWriteFile(dir / "link", "new", &err));
    // Replacing the link's own path would turn it into a regular file and leave the target with
    // its old contents. The write has to resolve the link first.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(dir.Read("real/target"), "new");
}

TEST(FileUtil, FailedWriteNamesTheFileAndLeavesNoTemporaryFile) {
    TempDir dir;
    FileError err;
    EXPECT_FALSE(AtomicWriteFile(dir / "no-such-folder/f", "x", &err));
    // The missing folder is reported as ENOENT, and the message names the path the caller asked
    // for, not that of a temporary file.
    EXPECT_EQ(err.err, ENOENT);
    EXPECT_EQ(FileErrorMessage(err), dir / "no-such-folder/f" + " が見つかりませんでした。");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    if (geteuid() != 0) {  // root may write anywhere
        dir.Write("ro", "keep");
        // The folder itself is writable, and replacing a file by renaming needs no more than that.
        // The refusal therefore depends on the file's own mode being respected.
        chmod((dir / "ro").c_str(), 0444);
        EXPECT_FALSE(AtomicWriteFile(dir / "ro", "lost?", &err));
        EXPECT_EQ(dir.Read("ro"), "keep");
    }
}

// The folder keeps its closing '/', so a file name can be appended directly; a bare name gives an
// empty folder. Only the last extension is removed: "Alarm.v2.bin" becomes "Alarm.v2".
TEST(FileUtil, PathPieces) {
    EXPECT_EQ(FolderOf("/opt/chimko/Chimko"), "/opt/chimko/");
    EXPECT_EQ(BaseNameOf("/opt/chimko/Chimko"), "Chimko");
    EXPECT_EQ(BaseNameOf("/opt/chimko/Alarm.v2.bin"), "Alarm.v2");
    EXPECT_EQ(FolderOf("Chimko"), "");
}

// Century years are leap years only if divisible by 400, which is why 2000 has 29 days but 1900
// and 2100 have 28.
TEST(LocalTime, FebruaryFollowsTheCalendar) {
    struct Case {
        int year, days;
    } cases[] = {{2023, 28}, {2024, 29}, {1900, 28}, {2000, 29}, {2100, 28}};
    for (auto c : cases) EXPECT_EQ(DaysInMonth(c.year, 2), c.days) << c.year;
    EXPECT_EQ(DaysInMonth(2024, 4), 30);
    EXPECT_EQ(DaysInMonth(2024, 12), 31);
}

// 31 April rolls over to 1 May and the time of day is kept. MakeLocalTime counts months from 1,
// while tm_mon counts from 0, hence the + 1.
TEST(LocalTime, MakeLocalTimeNormalisesOverflowingDays) {
    std::tm tm = LocalTm(MakeLocalTime(2026, 4, 31, 7, 30));
    EXPECT_EQ(tm.tm_mon + 1, 5);
    EXPECT_EQ(tm.tm_mday, 1);
    EXPECT_EQ(tm.tm_hour, 7);
    // Weekday1 numbers the week from Sunday = 1, one more than tm_wday.
    EXPECT_EQ(Weekday1(LocalTm(MakeLocalTime(2026, 12, 13))), 1) << "13 Dec 2026 is a Sunday";
}
