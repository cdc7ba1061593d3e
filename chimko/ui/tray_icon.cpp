/*
 * Puts the main window's state and commands into the desktop's tray. Each tick of the view
 * rebuilds the tool tip from the due queue and the running kitchen timers, and the icon is told
 * only of a difference. Menu choices go to the frame as ordinary commands, except showing and
 * hiding, which is done here. A separate waiter polls for a tray with growing pauses.
 */
#include "chimko/ui/tray_icon.h"

#include <algorithm>

#include "chimko/ui/bell_ringer.h"
#include "chimko/ui/chimko_view.h"
#include "chimko/ui/clock_band.h"
#include "chimko/ui/main_frame.h"
#include "common/fixed_text.h"
#include "platform/qt/sjis_text.h"

namespace chimko {

QString NextBellLine(const CDueQueue& queue) {
    if (!queue.Next() || queue.Table().Rows().empty()) return QStringLiteral("アラームの予定はありません");
    const ScheduleRow& r = queue.Table().Rows()[0];
    // The date as the schedule list shows it, without the century.
    const std::string_view date = common::FieldText(r.date);
    // One arg() call with all four texts fills the places in a single pass, so a title that itself
    // contains "%1" is shown as written.
    return QStringLiteral("次のアラーム %1 %2 %3 %4")
        .arg(platform::QStringFromSjis(date.size() > 2 ? date.substr(2) : date),
             platform::QStringFromSjis(common::FieldText(r.time)),
             platform::QStringFromSjis(common::FieldText(r.kind)),
             platform::QStringFromSjis(common::FieldText(r.title)));
}

QString TrayToolTip(const QString& nextBell, const std::vector<QString>& runningKitchenTexts) {
    QString tip = QStringLiteral("Chimko\n") + nextBell;
    for (const QString& t : runningKitchenTexts) tip += QLatin1Char('\n') + t;
    return tip;
}

CTrayWaiter::CTrayWaiter(std::function<bool()> available, std::function<void()> onTray, QObject* parent)
    : QObject(parent), available_(std::move(available)), onTray_(std::move(onTray)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &CTrayWaiter::Ask);
    timer_.start(waitMs_);
}

void CTrayWaiter::Ask() {
    if (available_()) {
        onTray_();
        return;
    }
    // Asks fall 250, 750, 1750, 3750 and 7750 ms after the start, then every 4000 ms, as the
    // doubled wait is capped.
    waitMs_ = std::min(2 * waitMs_, kLongestWaitMs);
    timer_.start(waitMs_);
}

bool CChimkoTray::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

// The frame must already have its view, which is used here without a check, and must outlive the
// tray, which keeps a reference to it.
CChimkoTray::CChimkoTray(CMainFrame& frame) : frame_(frame) {
    showHide_ = menu_.addAction(QStringLiteral("ウィンドウの表示/非表示(&W)"));
    menu_.addSeparator();
    kitchen_ = menu_.addAction(QStringLiteral("キッチンタイマー(&K)..."));
    options_ = menu_.addAction(QStringLiteral("オプション(&O)..."));
    menu_.addSeparator();
    quit_ = menu_.addAction(QStringLiteral("終了(&X)"));

    connect(showHide_, &QAction::triggered, this, [this] { ToggleWindow(); });
    connect(kitchen_, &QAction::triggered, this, [this] { frame_.OnCommand(FrameCommand::KitchenTimer); });
    connect(options_, &QAction::triggered, this, [this] { frame_.OnCommand(FrameCommand::Options); });
    // The same exit as the file menu's: the view writes the files on the way out.
    connect(quit_, &QAction::triggered, this, [this] { frame_.OnCommand(FrameCommand::AppExit); });
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger) ToggleWindow();
    });
    connect(frame_.View(), &CChimkoView::ticked, this, &CChimkoTray::UpdateToolTip);

    icon_.setIcon(ChimkoAppIcon());
    icon_.setContextMenu(&menu_);
    UpdateToolTip();
    icon_.show();
}

// The icon does not own its context menu, and menu_, declared after icon_, is destroyed first;
// hiding here takes the icon away while its menu still exists.
CChimkoTray::~CChimkoTray() { icon_.hide(); }

void CChimkoTray::UpdateToolTip() {
    std::vector<QString> kitchen;
    // Without a ringer the tip simply has no kitchen lines.
    if (CBellRinger* ringer = frame_.View()->Ringer()) {
        for (int k = 0; k < kKitchenTimerCount; ++k) {
            if (!ringer->Kitchen().IsRunning(k)) continue;
            kitchen.push_back(frame_.View()->KitchenCountdown(k));
        }
    }
    const QString tip = TrayToolTip(NextBellLine(frame_.View()->Queue()), kitchen);
    if (tip == toolTip_) return;
    toolTip_ = tip;
    icon_.setToolTip(tip);
}

void CChimkoTray::ToggleWindow() {
    // Qt counts a minimised window as visible, so it needs the second test to be brought back
    // rather than hidden.
    if (frame_.isVisible() && !frame_.isMinimized()) {
        frame_.hide();
        return;
    }
    frame_.showNormal();
    frame_.raise();
    frame_.activateWindow();
}

}  // namespace chimko
