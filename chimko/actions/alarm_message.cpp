#include "chimko/actions/alarm_message.h"

#include "chimko/actions/bell_text.h"
#include "common/sjis.h"

namespace chimko {

namespace {

constexpr int kCascadeStep = 32;  // pixels between neighbouring cascade positions

}  // namespace

WindowPosition CascadePosition(int workRight, int workBottom, int w, int h, int index) {
    // C++ division truncates towards zero, as the position always did.
    const int column = index % 3;
    const int row = index / 3;
    return {(workRight - w) / 2 + (column - 1) * kCascadeStep,
            (workBottom - h) / 2 + (row - 1) * kCascadeStep};
}

std::string AlarmMessageText(const CChimkoDoc& doc, int settingNo, int isPreBell, time_t now) {
    if (doc.Setting(settingNo) == nullptr) return {};
    // The window's text opens with an empty line.
    return "\r\n" + BellText(doc, settingNo, isPreBell, now);
}

int ShowAlarmMessage(const CChimkoDoc& doc, CSoundPlayer& player, IMessageWindow& window,
                     MessageCascade& cascade, int settingNo, int isPreBell, time_t now) {
    const AlarmSetting* s = doc.Setting(settingNo);
    if (s == nullptr) return kActionNotEnabled;
    const bool pre = isPreBell != 0;
    const int32_t enabled = pre ? s->preMessageEnabled : s->mainMessageEnabled;
    if (enabled != 1) return kActionNotEnabled;
    const int32_t autoClose = pre ? s->preMessageAutoClose : s->mainMessageAutoClose;
    const int32_t seconds = pre ? doc.options.preMessageSeconds : doc.options.mainMessageSeconds;

    AlarmMessageRequest request;
    request.text = AlarmMessageText(doc, settingNo, isPreBell, now);
    request.secondsLeft = autoClose != 0 ? seconds : 0;
    request.cascadeIndex = cascade.Take();
    if (window.Run(request)) player.Stop();
    return RanResult(pre);
}

AlarmMessageRequest KitchenEndMessageRequest(const CChimkoDoc& doc, MessageCascade& cascade) {
    static const std::string text =
        common::Utf8ToSjisLossy("\r\n\r\nキッチン・タイマーのカウントダウンが終了しました。");
    AlarmMessageRequest request;
    request.text = text;
    request.secondsLeft = doc.options.kitchenMessageSeconds;
    request.cascadeIndex = cascade.Take();
    return request;
}

}  // namespace chimko
