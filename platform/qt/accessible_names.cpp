/*
 * Derives screen-reader names for dialog controls from the labels placed around them. An event
 * filter on the application reacts when a window is shown and passes all its child widgets to the
 * naming pass. That pass honours existing buddies first, then searches by geometry, and finally
 * names combo box edits and arrow buttons, which borrow names given earlier in the same pass. The
 * label's buddy link is the shared state: a label that has one is no longer offered to other
 * controls, so the order of the widget list matters.
 */
#include "platform/qt/accessible_names.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QToolButton>
#include <limits>

namespace platform {
namespace {

// Unit words that follow an edit on its row ("時", "分後に", "回実行").
constexpr int kUnitWordMaxLength = 4;
// How far a label may stand from its control (pixels of the template's layout).
constexpr int kLeftReach = 140;
constexpr int kRightReach = 24;
constexpr int kAboveReach = 28;

// Puts widgets with different parents into one coordinate system so their rectangles compare
// directly. mapTo needs window to be w itself or one of its ancestors.
QRect InWindow(const QWidget* w, const QWidget* window) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// The overlap must reach half the smaller height, so a short label beside a tall control still
// counts. Tops 10 and 14 with heights 20 and 12 give 25 - 14 = 11, and 11 >= 6. Rectangles apart
// vertically give a negative overlap.
bool SameRow(const QRect& a, const QRect& b) {
    const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    return overlap >= std::min(a.height(), b.height()) / 2;
}

// Controls that show no caption of their own.
bool NeedsLabel(QWidget* w) {
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w) ||
        qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractItemView*>(w)) {
        return true;
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // The edit inside a combo box or a spin box is named with its owner.
        QWidget* p = e->parentWidget();
        return !(qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p));
    }
    return false;
}

QString LabelText(const QLabel* label) { return AccessibleNameOf(label->text()); }

// The label beside or above control; how it was found decides the name.
QString NameFromNeighbours(QWidget* control, QWidget* window, const QList<QLabel*>& labels) {
    const QRect c = InWindow(control, window);
    QLabel *left = nullptr, *right = nullptr, *above = nullptr;
    // Each gap starts at its reach and must be undercut, so a label exactly at the reach is
    // refused and the first of two equally near labels wins.
    int leftGap = kLeftReach, rightGap = kRightReach, aboveGap = kAboveReach;
    for (QLabel* l : labels) {
        if (l->text().trimmed().isEmpty() || l->buddy()) continue;
        const QRect r = InWindow(l, window);
        if (SameRow(r, c)) {
            // Two pixels of overlap are tolerated, because template rounding can make neighbours
            // touch. A label ending at 95 before a control starting at 100 has gap 5.
            if (r.right() <= c.left() + 2 && c.left() - r.right() < leftGap) {
                leftGap = c.left() - r.right();
                left = l;
            } else if (r.left() >= c.right() - 2 && r.left() - c.right() < rightGap &&
                       LabelText(l).size() <= kUnitWordMaxLength) {
                rightGap = r.left() - c.right();
                right = l;
            }
        } else if (r.bottom() <= c.top() + 2 && c.top() - r.bottom() < aboveGap && r.left() < c.right() &&
                   r.right() > c.left()) {
            aboveGap = c.top() - r.bottom();
            above = l;
        }
    }
    QLabel* buddyOf = left ? left : above;
    // Claims the label, so the search for a later control skips it. The unit word on the right is
    // not claimed and can still serve the next control.
    if (buddyOf) buddyOf->setBuddy(control);
    QString name = buddyOf ? LabelText(buddyOf) : QString();
    if (right) name = name.isEmpty() ? LabelText(right) : name + QLatin1Char(' ') + LabelText(right);
    if (name.isEmpty()) {
        // Climbs up to and including window; the nearest group box decides, even if its title is
        // empty.
        for (QWidget* p = control->parentWidget(); p && p != window->parentWidget(); p = p->parentWidget()) {
            if (auto* g = qobject_cast<QGroupBox*>(p)) {
                name = AccessibleNameOf(g->title());
                break;
            }
        }
    }
    return name;
}

