#include "chimko/ui/stop_sound_button.h"

#include <QFocusEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace chimko {

CStopSoundButton::CStopSoundButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(kObjectName);
    setText(QStringLiteral("♪停止"));
    setToolTip(QStringLiteral("鳴っている音を止める"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void CStopSoundButton::focusInEvent(QFocusEvent* event) {
    // The window's own activation keeps the frame as it was.
    if (event->reason() != Qt::ActiveWindowFocusReason) {
        keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                         event->reason() == Qt::ShortcutFocusReason;
    }
    QAbstractButton::focusInEvent(event);
    update();
}

void CStopSoundButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    update();
}

void CStopSoundButton::paintEvent(QPaintEvent*) {
    // The mark is in the picture below; only the keyboard's focus is drawn.
    if (!hasFocus() || !keyboardFocus_) return;
    QStylePainter p(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(1, 1, -1, -1);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

}  // namespace chimko
