// The journal of a group send: what happened to each member, written to disk
// (and synced) before the end of a member's data goes out and again once its
// result is known, so that a send cut short by a kill, a crash or a power cut
// can still tell which members got the mail, which did not, and which cannot
// be known.
//
// While a group send runs its journal is "log/.group_<pid>_<n>.jnl", locked by
// the running sender. At the next start of a sender (or before the next group
// send) every journal whose sender is gone is turned into send log entries:
//   a member whose result was recorded   its ordinary entry (☆ 送信成功 / ★ 送信失敗),
//                                        when the log does not have it yet
//   a member cut off after its data end  △ [送信不明]  (the server may or may not have it)
//   a member not reached                 ★ [送信中断]  (it was not sent)
// and the journal is kept as "log/.resume_<hash>.jnl" (16 hexadecimal digits of a hash of
// the identity; older versions named it by the identity itself, still read) for a while
// (kResumeWindow). A send that runs to its end keeps its journal there too,
// whatever became of its members. A send of the same group book with the
// same title, text and attachment within that time sends only to the members
// not known to have the mail (those without a "sent" result, and without one
// in the send before that) and logs the others as
//   ○ [送信省略]  (had it from the earlier send)
// Its own journal then takes the place of the record it started from. A
// member whose reply to the end of its data never came is not known to have
// the mail (△ [送信不明]) and is sent again.
//
// Journal lines (ASCII, one event per line; texts as hexadecimal Shift-JIS):
//   WTJ 1 <start time> <identity>      header
//   M <counter> <name> <address>       a member, in send order
//   T <title> <text file> <attachment> the request fields shared by all
//   S <counter> <time>                 the member's attempt began
//   E <counter> <time>                 the end of its data is about to go out
//   D <counter> <0 sent|1 failed|2 unknown> <time stamp>   its result
//   L <counter>                        its log entry is written
//   K <counter> <time>                 skipped: it had the mail already
//   C <time>                           the send ran to its end
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "wingtap/engine/mail_session.h"
#include "wingtap/engine/send_log.h"

namespace wingtap {

// How long after its last event a send of the same group takes up from an
// earlier one (interrupted or finished).
inline constexpr time_t kResumeWindow = 60 * 60;

// What identifies "the same group send": the group book's bytes, the title,
// the text file's path and bytes and the attachment's path, size and time of
// change. 16 hexadecimal digits.
std::string GroupSendIdentity(const std::string& groupBookPath, const SendRequest& shared);

struct JournalMember {
    int counter = 0;
    std::string name;     // Shift-JIS
    std::string address;  // Shift-JIS
};

// One running group send's journal. Every write is synced before it returns;
// a journal that cannot be written is reported (Ok() false) and the send goes
// on without it, as before journals.
class CSendJournal {
public:
    // Creates the journal in logFolder (ending with '/') and holds its lock.
    CSendJournal(const std::string& logFolder, const std::string& identity, time_t start,
                 const std::vector<JournalMember>& members, const SendRequest& shared);
    ~CSendJournal();
    CSendJournal(const CSendJournal&) = delete;
    CSendJournal& operator=(const CSendJournal&) = delete;

    bool Ok() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    // Why the journal could not be made (errno), when !Ok() after construction.
    int Error() const { return error_; }

    void Began(int counter, time_t t) { Event("S " + std::to_string(counter) + " " + std::to_string(t)); }
    void EndingData(int counter, time_t t) {
        Event("E " + std::to_string(counter) + " " + std::to_string(t));
    }
    void Result(int counter, AttemptResult r, time_t stamp);
    // Sent, Failed or Unknown (the end of the data went out, no reply came).
    void Result(int counter, LogMark mark, time_t stamp);
    void Logged(int counter) { Event("L " + std::to_string(counter)); }
    void Skipped(int counter, time_t t) { Event("K " + std::to_string(counter) + " " + std::to_string(t)); }

    // The send ran to its end: the journal, marked finished, becomes the
    // record of this group send (replacing the one it resumed from), so that
    // a second send of it within kResumeWindow repeats no member.
    void Complete(const std::string& resumedRecord, time_t now);
    // The send was stopped before its end (every member is logged): the
    // journal becomes the record a later send of the same group resumes.
    void KeepForResume();

private:
    void Event(const std::string& line);

    std::string folder_;
    std::string identity_;
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};

// A member's state as a journal tells it.
enum class MemberState {
    NotReached,  // no attempt, or cut off before the end of its data
    Unknown,     // cut off after the end of its data went out, before the reply
    Sent,        // its result: sent
    Failed,      // its result: failed
    HadIt,       // skipped in a resumed send: it had the mail already
};

struct JournalRecord {
    std::string path;
    std::string identity;
    time_t start = 0;
    time_t lastEvent = 0;   // time of the last event (the interruption, for a dead sender)
    bool finished = false;  // the send ran to its end
    SendRequest shared{};   // title, text file, attachment
    struct Member {
        JournalMember who;
        MemberState state = MemberState::NotReached;
        time_t stamp = 0;  // of its result, or of the end of its data
        bool logged = false;
    };
    std::vector<Member> members;
};

// Reads a journal; false when it is not one (a torn last line is ignored).
bool ReadJournal(const std::string& path, JournalRecord& out);

// What recovery did, for the status line.
struct RecoveryReport {
    int journals = 0;  // interrupted sends turned into log entries
    int sent = 0, failed = 0, unknown = 0, notReached = 0;
    std::vector<common::FileError> errors;
};

// Turns the journals of senders that are gone into log entries (see above)
// and keeps them as resume records; removes resume records older than
// kResumeWindow. dataFolder ends with '/' and holds "log/".
RecoveryReport RecoverInterruptedSends(const std::string& dataFolder, time_t now);

// The status line note of a recovery (UTF-8); empty when nothing was recovered.
std::string RecoveryNote(const RecoveryReport& report);

// The resume record of this identity in dataFolder's "log/", when it is
// younger than kResumeWindow: its path and the counters of the members known
// to have the mail (sent, or had it in an earlier resumed send).
struct ResumePoint {
    std::string path;
    std::vector<int> hadIt;
    time_t interrupted = 0;  // the record's last event
    bool finished = false;   // the earlier send ran to its end (it was not interrupted)
};
bool FindResumePoint(const std::string& dataFolder, const std::string& identity, time_t now,
                     ResumePoint& out);

}  // namespace wingtap
