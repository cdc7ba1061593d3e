// The send-info hand-off: how another program (Chimko's alarm mail) gives
// Wingtap one mail to send. The writer puts the file into Wingtap's data folder
// and starts Wingtap with "/sendinf=<file name>", and "/sendon /quit" to send
// without a user. Both sides take the file's name, its keys, its size limit and
// the switches from here, so they cannot drift apart.
//
// The file is Shift-JIS text of 1 to kSendInfoMaxBytes bytes with up to five
// key lines, each the key, the value and CR LF, in any order; white space
// between the key and the value and at the end of the value is ignored.
#pragma once

#include <cstddef>
#include <string_view>

namespace wingtap {

// The mail sender's executable name, without a suffix: what a caller starts
// from the sender's folder, and the name Wingtap gives itself in unattended
// reports and prompts.
inline constexpr char kSenderExeName[] = "Wingtap";

// Name of the send-info file in Wingtap's data folder for a caller without a
// name of its own (older callers, the examples of --help).
inline constexpr char kSendInfoFileName[] = "WtpSendInf.txt";
// Chimko gives each bell a file of its own, so that a second bell of the same
// minute never rewrites a file before the Wingtap started for the first has
// read it: the setting number and 'm' (main bell) or 's' (pre-bell).
inline constexpr char kSendInfoBellFileFormat[] = "WtpSendInf_%03d%c.txt";

// The largest send-info file Wingtap reads, in bytes. A larger file is ignored
// as a whole (the form stays empty and an armed send sends nothing), so a
// writer must never produce more than this.
inline constexpr size_t kSendInfoMaxBytes = 1023;

// The longest value the send form takes from each key, in Shift-JIS bytes
// (after the white space around it is trimmed): a longer value refuses the
// send, so a writer must never produce one.
inline constexpr size_t kSendInfoNameMax = 127;   // "Name="
inline constexpr size_t kSendInfoValueMax = 255;  // every other key

// The keys, in the order the reader looks them up.
inline constexpr std::string_view kSendInfoNameKey = "Name=";          // recipient name
inline constexpr std::string_view kSendInfoAddressKey = "Address=";    // address, or "@..." a group book
inline constexpr std::string_view kSendInfoTitleKey = "Title=";        // title
inline constexpr std::string_view kSendInfoTextFileKey = "TextFile=";  // path of the body text file
inline constexpr std::string_view kSendInfoBinFileKey = "BinFile=";    // attachment; absent or empty: none

// The switches of the hand-off: the file ("/sendinf=" followed by its path, a
// bare name meaning the data folder), the armed send, and the end afterwards.
inline constexpr std::string_view kSendInfoSwitch = "/sendinf=";
inline constexpr std::string_view kSendOnSwitch = "/sendon";
inline constexpr std::string_view kQuitSwitch = "/quit";

}  // namespace wingtap
