// The up-down arrows beside an integer edit of a dialog template: each click
// steps the edit's number by one within a range (an edit without a number
// starts from the range's minimum). The edit itself is checked when the dialog
// takes its values, so typing stays free.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace chimko {

class CSpinButtons : public QWidget {
public:
    CSpinButtons(QLineEdit* buddy, int min, int max, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Step(int delta);

    QLineEdit* buddy_;
    int min_, max_;
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace chimko
