#include "wingtap/engine/send_action.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/secret_wipe.h"
#include "common/sjis.h"
#include "wingtap/engine/form_refusal.h"
#include "wingtap/engine/mail_address.h"
#include "wingtap/engine/vault_passwords.h"
#include "wingtap/store/address_book.h"
#include "wingtap/store/data_folders.h"

namespace wingtap {

namespace {

std::string Sjis(std::string_view utf8) { return common::Utf8ToSjisLossy(utf8); }

// What is at a Shift-JIS path (size 0 when it is missing, empty, not a
// regular file or the path does not convert).
common::FileProbe ProbeSjisPath(std::string_view sjisPath) {
    common::SjisResult path = common::SjisToUtf8(sjisPath);
    // A path that does not convert gives an empty probe, so callers need only test for size 0.
    return path.ok ? common::ProbeFile(path.text) : common::FileProbe{};
}

// The reason for a file that cannot be sent: a named pipe or a device is
// named as such (it is never opened, so it cannot hold the send); anything
// else is the fixed "not found" text.
std::string MissingFileReason(const common::FileProbe& probe, const char* notFoundText) {
    // A directory is also "not regular", but EISDIR is left out here and gets the plain "not
    // found" text.
    if (probe.error.notRegular && probe.error.err != EISDIR)
        return Sjis(common::FileErrorMessage(probe.error));
    return Sjis(notFoundText);
}

template <size_t N>
void Copy(char (&field)[N], std::string_view sjis) {
    common::SetFieldText(field, sjis);
}

// The status line while a mail waits for its next try (UTF-8).
std::string RetryNote(const std::string& reason, std::chrono::milliseconds pause, int nextTry, int tries) {
    const long long tenths = (pause.count() + 50) / 100;
    return "一時的な失敗-" + reason + " (" + std::to_string(tenths / 10) +
           (tenths % 10 ? "." + std::to_string(tenths % 10) : std::string()) + " 秒後に再試行 " +
           std::to_string(nextTry) + "/" + std::to_string(tries) + ")";
}

// The status line's reason of a failed session (Shift-JIS): its words, and
// where the connection or sign-in failed, where to look.
std::string StatusReason(const DeliveryFailure& f) {
    if (f.reason.empty()) return Sjis("発送元設定を確認してください。");
    return Sjis(f.reason) + (f.senderSettings ? Sjis(" 発送元設定を確認してください。") : std::string());
}

}  // namespace

// Only FieldTooLong has a text here; other statuses give an empty string. The result is UTF-8,
// unlike the status lines.
std::string SendPlan::RefusalText() const {
    if (status != SendPlanStatus::FieldTooLong) return {};
    return std::to_string(lengthLimit) + " 文字以内で入力してください。";
}

SendPlan PlanSend(const SendForm& form, const std::string& dataFolder) {
    SendPlan plan;

    // The form's length limits, as the form checks them when it is read.
    if (const std::optional<TooLongValue> tooLong = FindTooLongValue(form)) {
        plan.status = SendPlanStatus::FieldTooLong;
        plan.tooLongField = tooLong->field;
        plan.lengthLimit = tooLong->limit;
        return plan;
    }

    PlannedAttempt base;
    std::memset(&base.request, 0, sizeof base.request);
    Copy(base.request.title, form.title);
    Copy(base.request.textFile, form.textFile);
    Copy(base.request.attachFile, form.attachFile);

    if (form.recipientAddress.starts_with('@')) {
        plan.group = true;
        // The address is the file name of a book in the data folder, nothing else.
        const std::string& name = form.recipientAddress;
        if (!IsBookFileNameInFolder(name)) {
            plan.status = SendPlanStatus::BadGroupName;
            return plan;
        }
        common::SjisResult fsName = common::SjisToUtf8(name);
        const std::string path = dataFolder + (fsName.ok ? fsName.text : std::string());
        plan.groupBookPath = path;
        AddressBook book;
        if (!fsName.ok || AddressBookFileSize(path) != kAddressBookSize || !LoadAddressBook(path, book)) {
            plan.status = SendPlanStatus::GroupBookMissing;
            return plan;
        }
        int counter = 1;
        for (const AddressEntry& e : book) {
            if (EndsMemberList(e)) break;
            if (!IsSendableMember(e)) continue;
            PlannedAttempt a = base;
            a.counter = counter++;
            common::CopyFieldText(a.request.recipientName, e.name);
            common::CopyFieldText(a.request.recipientAddress, e.address);
            plan.attempts.push_back(a);
        }
        plan.status = plan.attempts.empty() ? SendPlanStatus::NoGroupMembers : SendPlanStatus::Ready;
        return plan;
    }

    if (form.recipientName.empty() || form.recipientAddress.empty()) {
        plan.status = SendPlanStatus::NoRecipient;
        return plan;
    }
    PlannedAttempt single = base;
    single.counter = 0;
    Copy(single.request.recipientName, form.recipientName);
    Copy(single.request.recipientAddress, form.recipientAddress);
    plan.attempts.push_back(single);
    plan.status = SendPlanStatus::Ready;
    return plan;
}

SendRequest RequestOfForm(const SendForm& form) {
    SendRequest request;
    std::memset(&request, 0, sizeof request);
    Copy(request.recipientName, form.recipientName);
    Copy(request.recipientAddress, form.recipientAddress);
    Copy(request.title, form.title);
    Copy(request.textFile, form.textFile);
    Copy(request.attachFile, form.attachFile);
    return request;
}

std::string RecordGroupRefusal(const SendForm& form, const std::string& dataFolder, time_t stamp) {
    const SendRequest request = RequestOfForm(form);
    std::string line = std::string(common::FieldText(request.recipientName)) +
                       Sjis("送信失敗-グループアドレス帳「") +
                       std::string(common::FieldText(request.recipientAddress)) +
                       Sjis("」はプログラムのフォルダの外を指しているため使用できません");
    common::FileError err;
    if (!AppendSendLog(dataFolder, AttemptResult::Failed, stamp, request, &err)) {
        line += "  " + Sjis(common::FileErrorMessage(err));
    }
    return line;
}

std::chrono::milliseconds RetryPolicy::PauseBefore(int nextTry) const {
    if (pauses.empty()) return std::chrono::milliseconds(0);
    const size_t i = static_cast<size_t>(std::max(0, nextTry - 2));
    return pauses[std::min(i, pauses.size() - 1)];
}

std::string StatusLine(const AttemptReport& attempt) {
    std::string line = attempt.statusText;
    for (const std::string& e : attempt.writeErrors) line += "  " + Sjis(e);
    return line;
}

CSendAction::CSendAction(const SenderSettings& sender, std::string dataFolder, SendPlan plan,
                         const common::IClock* clock)
    : sender_(sender), folder_(std::move(dataFolder)), plan_(std::move(plan)), clock_(clock) {
    if (!clock_) clock_ = &systemClock_;
}

CSendAction::~CSendAction() {
    common::WipeBytes(&sender_, sizeof sender_);
    std::fill(transport_.authPassword.begin(), transport_.authPassword.end(), '\0');
}

SendActionReport CSendAction::Run(const SendProgressCallback& progress) {
    SendActionReport report;
    const int members = static_cast<int>(plan_.attempts.size());
    std::vector<bool> skip(plan_.attempts.size(), false);
    std::unique_ptr<CSendJournal> journal;
    ResumePoint resume;
    std::string notes;  // after the last attempt's line
    auto addNote = [&notes](const std::string& utf8) {
        if (!utf8.empty()) notes += "  " + Sjis(utf8);
    };

    if (plan_.group && members > 0) {
        const time_t now = clock_->Now();
        // Journals that senders killed before left behind become log entries first.
        addNote(RecoveryNote(RecoverInterruptedSends(folder_, now)));
        const SendRequest& shared = plan_.attempts.front().request;
        const std::string identity = GroupSendIdentity(plan_.groupBookPath, shared);
        report.resumed = FindResumePoint(folder_, identity, now, resume);
        std::vector<JournalMember> who;
        for (const PlannedAttempt& a : plan_.attempts) {
            who.push_back({a.counter, std::string(common::FieldText(a.request.recipientName)),
                           std::string(common::FieldText(a.request.recipientAddress))});
        }
        journal = std::make_unique<CSendJournal>(LogFolderOf(folder_), identity, now, who, shared);
        if (!journal->Ok()) {
            common::FileError err{journal->Error(), journal->Path(), true};
            addNote(common::FileErrorMessage(err));
        }
        if (report.resumed) {
            for (int i = 0; i < members; ++i) {
                const PlannedAttempt& a = plan_.attempts[static_cast<size_t>(i)];
                if (std::find(resume.hadIt.begin(), resume.hadIt.end(), a.counter) == resume.hadIt.end())
                    continue;
                skip[static_cast<size_t>(i)] = true;
                ++report.skipped;
                // Known before it is logged: a kill in between loses the entry, not the fact.
                journal->Skipped(a.counter, now);
                common::FileError err;
                if (!AppendSendLog(folder_, LogMark::HadIt, now, a.request, &err)) {
                    addNote(common::FileErrorMessage(err));
                }
            }
            const std::string skipped = std::to_string(report.skipped);
            const std::string line =
                resume.finished
                    ? "1 時間以内に同じグループへの送信があります。送信済みの " + skipped +
                          " 件を除いて送信します。"
                    : "前回中断された送信の続きです。送信済みの " + skipped + " 件を除いて送信します。";
            if (progress) progress(SendProgress{1, members, Sjis(line), false});
            addNote(resume.finished
                        ? "(1 時間以内の同じ送信で送信済みの " + skipped + " 件は送信しませんでした)"
                        : "(前回中断された送信で送信済みの " + skipped + " 件は送信しませんでした)");
        }
    }

    // Once for the whole plan, off the user-interface thread.
    if (vault_ && members > 0) vaultFailure_ = TakePasswordsFromVault(*vault_, sender_, transport_);

    int next = 0;
    for (; next < members; ++next) {
        if (skip[static_cast<size_t>(next)]) continue;
        if (cancel_) {
            report.cancelled = true;
            break;
        }
        report.attempts.push_back(
            Attempt(plan_.attempts[static_cast<size_t>(next)], next + 1, progress, journal.get()));
        const AttemptReport& a = report.attempts.back();
        ++(a.result == AttemptResult::Sent ? report.sent : report.failed);
        report.statusChanged = true;
        report.statusLine = StatusLine(a);
    }

    if (journal) {
        if (report.cancelled) {
            // Stopped before its end (a close or a termination signal): every
            // member left gets its entry, and a later send of the same group
            // takes up from here.
            const time_t now = clock_->Now();
            for (; next < members; ++next) {
                if (skip[static_cast<size_t>(next)]) continue;
                const PlannedAttempt& a = plan_.attempts[static_cast<size_t>(next)];
                common::FileError err;
                if (AppendSendLog(folder_, LogMark::NotReached, now, a.request, &err)) {
                    journal->Logged(a.counter);
                } else {
                    addNote(common::FileErrorMessage(err));
                }
                ++report.notReached;
            }
            addNote("送信を中断しました。未送信 " + std::to_string(report.notReached) + " 件。");
            journal->KeepForResume();
        } else {
            journal->Complete(resume.path, clock_->Now());
        }
    }
    if (!notes.empty()) {
        report.statusChanged = true;
        report.statusLine += report.statusLine.empty() ? notes.substr(2) : notes;
    }
    return report;
}

void CSendAction::WaitUnlessCancelled(std::chrono::milliseconds pause) const {
    const auto until = std::chrono::steady_clock::now() + pause;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (cancel_ || now >= until) return;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(50), until - now));
    }
}

