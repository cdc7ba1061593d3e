// CBellRinger: the view's side of the bells. It carries out the steps of the
// firing sequence (chimko/actions decide the order and what each step does;
// this class reaches the windows, the sound player, the shell, the notice
// socket and the kitchen timers' tickers), the kitchen timer commands and the
// notification destination dialog.
//
// The neighbour notice runs on a worker thread while the sequence waits in a
// local event loop, so the clock, the repaints and a further bell go on.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "chimko/actions/alarm_message.h"
#include "chimko/actions/desktop_notice.h"
#include "chimko/actions/firing_sequence.h"
#include "chimko/actions/kitchen_timer.h"
#include "chimko/actions/neighbour_notice.h"
#include "chimko/actions/sound_player.h"
#include "chimko/store/chimko_doc.h"
#include "platform/launch.h"

class QLineEdit;
class QRect;
class QWidget;

namespace chimko {

class CAlarmMsgDlg;
class IBellNotifier;

// What the ringer needs from the view.
struct RingerViewSide {
    std::function<void()> releaseSlot;      // frees the hand-over slot
    std::function<void()> repaintBand;      // the whole top band at once
    std::function<void()> refreshSchedule;  // rebuild and refill the lists
    std::function<QLineEdit*(int)> kitchenEdit;
    std::function<QRect(int)> kitchenEditPlace;
    std::function<QWidget*()> window;  // owner of the dialogs the commands open
};

class CBellRinger : public QObject, private IRingActions, private IMessageWindow, private IKitchenTimerView {
    Q_OBJECT
public:
    CBellRinger(CChimkoDoc& doc, CSoundPlayer& player, RingerViewSide view, QObject* parent = nullptr);
    ~CBellRinger() override;

    // Builds the next message window ahead of its bell (fonts measured, native
    // window created), so that a bell only has to fill and show it. The view
    // asks for the first one once the main window is up; each message window
    // that closes has the next one built.
    void PrepareSpareMessage();

    // Command 1038: the firing sequence of a bell taken from the hand-over slot.
    void Ring(int settingNo, BellKind kind);
    // Command 1087: the end of kitchen timer kitchenIndex.
    void OnKitchenTimerEnd();
    // Menu command "キッチンタイマー(&K)".
    void KitchenTimerCommand();
    // Menu command "アラーム通知先の設定(&C)".
    void NotifyDestinationsCommand();
    // The stop mark: ends the sound, and the desktop's notices of the bell
    // whose sound it was leave.
    void StopSound();
    // Ends every kitchen timer (the view's shutdown).
    void StopAllKitchenTimers();

    CKitchenTimers& Kitchen() { return kitchen_; }
    MessageCascade& Cascade() { return cascade_; }

    // Stand-ins for tests: the shell, the message window, the notice sender
    // and its pause, and the steps of the sequence as a whole.
    void SetShellOpener(platform::IShellOpener* shell) { shell_ = shell; }
    void SetMessageWindow(IMessageWindow* window) { messageWindow_ = window; }
    void SetNoticeSender(INoticeSender* sender) { noticeSender_ = sender; }
    void SetNoticePause(std::function<void(int)> pause) { noticePause_ = std::move(pause); }
    void SetRingActions(IRingActions* actions) { ringActions_ = actions; }
    // The desktop's notifications (none: the bells notify nobody). A bell that
    // opens a message window, and every kitchen timer end, also sends a notice,
    // whose stop action stops the sound that bell started (and nothing once a
    // later sound has taken the player over) and whose click brings the bell's
    // message window up. The notice leaves when the bell is answered: its
    // message window closed (by the user or by itself), its sound stopped.
    void SetBellNotifier(IBellNotifier* notifier) { notifier_ = notifier; }

signals:
    // A notice ended (outcome of RunNoticeJob), on the user-interface thread.
    void noticeDone(chimko::ActionOutcome outcome);

private:
    // IRingActions
    ActionOutcome StartKitchenFromSetting(int settingNo, BellKind kind) override;
    ActionOutcome SwitchOtherSetting(int settingNo, BellKind kind) override;
    void ReleaseSlot() override;
    ActionOutcome SendAlarmMail(int settingNo, BellKind kind) override;
    ActionOutcome LaunchAlarmProgram(int settingNo, BellKind kind) override;
    ActionOutcome PlayAlarmSound(int settingNo, BellKind kind) override;
    ActionOutcome NotifyNeighbour(int settingNo, BellKind kind) override;
    ActionOutcome ShowAlarmMessage(int settingNo, BellKind kind) override;
    void RepaintBand() override;
    bool CloseBellExists() override;
    void PlayCloseBell() override;
    void RefreshSchedule() override;
    // IMessageWindow: the real alarm message window.
    bool Run(const AlarmMessageRequest& request) override;
    // IKitchenTimerView
    bool StartTicker(int k) override;
    void StopTicker(int k) override;

    void OnKitchenTick(int k);
    // Sends a notice; soundToken is the sound the bell started (0: none, and
    // the notice has no stop action).
    uint64_t SendNotice(const DesktopNotice& notice, uint64_t soundToken);
    void CloseNotice(uint64_t key);
    // Closes the notices of the sound soundToken (the one that just stopped).
    void CloseNoticesOfSound(uint64_t soundToken);
    void ShowNoticeWindow(uint64_t key);
    bool eventFilter(QObject* watched, QEvent* event) override;

    CChimkoDoc& doc_;
    CSoundPlayer& player_;
    RingerViewSide view_;
    platform::IShellOpener* shell_;
    IMessageWindow* messageWindow_;
    IRingActions* ringActions_;
    std::unique_ptr<INoticeSender> ownSender_;
    INoticeSender* noticeSender_;
    std::function<void(int)> noticePause_;
    CKitchenTimers kitchen_;
    MessageCascade cascade_;
    QTimer kitchenTickers_[kKitchenTimerCount];
    std::unique_ptr<CAlarmMsgDlg> spareMessage_;

    IBellNotifier* notifier_ = nullptr;
    // Counts the sounds the bells started on the player (and the stops before
    // them), so that a notice's stop action ends its own bell's sound only.
    uint64_t soundGeneration_ = 0;
    // The rings under way, innermost last (a bell can ring inside another's
    // notice wait or message window).
    struct RingUnderWay {
        bool kitchenEnd = false;  // an event kitchen timer's bell: notifies also without a window
        uint64_t sound = 0;       // the sound it started, 0 for none
    };
    std::vector<RingUnderWay> rings_;
    // The bells' notices on the desktop, by the notifier's key, with the sound
    // their bell started and the message window they belong to.
    struct OpenNotice {
        uint64_t key = 0;
        uint64_t sound = 0;
        QPointer<QWidget> window;
    };
    std::vector<OpenNotice> notices_;
    // The notice whose message window Run opens next (0: none).
    uint64_t windowNotice_ = 0;
};

}  // namespace chimko
