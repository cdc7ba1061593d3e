#include "chimko/ui/date_picker.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace chimko {

CDatePicker::CDatePicker(QWidget* parent) : QDateEdit(parent) { lineEdit()->installEventFilter(this); }

int CDatePicker::PartAt(int pos) const {
    // The parts lie in order in the text; their own texts locate them.
    const QString text = lineEdit()->text();
    int from = 0;
    int last = 0;
    for (int i = 0; i < sectionCount(); ++i) {
        const QString part = sectionText(sectionAt(i));
        const int at = part.isEmpty() ? -1 : text.indexOf(part, from);
        if (at < 0) continue;
        last = i;
        if (pos <= at + part.size()) return i;
        from = at + part.size();
    }
    return last;
}

void CDatePicker::SelectPart(int i) {
    setCurrentSectionIndex(i);
    setSelectedSection(sectionAt(i));
}

bool CDatePicker::StepPart(bool forward) {
    const int i = currentSectionIndex() + (forward ? 1 : -1);
    if (i < 0 || i >= sectionCount()) return false;
    // What was typed into the part counts before the next is selected.
    interpretText();
    SelectPart(i);
    return true;
}

bool CDatePicker::event(QEvent* e) {
    // Tab reaches the widget here before its key handler: step within the
    // field while there is a part left, else let the focus move on.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool tab = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
        if (tab && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const bool forward = k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier);
            if (StepPart(forward)) {
                k->accept();
                return true;
            }
            interpretText();
            QWidget::focusNextPrevChild(forward);
            k->accept();
            return true;
        }
    }
    return QDateEdit::event(e);
}

void CDatePicker::keyPressEvent(QKeyEvent* e) {
    // Left and Right move by whole parts, as Tab does, but stay in the field.
    if ((e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) && e->modifiers() == Qt::NoModifier) {
        StepPart(e->key() == Qt::Key_Right);
        e->accept();
        return;
    }
    const int part = currentSectionIndex();
    QDateEdit::keyPressEvent(e);
    // A part typed full does not hand the cursor on by itself (so that Tab
    // always means the next part): it stays, selected, in the part typed.
    const QString typed = e->text();
    if (!typed.isEmpty() && typed.at(0).isDigit() && currentSectionIndex() != part) SelectPart(part);
}

void CDatePicker::focusInEvent(QFocusEvent* e) {
    QDateEdit::focusInEvent(e);
    // Reached by Tab: the first part; by Shift+Tab: the last.
    if (e->reason() == Qt::TabFocusReason) SelectPart(0);
    if (e->reason() == Qt::BacktabFocusReason) SelectPart(sectionCount() - 1);
}

bool CDatePicker::eventFilter(QObject* watched, QEvent* e) {
    // A click into the text (the edit inside gets it) selects the part
    // clicked, so typing replaces it; a drag keeps what it selected.
    if (watched == lineEdit() && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && !lineEdit()->hasSelectedText()) {
        SelectPart(PartAt(lineEdit()->cursorPosition()));
    }
    return QDateEdit::eventFilter(watched, e);
}

}  // namespace chimko
