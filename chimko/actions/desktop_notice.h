// What a bell tells the desktop's notifications, beside its message window:
// a short summary and a plain-text body. The sending is the window layer's
// (chimko/ui/desktop_notifier.h); this decides which bells send and what.
#pragma once

#include <ctime>
#include <string>

#include "chimko/actions/bell_inputs.h"
#include "chimko/store/alarm_options.h"

namespace chimko {

// UTF-8 plain text (the sender escapes it where the desktop reads markup).
struct DesktopNotice {
    std::string summary;  // the setting's title, or "Chimko" when it has none
    std::string body;     // the time of the logical day, then the bell's text
};

// The name a notice goes under when there is no title to show.
inline constexpr char kDesktopNoticeAppName[] = "Chimko";

// A bell rung at now:
//   summary: the title; body: "HH:MM <bell word>" and, when the bell has a
//   message, that message on the next line. The hour follows the logical day
//   (01:30 with a day start of 5 shows 25:30), as the message window does.
DesktopNotice BellDesktopNotice(const BellInputs& bell, time_t now);

// The end of the standard kitchen timer at now: summary "Chimko", body
// "HH:MM キッチン・タイマーのカウントダウンが終了しました。".
DesktopNotice KitchenEndDesktopNotice(const AlarmOptions& options, time_t now);

// Whether a bell opens a message window (its message step is enabled for its
// bell kind): such a bell also notifies the desktop.
bool BellShowsMessage(const BellInputs& bell);

}  // namespace chimko
