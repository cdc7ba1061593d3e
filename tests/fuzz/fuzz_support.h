// Shared by the fuzz targets: a prompt that answers without showing anything,
// and one temporary program folder per fuzzing process.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/prompt.h"

namespace fuzz {

// Yes to every question (so an unknown alarm file is not read and fuzzing goes
// on), Ok to every message; no file is ever chosen.
class QuietPrompt final : public platform::IPrompt {
public:
    platform::PromptAnswer Show(const std::string&, platform::PromptButtons b,
                                platform::PromptIcon) override {
        return (b == platform::PromptButtons::YesNo || b == platform::PromptButtons::YesNoCancel)
                   ? platform::PromptAnswer::Yes
                   : platform::PromptAnswer::Ok;
    }
    std::optional<std::string> ChooseFile(const platform::FileDialogRequest&) override {
        return std::nullopt;
    }
};

// A folder of its own for this process (ending with '/'), removed at exit.
inline const std::string& Folder() {
    // Never destroyed, so that the exit handler can still use it.
    static const std::string* folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "chimko-fuzz-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return new std::string(tmpl + "/");
    }();
    return *folder;
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

}  // namespace fuzz
