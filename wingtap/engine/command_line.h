// Wingtap's command line: the switches another program (or the user) passes to
// drive the sender without a user, and the send-info path.
//
// The text examined is everything after the program name (the arguments joined
// with one blank, see JoinArguments). Switches are case-sensitive substrings
// found anywhere in that text, in any order:
//
//   /maddropen   edit the main address book         startMode 1
//   /gaddropen   edit a group address book          startMode 2
//   /maddrselect choose from the main address book  startMode 3
//   /gaddrselect choose from a group address book   startMode 4
//   /option      options dialog                     startMode 11
//   /sender      sender settings dialog             startMode 12
//   /quit        close when the work is done
//   /sendinf=P   send-info file P
//   /sendon      press the send button (only when P names an existing file)
//
// When several start switches are given, the one lowest in the list wins.
//
// The path after "/sendinf=" (blanks before it skipped) runs up to the next
// blank that is followed by "/" (or to the end of the text) and is trimmed of
// white space. A path beginning
// with "/" is absolute and taken as it is; any other path is relative to the
// program folder. So "/sendinf=WtpSendInf.txt /sendon /quit" names the file in
// the program folder, and "/sendinf=/tmp/my dir/x.txt /sendon" the absolute
// path with its blank. The text of the path is not searched for switches, so a
// folder called "quit" or "sender" in it switches nothing on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wingtap {

class CWingtapDoc;

// What the start switches ask for; the values are those of CWingtapDoc::startMode.
enum class StartMode : int32_t {
    None = 0,
    EditMainBook = 1,         // "/maddropen"
    EditGroupBook = 2,        // "/gaddropen"
    ChooseFromMainBook = 3,   // "/maddrselect"
    ChooseFromGroupBook = 4,  // "/gaddrselect"
    Options = 11,             // "/option"
    SenderSettings = 12,      // "/sender"
};

// The longest send-info path the document holds (its 256-byte field).
inline constexpr size_t kSendInfoPathMax = 255;

struct CommandLineRequest {
    StartMode startMode = StartMode::None;
    bool quitAfter = false;        // "/quit"
    bool sendOnGiven = false;      // "/sendon" was present
    bool sendInfoGiven = false;    // "/sendinf=" was present
    bool sendInfoTooLong = false;  // the full path was longer than 255 bytes: refused
    // Full filesystem path of the send-info file (program folder in front of a
    // relative path); empty when "/sendinf=" is absent or the path was refused.
    std::string sendInfoPath;
    // A send is armed: "/sendon" was present and sendInfoPath names an existing
    // regular file.
    bool sendOn = false;
};

// The command-line text of argv[1..argc-1]: the arguments joined with one blank.
std::string JoinArguments(int argc, const char* const* argv);

// Reads the switches of text. programFolder is the folder of the program's
// files, its data folder (a filesystem path ending in "/"), against which a
// relative send-info path is taken. Looks at the filesystem only to decide sendOn.
CommandLineRequest ParseCommandLine(std::string_view text, const std::string& programFolder);

// Applies a request to the document's command-line members: startMode,
// quitAfter, sendOn (1 when armed) and sendInfoPath (the filesystem path bytes).
void ApplyCommandLine(const CommandLineRequest& request, CWingtapDoc& doc);

// Parses doc.commandLineText against the document's program folder and applies it.
CommandLineRequest ApplyCommandLine(CWingtapDoc& doc);

// The text printed for "--help" (UTF-8, ends with a line break).
std::string CommandLineHelpText();

}  // namespace wingtap
