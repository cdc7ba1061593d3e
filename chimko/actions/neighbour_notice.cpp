/*
 * Builds the neighbour message from a bell's fields and delivers it with a bounded number of
 * attempts. MakeNoticeJob does the formatting and character conversion up front and returns a
 * self-contained NoticeJob; RunNoticeJob then needs only that job, a sender and a pause function.
 * The host becomes UTF-8, while the message stays in Shift-JIS.
 */
#include "chimko/actions/neighbour_notice.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "chimko/actions/bell_text.h"
#include "chimko/store/bell_fields.h"
#include "common/fixed_text.h"
#include "common/sjis.h"

namespace chimko {

std::string NoticeMessage(int tool, std::string_view titleSjis, std::string_view textSjis, int level) {
    char toolText[16];
    std::snprintf(toolText, sizeof toolText, "%02d", tool);
    char levelText[16];
    // The width is a minimum that counts the minus sign: 7 gives "0007", and 12345 keeps its five
    // digits.
    std::snprintf(levelText, sizeof levelText, "%04d", level);
    // Put together piece by piece: the values are bytes, never a format.
    std::string m = "#tOOLNUM=";
    m += toolText;
    m += "$tOOLNUM #sENDER=";
    m += titleSjis;
    m += "$sENDER #mESSAGE=";
    m += textSjis;
    m += "$mESSAGE #lEVEL=";
    m += levelText;
    m += "$lEVEL #lOGIC=2$lOGIC";
    return m;
}

NoticeJob MakeNoticeJob(const BellInputs& bell, time_t now) {
    NoticeJob job;
    const ConstBellFields f = FieldsOf(bell.setting, bell.kind);
    if (f.notifyEnabled != 1) return job;

    job.enabled = true;
    job.host = common::SjisToUtf8Lossy(common::FieldText(f.notifyComputer));
    // The socket layer takes the port as a 16-bit value: its low 16 bits, as
    // older installations have always sent to (70000 reaches port 4464).
    job.port = static_cast<uint16_t>(static_cast<uint32_t>(bell.options.notifyPort) & 0xFFFFu);
    // The bell text is fixed here for the given time, so a later attempt sends the same bytes as
    // the first.
    job.bytes = NoticeMessage(f.notifyTool, common::FieldText(bell.options.notifyTitle), BellText(bell, now),
                              f.notifyLevel);
    return job;
}

ActionOutcome RunNoticeJob(const NoticeJob& job, INoticeSender& sender,
                           const std::function<void(int ms)>& pause) {
    if (!job.enabled) return ActionOutcome::NotEnabled;
    for (int attempt = 0; attempt < kNoticeAttempts; ++attempt) {
        // Success returns without a pause; three failures add three pauses to the time the
        // attempts take.
        if (sender.Send(job.host, job.port, job.bytes) == 0) return ActionOutcome::Ran;
        if (pause) pause(kNoticePauseMs);
    }
    return ActionOutcome::Failed;
}

void SleepPause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace chimko
