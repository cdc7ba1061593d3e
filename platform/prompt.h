// The prompt interface: every question, message box and file chooser that logic
// needs goes through it. The UI implements it with Qt; tests fake it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/status.h"

namespace platform {

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptAnswer { Ok, Cancel, Yes, No };

// A file dialog request. The filter uses the "text|pattern|text|pattern|" form.
struct FileDialogRequest {
    bool save = false;             // save dialog (else open)
    std::string title;             // empty: the standard title
    std::string defaultExtension;  // without dot, added when the name has none
    std::string defaultName;
    std::string filter;
    std::string initialFolder;
    bool mustExist = false;        // open: the file must exist
    bool overwritePrompt = false;  // save: ask before replacing
    bool readOnlyCheck = false;    // open: the read-only box is preset
};

class IPrompt {
public:
    virtual ~IPrompt() = default;
    // Shows a message (UTF-8) and returns the answer.
    virtual PromptAnswer Show(const std::string& text, PromptButtons buttons = PromptButtons::Ok,
                              PromptIcon icon = PromptIcon::None) = 0;
    // Asks for a file; nullopt on cancel.
    virtual std::optional<std::string> ChooseFile(const FileDialogRequest& req) = 0;
};

// The icon a failure of this severity is shown with.
constexpr PromptIcon IconFor(common::Severity severity) {
    switch (severity) {
        case common::Severity::Warning: return PromptIcon::Warning;
        case common::Severity::Error: return PromptIcon::Error;
        case common::Severity::Plain: break;
    }
    return PromptIcon::None;
}

// Shows a failure that a document or store returned: its message with an OK
// button and the icon of its severity. Shows nothing for a status that is ok.
// Returns status.ok().
inline bool ShowStatus(IPrompt& prompt, const common::Status& status) {
    if (status.ok()) return true;
    prompt.Show(status.message(), PromptButtons::Ok, IconFor(status.severity()));
    return false;
}

// Answers nothing and records nothing: for code paths that must not ask
// (command-line tools). Questions get their default: Yes / Ok; files: cancel.
class SilentPrompt final : public IPrompt {
public:
    PromptAnswer Show(const std::string&, PromptButtons b, PromptIcon) override {
        return (b == PromptButtons::YesNo || b == PromptButtons::YesNoCancel) ? PromptAnswer::Yes
                                                                              : PromptAnswer::Ok;
    }
    std::optional<std::string> ChooseFile(const FileDialogRequest&) override { return std::nullopt; }
};

}  // namespace platform
