// The neighbour notice: one Shift-JIS message over one TCP connection to a
// computer named in the setting, at the option notifyPort. Up to three
// attempts, each failure followed by a pause of a second.
//
// The notice blocks for seconds when the neighbour cannot be reached, so the
// view runs it off the user-interface thread: MakeNoticeJob copies what the
// notice needs from the bell's inputs on the user-interface thread, and
// RunNoticeJob, which touches nothing else, runs on the worker.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "chimko/actions/action_result.h"
#include "chimko/actions/bell_inputs.h"
#include "platform/notice_socket.h"

namespace chimko {

constexpr int kNoticeAttempts = 3;
constexpr int kNoticePauseMs = 1000;

// The message bytes:
// "#tOOLNUM=%02d$tOOLNUM #sENDER=%s$sENDER #mESSAGE=%s$mESSAGE #lEVEL=%04d$lEVEL #lOGIC=2$lOGIC"
// with the tool number, the sender title, the bell text and the action number
// (-1 gives "-001"). Nothing inside the values is escaped; the receiver knows
// the end of the message by the close of the connection.
std::string NoticeMessage(int tool, std::string_view titleSjis, std::string_view textSjis, int level);

// One attempt; 0 when sent, any other value a failure.
class INoticeSender {
public:
    virtual ~INoticeSender() = default;
    virtual int Send(const std::string& host, uint16_t port, const std::string& bytes) = 0;
};

// The real sender: platform::SendNoticeMessage with a time limit per attempt
// (name lookup included).
class SocketNoticeSender final : public INoticeSender {
public:
    explicit SocketNoticeSender(int timeLimitMs = platform::kNoticeDefaultTimeLimitMs)
        : limitMs_(timeLimitMs) {}
    int Send(const std::string& host, uint16_t port, const std::string& bytes) override {
        return platform::SendNoticeMessage(host, port, bytes, limitMs_);
    }

private:
    int limitMs_;
};

// Everything one notice needs, copied out of the bell's inputs.
struct NoticeJob {
    bool enabled = false;  // false: the notice is off for this bell; the rest is empty
    std::string host;      // the setting's computer name (UTF-8); empty makes every attempt fail
    uint16_t port = 0;     // the low 16 bits of notifyPort
    std::string bytes;     // the message
};

// The notice of the bell rung at now: the bell's notify fields, the option
// notifyTitle and notifyPort, the bell text of now. Not enabled when the
// bell's notify field is not 1.
NoticeJob MakeNoticeJob(const BellInputs& bell, time_t now);

// Sends the job: up to three attempts, pause(1000) after each failed one (after
// the third too). Returns NotEnabled without any attempt for a job that is not
// enabled, Ran when an attempt succeeded, Failed when all three failed. Safe to
// run on any thread; pause may be empty (no pauses).
ActionOutcome RunNoticeJob(const NoticeJob& job, INoticeSender& sender,
                           const std::function<void(int ms)>& pause);

// The pause of the real notice: the calling thread sleeps.
void SleepPause(int ms);

}  // namespace chimko
