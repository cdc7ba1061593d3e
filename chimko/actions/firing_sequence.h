// The firing sequence: the steps of one bell, in their fixed order, run from
// the bell's inputs. Everything a step reaches outside Chimko goes through a
// device (ring_devices.h, the shell, the sound player, the message window),
// so the whole ring runs, and is tested, without a window.
#pragma once

#include <span>

#include "chimko/actions/alarm_message.h"
#include "chimko/actions/bell_inputs.h"
#include "chimko/actions/bell_sound.h"
#include "chimko/actions/kitchen_timer.h"
#include "chimko/actions/ring_devices.h"
#include "chimko/store/alarm_setting.h"
#include "chimko/store/bell_kind.h"
#include "common/local_time.h"
#include "platform/launch.h"

namespace chimko {

// What a ring reads and may change: all settings (the switch step changes
// another one), the options and the folders.
struct RingData {
    std::span<AlarmSetting, kSettingCount> settings;
    const AlarmOptions& options;
    const ProgramFolders& folders;
};

// What a ring reaches.
struct RingDevices {
    CKitchenTimers& kitchen;
    CBellSound& sound;
    platform::IShellOpener& shell;
    IMessageWindow& messageWindow;
    MessageCascade& cascade;
    INoticeRunner& noticeRunner;
    IRingNotifier& notifier;
    IRingView& view;
    const common::IClock& clock;
};

// How a ring ended.
enum class RingEnd {
    Completed,      // every step ran
    MailFileError,  // the mail files could not be written: nothing after the mail step ran
    NoSetting,      // the bell's setting number is not 1..50: nothing ran
};

// A clock bell, the one in the hand-over slot: kitchen, switch, the slot
// freed (so that the next due bell can be handed over while this one still
// waits for the user), mail, program, sound, neighbour notice, message, band
// repaint, and after a pre-bell window the close bell. Outcomes of the steps
// before the message are not looked at, except the mail step's file error.
// An empty slot rings nothing.
RingEnd RunRing(const RingData& data, RingDevices& devices, FiringSlot& slot);

// The bell of an event kitchen timer (timer 0: main bell, 1: pre-bell of the
// setting reserved for the kitchen alarm). As RunRing, except: there is no
// slot, the schedule is rebuilt right after a switch that ran, the desktop
// hears of it also without a message window, and there is no close bell.
RingEnd RunEventKitchenRing(const RingData& data, RingDevices& devices, DueBell bell);

}  // namespace chimko
