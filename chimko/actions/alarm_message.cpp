/*
 * Builds the requests for message windows and runs the one that belongs to a bell.
 * ShowAlarmMessage fills in text, seconds and position, then waits in Run until the window has
 * closed; for the end of the kitchen timer only the request is made here. Both take their position
 * from the MessageCascade passed in.
 */
#include "chimko/actions/alarm_message.h"

#include "chimko/actions/bell_text.h"
#include "chimko/store/bell_fields.h"
#include "common/sjis.h"

namespace chimko {

namespace {

constexpr int kCascadeStep = 32;  // pixels between neighbouring cascade positions

}  // namespace

WindowPosition CascadePosition(int workRight, int workBottom, int w, int h, int index) {
    // C++ division truncates towards zero, as the position always did.
    const int column = index % 3;
    // Index 5 gives column 2 and row 1: 32 pixels right of the centre, no vertical shift.
    const int row = index / 3;
    return {(workRight - w) / 2 + (column - 1) * kCascadeStep,
            (workBottom - h) / 2 + (row - 1) * kCascadeStep};
}

std::string AlarmMessageText(const BellInputs& bell, time_t now) {
    // The window's text opens with an empty line.
    return "\r\n" + BellText(bell, now);
}

ActionOutcome ShowAlarmMessage(const BellInputs& bell, CSoundPlayer& player, IMessageWindow& window,
                               MessageCascade& cascade, time_t now) {
    const ConstBellFields f = FieldsOf(bell.setting, bell.kind);
    if (f.messageEnabled != 1) return ActionOutcome::NotEnabled;

    AlarmMessageRequest request;
    request.text = AlarmMessageText(bell, now);
    request.secondsLeft =
        f.messageAutoClose != 0 ? OptionFieldsOf(bell.options, bell.kind).messageSeconds : 0;
    // Taken only after the enabled check, so a bell without a message uses up no position.
    request.cascadeIndex = cascade.Take();
    if (window.Run(request)) player.Stop();
    return ActionOutcome::Ran;
}

AlarmMessageRequest KitchenEndMessageRequest(const AlarmOptions& options, MessageCascade& cascade) {
    // Converted on the first call only; later calls copy the same Shift-JIS text.
    static const std::string text =
        common::Utf8ToSjisLossy("\r\n\r\nキッチン・タイマーのカウントダウンが終了しました。");
    AlarmMessageRequest request;
    request.text = text;
    request.secondsLeft = options.kitchenMessageSeconds;
    request.cascadeIndex = cascade.Take();
    return request;
}

}  // namespace chimko