// The arrows beside an edit: the edit that ends where the arrows begin.
QString ArrowName(QToolButton* arrow, QWidget* window, const QList<QWidget*>& named) {
    // Measures from the arrow's parent, so both arrows of a pair in one container match the same
    // edit.
    const QRect a = InWindow(arrow->parentWidget() ? arrow->parentWidget() : arrow, window);
    QWidget* best = nullptr;
    int bestGap = 8;
    for (QWidget* w : named) {
        const QRect r = InWindow(w, window);
        if (!SameRow(r, a)) continue;
        // QRect::right() is the last pixel inside, hence the 1: an edit ending at 99 and arrows
        // starting at 100 have gap 0. Gaps of 8 or more do not match.
        const int gap = std::abs(a.left() - r.right() - 1);
        if (gap < bestGap) {
            bestGap = gap;
            best = w;
        }
    }
    const QString what = best ? best->accessibleName() : QString();
    const QString step =
        arrow->arrowType() == Qt::UpArrow ? QStringLiteral("増やす") : QStringLiteral("減らす");
    return what.isEmpty() ? step : what + QLatin1Char(' ') + step;
}

class AccessibleNamer final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow()) NameControlsFromLabels(w);
        }
        // Returning false lets the event continue to its receiver.
        return false;
    }
};

}  // namespace

QString AccessibleNameOf(const QString& caption) {
    QString s;
    s.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        // "(&F)": the mnemonic of the caption, which a screen reader tells apart.
        if (c == QLatin1Char('(') && i + 3 < caption.size() && caption.at(i + 1) == QLatin1Char('&') &&
            caption.at(i + 2) != QLatin1Char('&') && caption.at(i + 3) == QLatin1Char(')')) {
            // Together with the loop's own step this skips all four characters, so "ファイル(&F)"
            // becomes "ファイル".
            i += 3;
            continue;
        }
        if (c == QLatin1Char('&')) {
            // "&&" is a plain "&"; a single one marks the mnemonic letter.
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
                s += c;
                ++i;
            }
            continue;
        }
        if (c == QChar(u'■') || c == QChar(u'★')) continue;
        s += c;
    }
    // Trims the ends and collapses the blanks that removed marks leave behind.
    return s.simplified();
}

void NameControlsFromLabels(QWidget* window) { NameControls(window, window->findChildren<QWidget*>()); }

void NameControls(QWidget* window, const QList<QWidget*>& widgets) {
    QList<QLabel*> labels;
    QList<QToolButton*> arrows;
    for (QWidget* w : widgets) {
        if (auto* l = qobject_cast<QLabel*>(w)) labels << l;
        if (auto* b = qobject_cast<QToolButton*>(w)) arrows << b;
        // Reaches arrows nested inside the given widgets. A button may be listed twice, but the
        // second visit finds its name set and leaves it.
        for (QToolButton* b : w->findChildren<QToolButton*>()) arrows << b;
    }
    for (QLabel* l : labels) {
        QWidget* buddy = l->buddy();
        if (buddy && buddy->accessibleName().isEmpty()) buddy->setAccessibleName(LabelText(l));
    }
    QList<QWidget*> named;
    for (QWidget* w : widgets) {
        if (!NeedsLabel(w)) continue;
        if (w->accessibleName().isEmpty()) {
            const QString name = NameFromNeighbours(w, window, labels);
            if (!name.isEmpty()) w->setAccessibleName(name);
        }
        // Controls named before this call are included too, so arrows added later can still take
        // their name from them.
        if (!w->accessibleName().isEmpty()) named << w;
    }
    // The edit of an editable combo box reads as the box.
    for (QWidget* w : named) {
        auto* combo = qobject_cast<QComboBox*>(w);
        if (combo && combo->lineEdit() && combo->lineEdit()->accessibleName().isEmpty()) {
            combo->lineEdit()->setAccessibleName(combo->accessibleName());
        }
    }
    for (QToolButton* b : arrows) {
        if (b->accessibleName().isEmpty() && b->text().isEmpty() && b->arrowType() != Qt::NoArrow) {
            b->setAccessibleName(ArrowName(b, window, named));
        }
    }
}

void InstallAccessibleNames(QApplication* app) {
    // The QPointer clears itself when the application is destroyed, so a later application gets
    // its own filter, while a second call for the same one does nothing.
    static QPointer<QApplication> installedOn;
    if (!app || installedOn == app) return;
    installedOn = app;
    app->installEventFilter(new AccessibleNamer(app));
}

}  // namespace platform
