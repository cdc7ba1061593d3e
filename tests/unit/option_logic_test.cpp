// The options dialog's logic: the copy into the dialog and back (only the
// dialog's fields, byte for byte while unchanged), what showing the dialog
// adjusts, check box values, the mail sender's browse and OK checks, and the
// sound previews.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "chimko/actions/option_logic.h"
#include "chimko/actions/sound_player.h"
#include "common/fixed_text.h"
#include "platform/sound_backend.h"
#include "support/recording_sound.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"

using namespace chimko;
using testsupport::SetUtf8;
using testsupport::Sjis;

namespace {

// Options with a distinct value in every field and stale bytes after the
// terminators of the texts (a pattern under everything).
AlarmOptions Distinctive() {
    AlarmOptions o;
    // The fill has to come before the assignments. Bytes that no later line sets keep 0x5A, so the
    // memcmp checks below notice a copy that clears or rewrites more than it should.
    std::memset(&o, 0x5A, sizeof o);
    o.nec98Workaround = 1;
    o.windowLeft = -321;
    o.windowTop = 4321;
    o.dayStartHour = 7;
    o.extendedViewAtStart = 1;
    o.startMinimized = 0;
    o.titleAlwaysClock = 1;
    o.kitchenSettingNo = 47;
    o.useMailSender = 1;
    o.mainMessageSeconds = 21600;
    o.preMessageSeconds = 11;
    o.kitchenMessageSeconds = 1234;
    // In Shift-JIS the characters ソ and 表 both end in the byte 0x5C, the ASCII backslash, so this
    // path shows up code that scans the field byte by byte for separators.
    SetUtf8(o.defaultMainSound, "/音/本鈴ソ表.wav");
    SetUtf8(o.defaultPreSound, "Salarm.wav");
    SetUtf8(o.kitchenSound, "");
    SetUtf8(o.kitchenTimes, "0.30 / 2.15 / 90.00");
    SetUtf8(o.mailSenderFolder, "/opt/ｳｨﾝｸﾞﾀｯﾌﾟ/");
    o.saveAlarmFile = 0;
    SetUtf8(o.alarmFilePath, "/home/ユーザー/Chimko.alm");
    SetUtf8(o.shutdownToolPath, "/sbin/poweroff");
    o.notifyPort = 9999;
    return o;
}

}  // namespace

// --- the copy in and back -----------------------------------------------------------

TEST(OptionLogicTest, UnchangedMembersGoBackByteForByte) {
    const AlarmOptions before = Distinctive();
    const OptionMembers m = MembersFromOptions(before);
    EXPECT_EQ(m.dayStartHour, 7);
    EXPECT_EQ(m.defaultMainSound, Sjis("/音/本鈴ソ表.wav"));
    EXPECT_EQ(m.kitchenSettingNo, 47);
    EXPECT_EQ(m.mailSenderFolder, Sjis("/opt/ｳｨﾝｸﾞﾀｯﾌﾟ/"));
    // The target starts as an exact copy, so any difference found afterwards was written by
    // MembersToOptions.
    AlarmOptions after = before;
    MembersToOptions(m, after);
    // memcmp also covers padding and the bytes behind the text terminators, which a comparison
    // field by field would miss. Rewriting an unchanged text with a zero-filled tail would
    // therefore fail here.
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
}

TEST(OptionLogicTest, ChangedMembersReachOnlyTheDialogsFields) {
    const AlarmOptions before = Distinctive();
    // Each value assigned below differs from the one in Distinctive. A member that
    // MembersToOptions failed to write back would return with its old value and break the
    // comparison of the two member sets.
    OptionMembers m = MembersFromOptions(before);
    m.dayStartHour = 0;
    m.defaultMainSound = "";
    m.defaultPreSound = Sjis("/予鈴.mid");
    m.mainMessageSeconds = 10;
    m.preMessageSeconds = 600;
    m.nec98Workaround = 0;
    m.kitchenMessageSeconds = 30;
    m.kitchenSound = Sjis("/台所.wav");
    m.kitchenTimes = "1.00";
    m.useMailSender = 0;
    m.mailSenderFolder = "/usr/local/bin/";
    m.titleAlwaysClock = 0;
    m.startMinimized = 1;
    m.kitchenSettingNo = 1;
    m.alarmFilePath = "/tmp/a.alm";
    m.saveAlarmFile = 1;
    m.extendedViewAtStart = 0;
    AlarmOptions after = before;
    MembersToOptions(m, after);

    // Reading the written options back must give the same members, which checks both directions of
    // the copy together.
    EXPECT_EQ(MembersFromOptions(after), m);
    // A changed text carries no stale bytes after its terminator.
    const size_t len = std::strlen(after.kitchenTimes);
    // The text shrinks from the 19 characters of "0.30 / 2.15 / 90.00" to the 4 of "1.00". Writing
    // just the new text and its terminator would leave "/ 2.15 / 90.00" from index 5 on, so
    // everything from index 4 must be zero.
    for (size_t i = len; i < sizeof after.kitchenTimes; ++i) EXPECT_EQ(after.kitchenTimes[i], '\0') << i;
    // Window position, shutdown tool and notification stay as they were.
    EXPECT_EQ(after.windowLeft, before.windowLeft);
    EXPECT_EQ(after.windowTop, before.windowTop);
    // One comparison from shutdownToolPath to the end of the record covers the shutdown and
    // notification fields, padding included. It relies on the dialog's fields lying before that
    // offset; the window position lies there too and so is compared on its own above.
    constexpr size_t kTail = offsetof(AlarmOptions, shutdownToolPath);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&after) + kTail,
                          reinterpret_cast<const char*>(&before) + kTail, sizeof after - kTail),
              0);
}

