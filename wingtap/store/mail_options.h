// Wingtap's options: window position, text editor, start folders of the two
// file choosers. Stored plain, byte for byte, in the options file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wingtap {

struct MailOptions {
    int32_t windowLeft;      // left edge of the main window, screen pixels
    int32_t windowTop;       // top edge of the main window
    char editorPath[256];    // text editor for text files (Shift-JIS path)
    char bodyFolder[256];    // start folder of the body text chooser
    char attachFolder[256];  // start folder of the attachment chooser
};

static_assert(sizeof(MailOptions) == 776);
static_assert(offsetof(MailOptions, windowLeft) == 0);
static_assert(offsetof(MailOptions, windowTop) == 4);
static_assert(offsetof(MailOptions, editorPath) == 8);
static_assert(offsetof(MailOptions, bodyFolder) == 264);
static_assert(offsetof(MailOptions, attachFolder) == 520);

inline constexpr size_t kMailOptionsSize = 776;
inline constexpr char kMailOptionsFileName[] = "Wingtap.cfg";

// Defaults: window at (64, 0), every string empty.
inline void ApplyMailOptionDefaults(MailOptions& o) {
    o = MailOptions{};
    o.windowLeft = 64;
    o.windowTop = 0;
}

}  // namespace wingtap
