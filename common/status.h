// Status: the outcome of an operation whose failure a person must be told
// about. Either ok, or failed with the message (UTF-8) that says what went
// wrong and how serious it is. Documents and stores return it and show
// nothing; the window layer shows it (platform::ShowStatus in
// platform/prompt.h), or an unattended path logs it.
#pragma once

#include <string>
#include <utility>

namespace common {

// How a failure is shown: as a plain message, as a warning (the program goes
// on, with defaults), or as an error (something could not be read or written).
enum class Severity { Plain, Warning, Error };

class Status {
public:
    // Ok.
    Status() = default;
    static Status Failure(std::string message, Severity severity = Severity::Error) {
        Status s;
        s.failed_ = true;
        s.message_ = std::move(message);
        s.severity_ = severity;
        return s;
    }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Empty when ok.
    const std::string& message() const { return message_; }
    Severity severity() const { return severity_; }

private:
    bool failed_ = false;
    std::string message_;
    Severity severity_ = Severity::Error;
};

}  // namespace common