TEST(OptionLogicTest, TitleClockIsCopiedAsZeroOrOne) {
    AlarmOptions o = Distinctive();
    // This flag is the exception to the rule that unchanged members go back as stored: 7 is read
    // as 1, and writing it back stores 1 even though nothing was edited.
    o.titleAlwaysClock = 7;
    OptionMembers m = MembersFromOptions(o);
    EXPECT_EQ(m.titleAlwaysClock, 1);
    MembersToOptions(m, o);
    EXPECT_EQ(o.titleAlwaysClock, 1);
}

// --- showing ----------------------------------------------------------------------

TEST(OptionLogicTest, ShowingRaisesShortDisplayTimesAndPresetsAnEmptyKitchenList) {
    struct Case {
        int seconds;
        int shown;
    };
    // Ten seconds is a floor without a ceiling: 9, 0 and -3 all become 10, while 10 and 600 stay
    // and even 21601 is not cut.
    for (const Case c : {Case{5, 10}, Case{9, 10}, Case{0, 10}, Case{-3, 10}, Case{10, 10}, Case{600, 600},
                         Case{21601, 21601}}) {
        OptionMembers m = MembersFromOptions(Distinctive());
        m.mainMessageSeconds = c.seconds;
        m.preMessageSeconds = c.seconds;
        m.kitchenMessageSeconds = c.seconds;
        PrepareForDisplay(m);
        EXPECT_EQ(m.mainMessageSeconds, c.shown) << c.seconds;
        EXPECT_EQ(m.preMessageSeconds, c.shown) << c.seconds;
        EXPECT_EQ(m.kitchenMessageSeconds, c.shown) << c.seconds;
        // A list that already holds text is left alone; the preset is for an empty one.
        EXPECT_EQ(m.kitchenTimes, "0.30 / 2.15 / 90.00");
    }
    OptionMembers m = MembersFromOptions(Distinctive());
    m.kitchenTimes.clear();
    PrepareForDisplay(m);
    // The comparison is exact, so the blank after the last entry belongs to the preset.
    EXPECT_EQ(m.kitchenTimes, "1.00 / 3.00 / 5.00 / 10.00 / 15.00 ");
}

TEST(OptionLogicTest, CheckValueKeepsAStoredValueTheBoxStillShows) {
    struct Case {
        int stored;
        bool checked;
        int result;
    };
    // The box shows as checked for a stored 1, and 0, 2 and -1 show as unchecked. While the box
    // still agrees with the stored value, that value is returned as it is: 2 with an unchecked box
    // stays 2. Once the user changes the box the result is a plain 0 or 1, so 2 with a checked box
    // becomes 1.
    for (const Case c : {Case{0, false, 0}, Case{0, true, 1}, Case{1, true, 1}, Case{1, false, 0},
                         Case{2, false, 2}, Case{2, true, 1}, Case{-1, false, -1}})
        EXPECT_EQ(CheckValue(c.stored, c.checked), c.result) << c.stored << " " << c.checked;
}

// --- mail sender ------------------------------------------------------------------