std::unique_ptr<CMailSession> CSendAction::NewSession(CSendJournal* journal, int counter) const {
    auto session = std::make_unique<CMailSession>(clock_);
    session->SetTimeLimits(limits_);
    session->SetTranscript(transcript_);
    session->SetTransport(transport_);
    session->SetHelloName(helloName_);
    if (journal) {
        session->SetBeforeEndOfData(
            [this, journal, counter] { journal->EndingData(counter, clock_->Now()); });
        // On record the moment the server has it: a kill while QUIT is still
        // under way cannot make a later send repeat it.
        session->SetOnAccepted(
            [journal, counter, s = session.get()] { journal->Result(counter, LogMark::Sent, s->timeStamp); });
    }
    return session;
}

AttemptReport CSendAction::Attempt(const PlannedAttempt& planned, int member,
                                   const SendProgressCallback& progress, CSendJournal* journal) {
    using common::FieldText;
    const int members = static_cast<int>(plan_.attempts.size());
    const SendRequest& req = planned.request;
    AttemptReport rep;
    rep.counter = planned.counter;
    rep.request = req;

    auto show = [&](bool done) {
        if (progress) progress(SendProgress{member, members, done ? StatusLine(rep) : rep.statusText, done});
    };
    if (journal) journal->Began(planned.counter, clock_->Now());

    rep.statusText.clear();
    show(false);

    std::string reason;
    bool failed = false;
    std::unique_ptr<CMailSession> session;
    if (FieldText(req.recipientAddress).empty() || FieldText(req.recipientName).empty() ||
        FieldText(req.title).empty() || FieldText(req.textFile).empty()) {
        failed = true;
    } else if (!IsSingleMailbox(FieldText(req.recipientAddress))) {
        // Refused before any connection: the address goes into RCPT TO and
        // the To: line as it stands.
        failed = true;
        rep.statusText += FieldText(req.recipientName);
        reason = Sjis(NotOneMailboxText(FieldText(req.recipientAddress)));
    } else if (const common::FileProbe text = ProbeSjisPath(FieldText(req.textFile)); text.size == 0) {
        failed = true;
        reason = MissingFileReason(text, "送信テキストファイルが見つかりません");
    } else {
        rep.statusText += FieldText(req.recipientName);
        show(false);
        const bool withAttachment = !FieldText(req.attachFile).empty();
        const common::FileProbe attach =
            withAttachment ? ProbeSjisPath(FieldText(req.attachFile)) : common::FileProbe{};
        if (withAttachment && attach.size == 0) {
            failed = true;
            reason = MissingFileReason(attach, "添付ファイルが見つかりません");
        } else if (vaultFailure_.Failed()) {
            // No password to sign in with: refused before any connection.
            rep.statusText +=
                Sjis(withAttachment ? " 添付ファイルあり送信開始-" : " 添付ファイルなし送信開始-");
            failed = true;
            rep.failure = vaultFailure_;
            reason = StatusReason(vaultFailure_);
        } else {
            const std::string started = rep.statusText + Sjis(withAttachment ? " 添付ファイルあり送信開始-"
                                                                             : " 添付ファイルなし送信開始-");
            rep.statusText = started;
            show(false);
            rep.sessionRan = true;
            // Once a member has found the server away through all its tries,
            // the next ones get one try each until one gets through: a group
            // of fifty never waits fifty times for a server that is down.
            const int tries = serverAway_ ? 1 : retry_.tries;
            for (;;) {
                session = NewSession(journal, planned.counter);
                ++rep.tries;
                rep.sessionResult = withAttachment ? session->SendMultipartMail(sender_, req)
                                                   : session->SendPlainMail(sender_, req);
                // What the user may be told is that of the last try.
                rep.sessionMessages.clear();
                for (const SessionFailure& f : session->Failures()) rep.sessionMessages.push_back(f.text);
                rep.failure = rep.sessionResult.Sent() ? DeliveryFailure{} : session->Failure();
                if (rep.sessionResult.Sent() || rep.failure.kind != FailureKind::Temporary ||
                    rep.tries >= tries || cancel_)
                    break;
                // A failure that passes: the same mail again, after a pause.
                const auto pause = retry_.PauseBefore(rep.tries + 1);
                rep.statusText = started + Sjis(RetryNote(rep.failure.reason, pause, rep.tries + 1, tries));
                show(false);
                WaitUnlessCancelled(pause);
                if (cancel_) break;
                rep.statusText = started;
                show(false);
            }
            serverAway_ = !rep.sessionResult.Sent() && rep.failure.kind == FailureKind::Temporary &&
                          rep.failure.senderSettings && !cancel_;
            if (!rep.sessionResult.Sent()) {
                failed = true;
                if (rep.failure.kind == FailureKind::Unknown) rep.mark = LogMark::Unknown;
                reason = StatusReason(rep.failure);
            }
        }
    }
    rep.timeStamp = rep.sessionRan ? session->timeStamp : clock_->Now();
    rep.result = failed ? AttemptResult::Failed : AttemptResult::Sent;
    if (!failed) rep.mark = LogMark::Sent;
    rep.statusText += rep.mark == LogMark::Unknown ? Sjis("送信不明-") + reason
                      : failed                     ? Sjis("送信失敗-") + reason
                                                   : Sjis("送信成功");
    show(false);

    // Both records are written whatever the result; a failure to write one
    // is reported and leaves the result alone.
    common::FileError err;
    if (journal) journal->Result(planned.counter, rep.mark, rep.timeStamp);
    rep.logPath = SendLogPath(folder_, rep.timeStamp);
    // The log says why: the reason of a failed session, or of a refusal before one.
    const std::string logReason =
        failed ? (rep.failure.reason.empty() ? reason : Sjis(rep.failure.reason)) : std::string();
    if (!AppendSendLog(folder_, rep.mark, rep.timeStamp, req, &err, logReason)) {
        rep.writeErrors.push_back(common::FileErrorMessage(err));
    } else if (journal) {
        journal->Logged(planned.counter);
    }
    rep.keptCopyPath = KeptCopyPath(folder_, rep.timeStamp, rep.counter, FieldText(req.recipientName));
    const std::string body = rep.sessionRan ? session->bodyText : std::string();
    if (!WriteKeptCopy(folder_, rep.counter, rep.timeStamp, body, req, &err)) {
        rep.writeErrors.push_back(common::FileErrorMessage(err));
    }
    show(true);
    return rep;
}

}  // namespace wingtap
