// The send action: what one press of the send button does.
//
// It sends the mail of the send form either to the one recipient of the form
// (send counter 0) or, when the address field holds "@..." (the file name of a
// group address book in the data folder), to every member of that group in
// book order (counters 1, 2, 3 ...). Each recipient is one attempt: checks, a
// fresh CMailSession, the status line, one log entry and one kept copy.
//
// Use it in two steps:
//   1. PlanSend (on the user-interface thread): checks the form and reads the
//      group book; the plan holds copies of every request.
//   2. CSendAction::Run (may run on a worker thread): takes copies of the plan,
//      the sender settings and the transport settings, sends the attempts one
//      after the other and reports each status change through the progress
//      callback (from the thread that runs it). Cancel() stops it before the
//      next mail, never in the middle of one.
//
// A group send keeps a journal (send_journal.h): one that is cut short leaves
// an entry for every member (sent, failed, not sent, or unknown), and a send
// of the same group within the hour after it, cut short or finished, sends
// only to the members not known to have the mail and says so in the status
// line and the log.
//
// A mail that fails for a reason that passes (a 4xx reply, a connection
// refused or cut, no reply in time: delivery_failure.h) is tried again with a
// fresh session after a pause (RetryPolicy), at most a few times; a final
// failure is not. After a member found the server away through all its tries,
// the members after it get one try each until one gets through. The log
// entry of a failed member carries the reason.
//
// Status line texts (Shift-JIS), the pieces joined with nothing between:
//   a required field empty      "送信失敗-"
//   text file missing or empty  "送信失敗-送信テキストファイルが見つかりません"
//   attachment missing or empty name "送信失敗-添付ファイルが見つかりません"
//   sent                        name " 添付ファイルなし送信開始-" (or "あり") "送信成功"
//   sending failed              name " 添付ファイルなし送信開始-" (or "あり") "送信失敗-"
//                               the reason, and where the connection or sign-in
//                               failed " 発送元設定を確認してください。"
//   not known                   name " 添付ファイルなし送信開始-" (or "あり") "送信不明-"
//                               the reason (the end of the data went out, no reply came)
// A log entry or kept copy that cannot be written adds its message after two
// blanks (StatusLine); the attempt's result stays as it is.
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/local_time.h"
#include "platform/tcp_client.h"
#include "wingtap/engine/delivery_failure.h"
#include "wingtap/engine/mail_session.h"
#include "wingtap/engine/send_info.h"
#include "wingtap/engine/send_journal.h"
#include "wingtap/engine/send_log.h"
#include "wingtap/store/mail_transport.h"
#include "wingtap/store/password_vault.h"
#include "wingtap/store/sender_settings.h"

namespace wingtap {

// The request fields hold at most these many Shift-JIS bytes.
inline constexpr size_t kRecipientNameMax = sizeof(SendRequest::recipientName) - 1;  // 127
inline constexpr size_t kPathFieldMax = sizeof(SendRequest::textFile) - 1;           // 255

enum class SendPlanStatus {
    Ready,             // at least one attempt planned
    NoRecipient,       // single send with an empty name or address: nothing sent, nothing shown
    BadGroupName,      // group book name that leaves the data folder: refused (RecordGroupRefusal)
    GroupBookMissing,  // group book missing or not exactly 19200 bytes: nothing sent, nothing shown
    NoGroupMembers,    // every entry of the group book was skipped: nothing sent, nothing shown
    FieldTooLong,      // a form value does not fit its request field: refused (see RefusalText)
};

struct PlannedAttempt {
    int counter = 0;  // 0 for a single recipient, 1, 2, 3 ... for group members
    SendRequest request{};
};

struct SendPlan {
    SendPlanStatus status = SendPlanStatus::NoRecipient;
    bool group = false;
    std::string groupBookPath;  // filesystem path of the group book (group sends)
    std::vector<PlannedAttempt> attempts;
    // With FieldTooLong: the form field number (1000-1004) and its byte limit.
    int tooLongField = 0;
    size_t lengthLimit = 0;

    // For FieldTooLong the message for the user (UTF-8),
    // "%1 文字以内で入力してください。" with the limit; empty otherwise.
    std::string RefusalText() const;
};

// Builds the attempts of one press of the send button from the form. A group
// book is dataFolder (filesystem path ending in "/") + the address, which
// must name a file of that folder itself (IsBookFileNameInFolder): one with a
// "/" in it is not looked up but refused (BadGroupName). Of
// the book's 50 entries, an entry whose name begins with "/" ends the list;
// entries with an empty name or address, or an address beginning with "@",
// are skipped. Members get the form's title, text file and attachment.
SendPlan PlanSend(const SendForm& form, const std::string& dataFolder);

// The report of a group send refused for its book's name (BadGroupName):
// appends a failed log entry of the form's values (the book's name as the
// address) at stamp, so that a send nobody watches leaves its trace, and
// returns the status line to show (Shift-JIS): the form's name, "送信失敗-"
// and the reason naming the book; a log entry that cannot be written adds its
// message after two blanks.
std::string RecordGroupRefusal(const SendForm& form, const std::string& dataFolder, time_t stamp);

// The form's five values as a request, each cut to its field.
SendRequest RequestOfForm(const SendForm& form);

// A status change of a running action.
struct SendProgress {
    int member = 0;            // 1-based number of the attempt in the plan
    int members = 0;           // attempts in the plan
    std::string statusText;    // Shift-JIS status line as it now stands
    bool attemptDone = false;  // the attempt has its result, log entry and kept copy
};
using SendProgressCallback = std::function<void(const SendProgress&)>;

// How often a mail that failed for a passing reason is tried, and the pauses
// before the second, third ... try (the last pause repeats). Four tries over
// twelve seconds ride out a server restart (a Postfix stopped and started
// again is gone for about three seconds: the second or third try finds it
// back) and keep a group of fifty quick when one member is deferred for good.
struct RetryPolicy {
    int tries = 4;
    std::vector<std::chrono::milliseconds> pauses = {std::chrono::seconds(1), std::chrono::seconds(3),
                                                     std::chrono::seconds(8)};

