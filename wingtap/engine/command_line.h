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
// data folder. So "/sendinf=WtpSendInf.txt /sendon /quit" names the file in
// the data folder, and "/sendinf=/tmp/my dir/x.txt /sendon" the absolute
// path with its blank. The text of the path is not searched for switches, so a
// folder called "quit" or "sender" in it switches nothing on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wingtap/store/command_line_request.h"

namespace wingtap {

class CWingtapDoc;

// The command-line text of argv[1..argc-1]: the arguments joined with one blank.
std::string JoinArguments(int argc, const char* const* argv);

// Reads the switches of text. dataFolder is the folder of the program's
// files, its data folder (a filesystem path ending in "/"), against which a
// relative send-info path is taken. Looks at the filesystem only to decide sendOn.
CommandLineRequest ParseCommandLine(std::string_view text, const std::string& dataFolder);

// Puts the request into the document (doc.commandLine).
void ApplyCommandLine(const CommandLineRequest& request, CWingtapDoc& doc);

// Parses doc.commandLineText against the document's data folder and applies it.
CommandLineRequest ApplyCommandLine(CWingtapDoc& doc);

// The switches of text that Wingtap does not take, in their order, each as
// written: a word beginning with "/" that is not made of Wingtap's switches
// alone ("/bogus", "/quitx"), and a word beginning with "-" that is neither
// --help, --version nor one of Qt's own options (whose value, when it takes
// one, is passed over). The send-info path is cut out first, as the parser
// does, so nothing inside it counts; other words are left alone.
// "--transport" counts as unknown here: it is a switch only as the first
// argument, which is answered before the command line is read.
std::vector<std::string> UnknownSwitches(std::string_view text);

// The line standard error gets for an unknown switch (UTF-8, no line break).
std::string UnknownSwitchMessage(const std::string& word);

// The text printed for "--help" (UTF-8, ends with a line break).
std::string CommandLineHelpText();

}  // namespace wingtap
