// Chimko's settings for the desktop it runs on, kept in a small text file of
// their own beside the options file: DataFolder() + BaseName() +
// "-desktop.conf" (so "Chimko-desktop.conf"). The fixed-layout options record
// stays as it is; what it has no field for lives here.
//
// The file is UTF-8 text of "key=value" lines. Blank lines and lines starting
// with '#' are skipped; blanks around key and value are allowed; CR LF line
// ends and a leading byte-order mark are accepted. Keys:
//   notifications=on|off   bells also go to the desktop's notifications
// A missing file means the defaults. A file that cannot be read or holds
// anything else (an unknown key, a bad value, a key twice, a line without
// '=', text that is not UTF-8) is damaged: the defaults are used and the
// caller shows the message once. Free of Qt.
#pragma once

#include <string>
#include <string_view>

#include "common/file_util.h"
#include "common/status.h"
#include "platform/prompt.h"

namespace chimko {

struct DesktopSettings {
    bool notifications = false;  // "notifications": also notify the desktop of bells
};

// The file name's ending after the base name.
inline constexpr char kDesktopSettingsSuffix[] = "-desktop.conf";
// A file larger than this is not read (it is damaged).
inline constexpr size_t kDesktopSettingsMaxBytes = 64 * 1024;

// dataFolder (ending with '/') + baseName + kDesktopSettingsSuffix.
std::string DesktopSettingsPath(const std::string& dataFolder, const std::string& baseName);

enum class DesktopSettingsState {
    Missing,  // no file: the defaults
    Loaded,   // read as it is
    Damaged,  // there but unusable: the defaults, and a warning in status
};

struct DesktopSettingsLoad {
    DesktopSettingsState state = DesktopSettingsState::Missing;
    DesktopSettings settings;  // the defaults unless Loaded
    common::Status status;     // a warning naming the file and the fault when Damaged
};

// Reads the text of the file at path (path only names it in the message).
DesktopSettingsLoad ParseDesktopSettings(std::string_view text, const std::string& path);
// Reads the file (a regular file of its own only: a symbolic link is refused
// unread; opened without blocking; at most kDesktopSettingsMaxBytes).
DesktopSettingsLoad LoadDesktopSettings(const std::string& path);

// The file's text for these settings (with a comment saying what it is).
std::string DesktopSettingsText(const DesktopSettings& settings);
// Replaces the file atomically. On failure returns an error naming the file.
common::Status SaveDesktopSettings(const std::string& path, const DesktopSettings& settings);

// The start of the program: loads the file; a damaged one is reported once
// through prompt (with what follows from it) and the defaults are used (the file is left as it is, to be
// replaced when the setting is next changed); a missing one is written with
// the defaults, and a failure of that write goes to *writeFailure for the
// caller to log (nothing is lost by it, so nobody is asked). Leftovers of a
// killed write are removed first.
DesktopSettings LoadDesktopSettingsAtStart(const std::string& path, platform::IPrompt& prompt,
                                           common::Status* writeFailure);

}  // namespace chimko
