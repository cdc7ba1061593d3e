// Prompt fake for tests: records every message and answers from a queue.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/prompt.h"

// Each call logs its request before it looks at its queue, so shown and fileRequests grow even
// when nothing was queued, and it then takes at most one entry from the front.
class FakePrompt : public platform::IPrompt {
public:
    struct Shown {
        std::string text;
        platform::PromptButtons buttons;
        platform::PromptIcon icon;
    };
    std::vector<Shown> shown;
    std::deque<platform::PromptAnswer> answers;  // next answers; empty: Ok / Yes
    std::vector<platform::FileDialogRequest> fileRequests;
    std::deque<std::optional<std::string>> files;  // next chosen files; empty: cancel

    platform::PromptAnswer Show(const std::string& text, platform::PromptButtons b,
                                platform::PromptIcon icon) override {
        shown.push_back({text, b, icon});
        // A queued answer goes back whatever buttons b names, so a test has to queue one that fits
        // the prompt.
        if (!answers.empty()) {
            auto a = answers.front();
            answers.pop_front();
            return a;
        }
        return (b == platform::PromptButtons::YesNo || b == platform::PromptButtons::YesNoCancel)
                   ? platform::PromptAnswer::Yes
                   : platform::PromptAnswer::Ok;
    }
    std::optional<std::string> ChooseFile(const platform::FileDialogRequest& req) override {
        fileRequests.push_back(req);
        // A queued nullopt also reads as a cancel: with {nullopt, "a"} the first call cancels and
        // the second returns "a".
        if (files.empty()) return std::nullopt;
        auto f = files.front();
        files.pop_front();
        return f;
    }
};
