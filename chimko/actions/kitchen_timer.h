// The three kitchen timers: countdowns in tenths of a second that the view
// ticks every 100 ms, started by hand (menu and dialog) or by a bell. Timer 0
// rings the main bell and timer 1 the pre-bell of the setting reserved for the
// kitchen alarm (event timers); timer 2, the standard timer, plays the kitchen
// sound and shows its own message.
//
// CKitchenTimers holds the state; the view creates and destroys the 100 ms
// timer and shows and hides the countdown edit when the model asks through
// IKitchenTimerView.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chimko/actions/action_result.h"
#include "chimko/actions/alarm_message.h"
#include "chimko/actions/bell_inputs.h"
#include "chimko/actions/sound_player.h"

namespace chimko {

constexpr int kKitchenTimerCount = 3;
constexpr int kKitchenMainEvent = 0;  // "本鈴イベントタイマー"
constexpr int kKitchenPreEvent = 1;   // "予鈴イベントタイマー"
constexpr int kKitchenStandard = 2;   // "台所標準タイマー"

// The bell that event timer k (kKitchenMainEvent or kKitchenPreEvent) rings.
constexpr BellKind EventTimerBellKind(int k) {
    return k == kKitchenPreEvent ? BellKind::Pre : BellKind::Main;
}

// Times of 24 hours and more are not shown in the dialog.
constexpr int kKitchenShowLimit = 864000;

// The view's side of a timer.
class IKitchenTimerView {
public:
    virtual ~IKitchenTimerView() = default;
    // Creates the 100 ms timer of timer k and shows its countdown edit; false
    // when the timer could not be created (nothing is shown then).
    virtual bool StartTicker(int k) = 0;
    // Destroys the 100 ms timer of timer k, empties its edit and hides it.
    virtual void StopTicker(int k) = 0;
};

// What one tick of a timer gives the view.
struct KitchenTick {
    std::string text;     // UTF-8 countdown text to show in the edit ("" for a stopped timer)
    bool ranOut = false;  // the countdown reached its end: the timer is stopped, kitchenIndex is
                          // this timer, and the view runs the end (RunKitchenTimerEnd's work)
};

class CKitchenTimers {
public:
    explicit CKitchenTimers(IKitchenTimerView& view) : view_(&view) {}

    // Tenths of a second left; -1 when stopped.
    int kitchenRemaining[kKitchenTimerCount] = {-1, -1, -1};
    // 1 while the timer's 100 ms ticker exists.
    int kitchenRunning[kKitchenTimerCount] = {0, 0, 0};
    // The timer last started, or the one that just ran out.
    int kitchenIndex = 0;

    // Starts timer k with its kitchenRemaining: 1 started; 0 when k is not
    // 0..2, the time is 0 or less, the timer already runs, or the view could
    // not create its ticker.
    int StartKitchenTimer(int k);
    // Stops timer k (ticker gone, edit hidden, kitchenRemaining -1). Always 1.
    int StopKitchenTimer(int k);
    // One 100 ms tick of timer k: the text of the current value, then one tenth
    // less; on the tick after 0 the timer stops and ranOut is set. A timer set
    // to v tenths runs out on its (v + 1)-th tick, its last text "0分00秒0".
    KitchenTick TickTimer(int k);
    bool IsRunning(int k) const { return k >= 0 && k < kKitchenTimerCount && kitchenRunning[k] == 1; }

    // --- the menu command "キッチンタイマー(&K)" ---
    // What the dialog opens with: the last accepted kind (2 at start) and time (0 at start).
    int rememberedKind = kKitchenStandard;
    int rememberedTenths = 0;
    // The dialog was accepted with kind and tenths. When that timer runs,
    // nothing changes and false is returned. Otherwise the choice is
    // remembered, kitchenIndex and the timer's time are set, and the timer is
    // started when the time is neither -1 nor 0; returns whether it started.
    bool StartFromDialog(int kind, int tenths);

private:
    IKitchenTimerView* view_;
};

// Countdown text of timer k for v tenths (UTF-8): "[本]  %d分%02d秒%d" for
// timer 0, "[予]  ..." for 1, "標準  ..." for 2.
std::string KitchenCountdownText(int k, int v);

// The kitchen step of a bell: starts the bell's timer slot with the bell's
// time. Ran when it ran (also when a time of 0 or less left it stopped),
// NotEnabled when off for this bell kind, Failed when the slot is not 0..2 or
// that timer already runs (its countdown is left alone).
ActionOutcome StartKitchenFromSetting(const BellInputs& bell, CKitchenTimers& timers);

// The end of the standard timer: plays the option's kitchen sound (a relative
// path lies in the data folder; without stopping a sound that plays; a missing
// file stays silent), shows the end message at the next cascade position and
// stops the player when it was closed with OK. Returns whether it was closed
// with OK. The view repaints its band afterwards. (The event timers ring
// RunEventKitchenRing instead, for the option's kitchenSettingNo and
// EventTimerBellKind(k).)
bool RingStandardKitchenEnd(const AlarmOptions& options, const ProgramFolders& folders, CSoundPlayer& player,
                            IMessageWindow& window, MessageCascade& cascade);

// --- the start dialog's logic ---

// The preset list of the time combo: timeList cut at every "/", each piece
// trimmed of blanks, empty pieces skipped, each given two leading blanks when
// its second character is "." (one-digit minutes) and one otherwise, so that
// the dots line up. Byte-wise: works on Shift-JIS and UTF-8 text alike.
std::vector<std::string> KitchenPresetItems(std::string_view timeList);

// Tenths of a second of a typed time "minutes.seconds": -1 without a "."; the
// minutes are the integer before the first "." and the seconds the integer in
// at most two characters after it (leading blanks and a sign allowed, digits
// read up to the first other character, none = 0; seconds are not limited to
// 59). -1 also when the result would not fit in 32 bits.
int ParseKitchenTime(std::string_view text);

// " %d.%02d" of minutes and seconds for 0 < tenths < 864000, else "".
std::string KitchenTimeText(int tenths);

// Kind names of the combo (UTF-8), in the order the combo lists them.
std::vector<std::string> KitchenKindNames();
// 0 for "本鈴イベントタイマー", 1 for "予鈴イベントタイマー", 2 for any other text.
int KitchenKindFromName(std::string_view utf8);
// The name of a kind; any value other than 0 and 1 names the standard timer.
std::string KitchenKindName(int kind);

}  // namespace chimko
