// Names for screen readers of the controls of a dialog laid out from a
// template: the templates place a label beside or above its control without
// tying the two, so a screen reader would announce only "text" or "combo box".
#pragma once

#include <QList>
#include <QString>

class QApplication;
class QWidget;

namespace platform {

// Gives every control inside window that has no accessible name one: the
// buddy label's text where a label has it as buddy, else the texts of the
// labels on its row (the nearest one on the left, and a short unit word right
// after it, as in "今から [ ] 分後に"), else the label just above it, else its
// group box's title; the label becomes the control's buddy. The arrow buttons
// beside an edit are named after the edit ("... 増やす", "... 減らす"). A name
// set before is kept. Safe to call again (after controls were added).
void NameControlsFromLabels(QWidget* window);
// The same among widgets only (children of window): a dialog whose pages lie
// on top of each other names each page's controls from that page's labels.
void NameControls(QWidget* window, const QList<QWidget*>& widgets);

// The text of a caption as a name: without the mnemonic marks "&" and the
// decoration "■" and "★" around it.
QString AccessibleNameOf(const QString& caption);

// Names the controls of every dialog and window of the application each time
// it is shown, with NameControlsFromLabels.
void InstallAccessibleNames(QApplication* app);

}  // namespace platform
