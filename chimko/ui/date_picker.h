// A date field a person can type into, as desktop date fields work: clicking
// into the year, month or day selects that part, so typed digits replace it;
// Tab and Shift+Tab move from part to part and leave the field only after the
// last (or before the first) part; the arrow keys Left and Right move between
// the parts too. Typing never moves on by itself. Up and Down and the pop-up
// calendar work as usual.
#pragma once

#include <QDateEdit>

namespace chimko {

class CDatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit CDatePicker(QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Selects part i (0 to sectionCount() - 1) whole.
    void SelectPart(int i);
    // The part whose text holds cursor position pos (or ends at it).
    int PartAt(int pos) const;
    // Moves one part on (or back); false when there is none in that direction.
    bool StepPart(bool forward);
};

}  // namespace chimko
