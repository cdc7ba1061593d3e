#include "chimko/actions/neighbour_notice.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "chimko/actions/bell_text.h"
#include "chimko/store/chimko_doc.h"
#include "common/fixed_text.h"
#include "common/sjis.h"

namespace chimko {

std::string NoticeMessage(int tool, std::string_view titleSjis, std::string_view textSjis, int level) {
    char toolText[16];
    std::snprintf(toolText, sizeof toolText, "%02d", tool);
    char levelText[16];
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

NoticeJob MakeNoticeJob(const CChimkoDoc& doc, int settingNo, int isPreBell, time_t now) {
    NoticeJob job;
    const AlarmSetting* s = doc.Setting(settingNo);
    if (s == nullptr) return job;
    const bool pre = isPreBell != 0;
    if ((pre ? s->preNotifyEnabled : s->mainNotifyEnabled) != 1) return job;

    job.enabled = true;
    job.isPreBell = pre ? 1 : 0;
    job.host = common::SjisToUtf8Lossy(pre ? common::FieldText(s->preNotifyComputer)
                                           : common::FieldText(s->mainNotifyComputer));
    const int32_t port = doc.options.notifyPort;
    job.port = port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
    job.bytes =
        NoticeMessage(pre ? s->preNotifyTool : s->mainNotifyTool, common::FieldText(doc.options.notifyTitle),
                      BellText(doc, settingNo, isPreBell, now), pre ? s->preNotifyLevel : s->mainNotifyLevel);
    return job;
}

int RunNoticeJob(const NoticeJob& job, INoticeSender& sender, const std::function<void(int ms)>& pause) {
    if (!job.enabled) return kActionNotEnabled;
    for (int attempt = 0; attempt < kNoticeAttempts; ++attempt) {
        if (sender.Send(job.host, job.port, job.bytes) == 0) return RanResult(job.isPreBell != 0);
        if (pause) pause(kNoticePauseMs);
    }
    return kActionFailed;
}

int NotifyNeighbour(const CChimkoDoc& doc, INoticeSender& sender, std::function<void(int ms)> pause,
                    int settingNo, int isPreBell, time_t now) {
    return RunNoticeJob(MakeNoticeJob(doc, settingNo, isPreBell, now), sender, pause);
}

void SleepPause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace chimko