    std::chrono::milliseconds PauseBefore(int nextTry) const;  // nextTry 2, 3, ...
};

struct AttemptReport {
    int counter = 0;
    AttemptResult result = AttemptResult::Failed;
    // How the log shows it: Sent, Failed, or Unknown (the end of the data went
    // out and no reply came: the server may have it).
    LogMark mark = LogMark::Failed;
    // Why it failed (kind None when sent), from the last try.
    DeliveryFailure failure;
    int tries = 0;                 // sessions run (0 when a check failed before any)
    bool sessionRan = false;       // SendPlainMail or SendMultipartMail was called
    MailSendResult sessionResult;  // what its last try came to
    time_t timeStamp = 0;
    SendRequest request{};
    std::string statusText;                // Shift-JIS, exactly as the table above
    std::vector<std::string> writeErrors;  // UTF-8: log entry or kept copy not written
    // UTF-8: receive failures the session reported ("RxSocket: ..."), for the
    // caller to show; the action itself never asks the user anything.
    std::vector<std::string> sessionMessages;
    std::string logPath;  // filesystem paths of the two records
    std::string keptCopyPath;
};

// The status line to show after an attempt (Shift-JIS): its status text, then
// each write error after two blanks.
std::string StatusLine(const AttemptReport& attempt);

struct SendActionReport {
    std::vector<AttemptReport> attempts;  // in the order sent
    bool cancelled = false;               // stopped by Cancel() before the plan's end
    int sent = 0;
    int failed = 0;
    // A group send that resumed one cut short (send_journal.h): the members
    // left out because they had the mail already.
    bool resumed = false;
    int skipped = 0;
    // Members of a cancelled group send that were never sent to (logged as such).
    int notReached = 0;
    // The status line after the action: that of the last attempt; with no
    // attempt the line is left as it was (statusChanged false).
    bool statusChanged = false;
    std::string statusLine;
};

class CSendAction {
public:
    // Keeps copies of the sender settings, the data folder (filesystem path
    // ending in "/", holding "log/" and "keep/") and the plan. clock gives the
    // time stamps (the system clock when null) and must outlive the action.
    CSendAction(const SenderSettings& sender, std::string dataFolder, SendPlan plan,
                const common::IClock* clock = nullptr);
    ~CSendAction();
    CSendAction(const CSendAction&) = delete;
    CSendAction& operator=(const CSendAction&) = delete;

    // Encryption, SMTP AUTH and the POP3 login choice of every mail session
    // (a copy is kept; the defaults, clear POP3 login then plain SMTP, until
    // this is called).
    void SetTransport(const MailTransportSettings& transport) { transport_ = transport; }
    // Where the passwords are looked up, on the thread that runs the action,
    // before the first mail, when the transport settings say useKeyring
    // (vault_passwords.h): a password it cannot give fails every attempt
    // before any connection, with the reason in the log. Null: the settings'
    // own passwords. The vault must outlive Run.
    void SetPasswordVault(IPasswordVault* vault) { vault_ = vault; }
    // Time limits of every mail session's connections.
    void SetTimeLimits(const platform::TcpTimeLimits& limits) { limits_ = limits; }
    // Tries of a mail whose failure passes (default: RetryPolicy{}).
    void SetRetryPolicy(const RetryPolicy& policy) { retry_ = policy; }
    // The name every session gives in EHLO / HELO (empty: the machine's).
    void SetHelloName(std::string name) { helloName_ = std::move(name); }
    // Each mail session writes its dialogue to out (null: nothing); out must
    // outlive Run and is written from the thread that runs it.
    void SetTranscript(std::ostream* out) { transcript_ = out; }

    // Runs the plan's attempts one after another. Call once.
    SendActionReport Run(const SendProgressCallback& progress = {});

    // Asks a running action to stop before its next attempt. Safe from any thread.
    void Cancel() { cancel_ = true; }

private:
    AttemptReport Attempt(const PlannedAttempt& planned, int member, const SendProgressCallback& progress,
                          CSendJournal* journal);
    // A mail session with the action's settings, tied to the journal's
    // member counter (when there is a journal).
    std::unique_ptr<CMailSession> NewSession(CSendJournal* journal, int counter) const;
    // Sleeps for pause, or until Cancel() is asked for.
    void WaitUnlessCancelled(std::chrono::milliseconds pause) const;

    SenderSettings sender_;
    MailTransportSettings transport_;
    std::string folder_;
    SendPlan plan_;
    const common::IClock* clock_;
    common::SystemClock systemClock_;
    platform::TcpTimeLimits limits_;
    RetryPolicy retry_;
    // The last member found the server away (a connection or login that
    // failed for a passing reason through all its tries).
    bool serverAway_ = false;
    std::string helloName_;
    std::ostream* transcript_ = nullptr;
    IPasswordVault* vault_ = nullptr;
    DeliveryFailure vaultFailure_;  // why the vault could not give the passwords
    std::atomic<bool> cancel_{false};
};

}  // namespace wingtap
