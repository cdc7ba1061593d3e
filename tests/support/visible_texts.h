// Every text a window shows to the user: its caption, the texts of its labels
// and buttons, what its edits display (a password edit its mask) and the
// chosen item of each list box. A secret must be in none of them.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace testsupport {

inline QStringList VisibleTexts(const QWidget* root) {
    QStringList out{root->windowTitle()};
    for (const QLabel* l : root->findChildren<const QLabel*>()) out << l->text();
    for (const QAbstractButton* b : root->findChildren<const QAbstractButton*>()) out << b->text();
    for (const QLineEdit* e : root->findChildren<const QLineEdit*>()) out << e->displayText();
    for (const QComboBox* c : root->findChildren<const QComboBox*>()) out << c->currentText();
    return out;
}

}  // namespace testsupport
