// CStopSoundButton: the stop mark of the clock band's picture ("♪停止") as a
// button of its own, so that the keyboard reaches it (a Tab stop; Space
// presses it) and a screen reader finds it. It draws nothing over the
// picture but a focus frame while the keyboard has brought the focus to it.
#pragma once

#include <QAbstractButton>

namespace chimko {

class CStopSoundButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr char kObjectName[] = "stopSoundButton";
    explicit CStopSoundButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool keyboardFocus_ = false;
};

}  // namespace chimko