TEST(OptionLogicTest, OnlyTheMailSenderIsTakenFromTheBrowser) {
    struct Case {
        const char* chosen;
        std::optional<std::string> folder;
    };
    // What counts is the last part of the path, compared without regard to case and as a whole: an
    // extension, a trailing digit or a folder called Wingtap does not match. On a match the result
    // is the path up to and including the last separator, in UTF-8 like the input; otherwise it is
    // nullopt.
    const Case cases[] = {
        {"/opt/wt/Wingtap", "/opt/wt/"},
        {"/opt/wt/WINGTAP", "/opt/wt/"},
        {"/opt/ウィング/wingtap", "/opt/ウィング/"},
        {"/opt/wt/Wingtap.exe", std::nullopt},
        {"/opt/wt/Chimko", std::nullopt},
        {"/opt/Wingtap/other", std::nullopt},
        {"/opt/wt/Wingtap2", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(MailSenderFolderOfChoice(c.chosen), c.folder) << c.chosen;
}

TEST(OptionLogicTest, MissingMailSenderOnlyMattersWhenItIsUsed) {
    TempDir program;
    TempDir sender;
    sender.Write("Wingtap", "#!/bin/sh\n");
    std::filesystem::create_directory(program / "wt");
    // The sender exists in a subfolder of the program folder but not yet directly in it. That is
    // why "wt/" is found in the table while an empty folder text is reported as missing.
    program.Write("wt/Wingtap", "#!/bin/sh\n");
    struct Case {
        int use;
        std::string folder;  // Shift-JIS field text
        bool missing;
    };
    const Case cases[] = {
        {0, "/nowhere/", false},
        {2, "/nowhere/", false},  // shown unchecked: not in use
        {1, "/nowhere/", true},
        {1, sender.path(), false},
        {1, sender.path().substr(0, sender.path().size() - 1), true},  // no closing separator
        {1, "", true},                                                 // the program folder
        {1, "wt/", false},                                             // relative to it
        {1, "C:\\Program Files\\Wingtap\\", true},                     // carried over from Windows
    };
    for (const Case& c : cases) {
        // The members start from the distinctive options, and just the two that the check depends
        // on are replaced for each case.
        OptionMembers m = MembersFromOptions(Distinctive());
        m.useMailSender = c.use;
        m.mailSenderFolder = c.folder;
        EXPECT_EQ(MailSenderMissing(m, program.path()), c.missing) << c.use << " " << c.folder;
    }
    // The same empty folder text now gives the opposite answer, because the program folder has
    // gained the file. An empty file is enough, so its contents play no part in the check.
    program.Write("Wingtap", "");
    // Distinctive stores useMailSender as 1, so the sender counts as in use and the result really
    // depends on the file.
    OptionMembers m = MembersFromOptions(Distinctive());
    m.mailSenderFolder = "";
    EXPECT_FALSE(MailSenderMissing(m, program.path()));
}

// --- previews ---------------------------------------------------------------------

TEST(OptionLogicTest, PreviewPlaysOnlyAnExistingFile) {
    TempDir dir;
    dir.Write("bell.wav", "RIFF");
    dir.Write("鈴.wav", "RIFF");
    struct Case {
        std::string field;  // Shift-JIS
        std::vector<std::string> calls;
    };
    // An empty call list also stands for an expected result of false: the preview must report
    // whether it started a sound. A field without a folder is resolved against the program folder,
    // and Shift-JIS field text must reach the backend as a UTF-8 path.
    const Case cases[] = {
        {dir / "bell.wav", {"wave " + (dir / "bell.wav")}},
        {"bell.wav", {"wave " + (dir / "bell.wav")}},  // in the program folder
        {Sjis("鈴.wav"), {"wave " + (dir / "鈴.wav")}},
        {dir / "missing.wav", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // A new backend and player for each case keep the recorded calls apart and make sure that
        // no earlier sound has to be stopped first.
        RecordingSoundBackend backend;
        CSoundPlayer player(backend);
        EXPECT_EQ(PreviewOptionSound(c.field, dir.path(), player), !c.calls.empty()) << c.field;
        EXPECT_EQ(backend.calls, c.calls) << c.field;
    }
}

TEST(OptionLogicTest, PreviewStopsWhatThePlayerStillPlays) {
    TempDir dir;
    dir.Write("a.wav", "RIFF");
    dir.Write("b.mid", "MThd");
    RecordingSoundBackend backend;
    CSoundPlayer player(backend);
    // The MIDI file is started first so that the next preview finds something playing; clearing
    // the calls then leaves just what the second preview does.
    ASSERT_TRUE(PreviewOptionSound("b.mid", dir.path(), player));
    backend.calls.clear();
    ASSERT_TRUE(PreviewOptionSound("a.wav", dir.path(), player));
    // The order matters: the MIDI sound is stopped and closed before the wave file starts.
    EXPECT_EQ(backend.calls,
              (std::vector<std::string>{"stop midi", "close midi", "wave " + (dir / "a.wav")}));
    // A missing file leaves the playing sound alone.
    backend.calls.clear();
    // The file has to be looked for before anything is stopped. With the order reversed, a
    // mistyped name would silence a.wav, the backend would record calls and the player could turn
    // idle.
    EXPECT_FALSE(PreviewOptionSound("gone.wav", dir.path(), player));
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_FALSE(player.IsIdle());
}
