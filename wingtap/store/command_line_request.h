// What Wingtap's command line asks for, as the parser (wingtap/engine/
// command_line.h) reads it; the document keeps it as it is and the windows
// and the automatic sequence read it from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wingtap {

// What the start switches ask for.
enum class StartMode : int32_t {
    None = 0,
    EditMainBook = 1,         // "/maddropen"
    EditGroupBook = 2,        // "/gaddropen"
    ChooseFromMainBook = 3,   // "/maddrselect"
    ChooseFromGroupBook = 4,  // "/gaddrselect"
    Options = 11,             // "/option"
    SenderSettings = 12,      // "/sender"
};

// The longest send-info path taken, in bytes.
inline constexpr size_t kSendInfoPathMax = 255;

struct CommandLineRequest {
    StartMode startMode = StartMode::None;
    bool quitAfter = false;        // "/quit"
    bool sendOnGiven = false;      // "/sendon" was present
    bool sendInfoGiven = false;    // "/sendinf=" was present
    bool sendInfoTooLong = false;  // the full path was longer than kSendInfoPathMax bytes: refused
    // Full filesystem path of the send-info file (data folder in front of a
    // relative path); empty when "/sendinf=" is absent or the path was refused.
    std::string sendInfoPath;
    // A send is armed: "/sendon" was present and sendInfoPath names an existing
    // regular file.
    bool sendOn = false;
};

}  // namespace wingtap
