// Shell fake for tests: records every open (file, parameters, show mode) and
// starts nothing; answers with `result`, so a test can make the shell fail.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/launch.h"

struct ShellCall {
    std::string file;
    std::string params;
    platform::ShowMode show = platform::ShowMode::Normal;
    bool operator==(const ShellCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ShellCall& c) {
    return os << c.file << " [" << c.params << "] " << platform::ShowModeName(c.show);
}

class FakeShell : public platform::IShellOpener {
public:
    std::vector<ShellCall> calls;
    int result = platform::kShellOk;  // what every open returns; 32 or less is a failure

    int Open(const std::string& file, const std::string& params, platform::ShowMode show) override {
        calls.push_back({file, params, show});
        return result;
    }

    // The files opened, in order.
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        for (const ShellCall& c : calls) files.push_back(c.file);
        return files;
    }
    // Each open as one line: the file, and its parameters after a blank when
    // there are any.
    std::vector<std::string> CommandLines() const {
        std::vector<std::string> lines;
        for (const ShellCall& c : calls) lines.push_back(c.params.empty() ? c.file : c.file + " " + c.params);
        return lines;
    }
};
