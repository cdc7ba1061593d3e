/*
 * Runs the kitchen timers' countdowns and converts the times and names that their dialog uses. A
 * start, from the dialog or from a bell, first puts the tenths into kitchenRemaining and then
 * calls StartKitchenTimer, which asks the view for a ticker. After that each TickTimer call hands
 * back the text to show and lowers the value, until it stops the timer itself and reports the end
 * in the returned tick.
 */
#include "chimko/actions/kitchen_timer.h"

#include "chimko/store/path_fields.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "chimko/store/bell_fields.h"
#include "common/fixed_text.h"

namespace chimko {

namespace {

bool ValidIndex(int k) { return k >= 0 && k < kKitchenTimerCount; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The integer at the start of text as the C library's atoi reads it (leading
// blanks, a sign, digits up to the first other character; none gives 0), but
// without its undefined overflow: false when the value leaves the range that
// a kitchen time can use.
bool ReadInteger(std::string_view text, int64_t& value) {
    constexpr int64_t kLimit = int64_t{1} << 40;  // far beyond any time that fits in 32 bits
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    // Either sign is consumed, and only one: "--5" stops at the second sign and reads as 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after every digit, so the next multiplication starts from at most 2^40 and
        // cannot overflow 64 bits.
        if (value > kLimit) return false;
    }
    if (negative) value = -value;
    return true;
}

// Indexed by timer number, so the order must follow kKitchenMainEvent, kKitchenPreEvent,
// kKitchenStandard. Each entry must take three ints: minutes, seconds, tenths.
const char* const kCountdownFormats[kKitchenTimerCount] = {
    "[本]  %d分%02d秒%d",
    "[予]  %d分%02d秒%d",
    "標準  %d分%02d秒%d",
};

const char kMainEventName[] = "本鈴イベントタイマー";
const char kPreEventName[] = "予鈴イベントタイマー";
const char kStandardName[] = "台所標準タイマー";

}  // namespace

int CKitchenTimers::StartKitchenTimer(int k) {
    if (!ValidIndex(k)) return 0;
    if (kitchenRemaining[k] <= 0 || kitchenRunning[k] == 1) return 0;
    // kitchenRunning is set only after the view has created its ticker, so a refused ticker leaves
    // the timer counted as stopped.
    if (!view_->StartTicker(k)) return 0;
    kitchenRunning[k] = 1;
    return 1;
}

int CKitchenTimers::StopKitchenTimer(int k) {
    if (!ValidIndex(k)) return 1;
    // Runs even when the timer is already stopped. The -1 set below makes StartKitchenTimer refuse
    // this timer until a new time is stored.
    view_->StopTicker(k);
    kitchenRunning[k] = 0;
    kitchenRemaining[k] = -1;
    return 1;
}

KitchenTick CKitchenTimers::TickTimer(int k) {
    KitchenTick tick;
    // A tick that was already queued when its timer stopped changes nothing.
    if (!IsRunning(k)) return tick;
    const int v = kitchenRemaining[k];
    // The text is made before the value changes, because StopKitchenTimer overwrites it with -1. A
    // value of 1 shows "0分00秒1" and leaves 0; the next tick shows "0分00秒0" and stops.
    tick.text = KitchenCountdownText(k, v);
    if (v > 0) {
        kitchenRemaining[k] = v - 1;
    } else {
        StopKitchenTimer(k);
        kitchenIndex = k;
        tick.ranOut = true;
    }
    return tick;
}

bool CKitchenTimers::StartFromDialog(int kind, int tenths) {
    if (!ValidIndex(kind)) kind = kKitchenStandard;
    if (IsRunning(kind)) return false;
    kitchenIndex = kind;
    kitchenRemaining[kind] = tenths;
    rememberedKind = kind;
    rememberedTenths = tenths;
    // ParseKitchenTime gives -1 for text it cannot read. Other negative times pass this test but
    // are refused by StartKitchenTimer, so they return false as well.
    if (tenths == -1 || tenths == 0) return false;
    return StartKitchenTimer(kind) == 1;
}

std::string KitchenCountdownText(int k, int v) {
    if (!ValidIndex(k)) return {};
    char text[64];
    // 754 tenths split into 754 / 600 = 1 minute, 154 / 10 = 15 seconds and 4 tenths: "1分15秒4".
    std::snprintf(text, sizeof text, kCountdownFormats[k], v / 600, (v % 600) / 10, v % 10);
    return text;
}

ActionOutcome StartKitchenFromSetting(const BellInputs& bell, CKitchenTimers& timers) {
    const ConstBellFields f = FieldsOf(bell.setting, bell.kind);
    if (f.kitchenEnabled != 1) return ActionOutcome::NotEnabled;
    const int32_t slot = f.kitchenSlot;
    // The slot comes from the stored setting and indexes the timer arrays below, so its range must
    // be checked before use.
    if (!ValidIndex(slot) || timers.IsRunning(slot)) return ActionOutcome::Failed;
    timers.kitchenIndex = slot;
    timers.kitchenRemaining[slot] = f.kitchenTime;
    timers.StartKitchenTimer(slot);
    return ActionOutcome::Ran;
}

bool RingStandardKitchenEnd(const AlarmOptions& options, const ProgramFolders& folders, CSoundPlayer& player,
                            IMessageWindow& window, MessageCascade& cascade) {
    const std::string_view sound = common::FieldText(options.kitchenSound);
    if (!sound.empty()) player.Play(PathFromField(sound, folders.dataFolder));
    const bool ok = window.Run(KitchenEndMessageRequest(options, cascade));
    if (ok) player.Stop();
    return ok;
}

std::vector<std::string> KitchenPresetItems(std::string_view timeList) {
    std::vector<std::string> items;
    size_t from = 0;
    // The comparison includes the end, so an empty last piece gets a pass too and is skipped.
    // After the last piece, from is size + 1, which ends the loop.
    while (from <= timeList.size()) {
        size_t slash = timeList.find('/', from);
        if (slash == std::string_view::npos) slash = timeList.size();
        std::string_view piece = timeList.substr(from, slash - from);
        while (!piece.empty() && IsBlank(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && IsBlank(piece.back())) piece.remove_suffix(1);
        if (!piece.empty()) {
            // "3.00/10.00" becomes "  3.00" and " 10.00".
            const bool oneDigitMinutes = piece.size() >= 2 && piece[1] == '.';
            items.push_back((oneDigitMinutes ? "  " : " ") + std::string(piece));
        }
        from = slash + 1;
    }
    return items;
}

int ParseKitchenTime(std::string_view text) {
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos) return -1;
    int64_t minutes = 0;
    int64_t seconds = 0;
    if (!ReadInteger(text.substr(0, dot), minutes)) return -1;
    ReadInteger(text.substr(dot + 1, 2), seconds);  // two characters cannot overflow
    // Computed in 64 bits and range-checked before narrowing. "1.30" gives 600 + 300 = 900, while
    // "1.5" means five seconds and gives 650.
    const int64_t tenths = minutes * 600 + seconds * 10;
    if (tenths > std::numeric_limits<int32_t>::max() || tenths < std::numeric_limits<int32_t>::min())
        return -1;
    return static_cast<int>(tenths);
}

std::string KitchenTimeText(int tenths) {
    if (tenths <= 0 || tenths >= kKitchenShowLimit) return {};
    char text[32];
    // Tenths are dropped, not rounded: 659 gives " 1.05".
    std::snprintf(text, sizeof text, " %d.%02d", tenths / 600, (tenths / 10) % 60);
    return text;
}

std::vector<std::string> KitchenKindNames() { return {kStandardName, kMainEventName, kPreEventName}; }

// The combo lists the standard timer first although its number is 2, so a kind is found by its
// exact name and not by its list position.
int KitchenKindFromName(std::string_view utf8) {
    if (utf8 == kMainEventName) return kKitchenMainEvent;
    if (utf8 == kPreEventName) return kKitchenPreEvent;
    return kKitchenStandard;
}

std::string KitchenKindName(int kind) {
    switch (kind) {
        case kKitchenMainEvent: return kMainEventName;
        case kKitchenPreEvent: return kPreEventName;
        default: return kStandardName;
    }
}

}  // namespace chimko
