// The boxes of a choice among several whose group the dialog keeps by hand
// (so that none may be checked, as a stored value outside the choices shows):
// not auto-exclusive, they would read as check boxes to a screen reader. These
// read as radio buttons (chimko/ui/accessible_view.cpp).
#pragma once

#include <QCheckBox>
#include <QRadioButton>

namespace chimko {

class CChoiceRadioButton : public QRadioButton {
    Q_OBJECT
public:
    CChoiceRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {
        setAutoExclusive(false);
    }
};

// A choice drawn as a check box.
class CChoiceCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
};

}  // namespace chimko
