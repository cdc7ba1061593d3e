// The confirmation message of a bell: its text, where its window goes, and the
// ring action that shows it. The window itself is the view's (IMessageWindow).
#pragma once

#include <ctime>
#include <string>

#include "chimko/actions/action_result.h"
#include "chimko/actions/bell_inputs.h"
#include "chimko/actions/sound_player.h"
#include "chimko/store/alarm_options.h"

namespace chimko {

// What a message window shows.
struct AlarmMessageRequest {
    std::string text;      // Shift-JIS, lines separated by CR LF
    int secondsLeft = 0;   // the window closes itself after this many seconds; 0 = never
    int cascadeIndex = 0;  // 0..8, see CascadePosition
};

// The modal message window. Run returns when the window has closed: true when
// it was closed with OK (button or Enter), false when it closed itself or was
// closed with Esc.
class IMessageWindow {
public:
    virtual ~IMessageWindow() = default;
    virtual bool Run(const AlarmMessageRequest& request) = 0;
};

// The cascade positions of the message windows of one run: each window takes
// the next of nine positions, and the tenth starts over at 0.
class MessageCascade {
public:
    static constexpr int kPositions = 9;
    // The position of the next window (0..8); advances the counter.
    int Take() {
        const int index = next_;
        next_ = next_ + 1 > kPositions - 1 ? 0 : next_ + 1;
        return index;
    }
    int Next() const { return next_; }

private:
    int next_ = 0;
};

struct WindowPosition {
    int x = 0;
    int y = 0;
};

// Top-left corner of a message window of size w x h: centred on the right and
// bottom edges of the work area (its left and top edges are not used), then
// shifted 32 pixels per step by the cascade: column index mod 3, row index div 3,
// index 0 up-left of the centre, 4 on it, 8 down-right.
WindowPosition CascadePosition(int workRight, int workBottom, int w, int h, int index);

// The text of the message window for a bell rung at now: an empty line, the
// bell line with setting number, date, weekday and time of the logical day,
// the title, and the setting's message framed by "・・・ " when there is one.
// Shift-JIS.
std::string AlarmMessageText(const BellInputs& bell, time_t now);

// The message step of a bell: NotEnabled when the setting asks for no message
// for this bell kind; otherwise the window is shown at the next cascade
// position and, once it has closed, Ran is returned.
// Closing with OK stops the player; a window that closed itself or was closed
// with Esc leaves the sound playing.
ActionOutcome ShowAlarmMessage(const BellInputs& bell, CSoundPlayer& player, IMessageWindow& window,
                               MessageCascade& cascade, time_t now);

// The message that ends the standard kitchen timer: it always closes itself
// after the option's kitchenMessageSeconds. Takes the next cascade position.
AlarmMessageRequest KitchenEndMessageRequest(const AlarmOptions& options, MessageCascade& cascade);

}  // namespace chimko
