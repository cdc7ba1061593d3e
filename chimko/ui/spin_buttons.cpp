/*
 * Both arrows run through Step, which reads the edit's text afresh on each click and writes the
 * result back, so a number typed in between is respected.
 */
#include "chimko/ui/spin_buttons.h"

#include <QLineEdit>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>
#include <optional>

#include "platform/qt/dialog_checks.h"

namespace chimko {

CSpinButtons::CSpinButtons(QLineEdit* buddy, int min, int max, QWidget* parent)
    : QWidget(parent), buddy_(buddy), min_(min), max_(max) {
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
    setFocusPolicy(Qt::NoFocus);
}

void CSpinButtons::resizeEvent(QResizeEvent*) {
    // An odd height gives the spare pixel to the lower arrow: 15 splits into 7 and 8.
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

void CSpinButtons::Step(int delta) {
    const std::optional<int> v = platform::ParseDialogInt(buddy_->text());
    // Adding in long long keeps INT_MAX + 1 from overflowing before the clamp; with a range of 0
    // to 23, a typed 99 becomes 23.
    const long long next = v ? std::clamp<long long>(static_cast<long long>(*v) + delta, min_, max_) : min_;
    buddy_->setText(QString::number(next));
}

}  // namespace chimko
