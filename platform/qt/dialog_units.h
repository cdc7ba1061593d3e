// Dialog templates on Qt: positions and sizes given in dialog units become
// pixels from the dialog font's base units, as the original platform computes
// them, and every control placed carries the dialog's font.
//
//   baseX = (advance of "A".."Z" "a".."z" / 26 + 1) / 2   (average letter width)
//   baseY = height of the font (ascent + descent)
//   x pixels = MulDiv(x, baseX, 4),  y pixels = MulDiv(y, baseY, 8)
#pragma once

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QDialog;
class QWidget;

namespace platform {

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c is
// 0 or the result does not fit in an int.
int MulDiv(int a, int b, int c);

struct DialogBaseUnits {
    int x = 0;  // average width of the Latin letters, pixels
    int y = 0;  // font height, pixels
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

// Dialog units to pixels for given base units.
QRect DialogUnitsToPixels(const QRect& du, DialogBaseUnits base);

// The font a template names, e.g. TemplateFont("ＭＳ Ｐゴシック", 9). The size is
// set in pixels for 96 dots per inch, as the templates were drawn for, so a
// dialog has the same pixel size on any screen. The family goes through Qt's
// font substitutions; the caller installs them first.
QFont TemplateFont(const QString& family, int points);

// Lays out one dialog from its template. The dialog gets the font and a fixed
// client size of widthDu x heightDu; Place() puts a control at its template
// rectangle, gives it the font, and appends it to the tab order, so the tab
// order is the order of the Place() calls (the template's order).
class DialogTemplate {
public:
    DialogTemplate(QDialog* dialog, const QFont& dialogFont, int widthDu, int heightDu);

    // Pixel rectangle of a template rectangle (dialog units).
    QRect Rect(int x, int y, int w, int h) const;
    int X(int du) const { return MulDiv(du, base_.x, 4); }
    int Y(int du) const { return MulDiv(du, base_.y, 8); }

    template <class W>
    W* Place(W* control, int x, int y, int w, int h) {
        PlaceWidget(control, x, y, w, h);
        return control;
    }

    // Makes every text of the controls placed so far show whole in the font's
    // own metrics: lays them out again for the font's template line (see
    // text_fit.h) and gives the controls whose text needs more room that room,
    // the dialog growing by what its gaps cannot give. With the fonts the
    // templates were drawn for nothing moves. Call after the last Place().
    void FitToText();

    QSize ClientSize() const { return clientSize_; }

private:
    void PlaceWidget(QWidget* control, int x, int y, int w, int h);

    QDialog* dialog_;
    QFont font_;
    DialogBaseUnits base_;
    QSize clientSize_;
    int heightDu_ = 0;
    QWidget* lastInTabOrder_ = nullptr;
    std::vector<std::pair<QPointer<QWidget>, QRect>> placed_;  // control, template rectangle
};

// Controls under root whose text is wider (or, for a wrapping label, taller)
// than the room the control has for it in its own font, hidden controls
// included; one line per control naming it, its text and the pixels needed and
// available. Empty when every text fits. Looks at labels, buttons, check boxes,
// radio buttons and one-line edits.
QStringList ControlsWithClippedText(const QWidget* root);

// True when the control's text fits (see above); true for other widget kinds.
bool TextFits(const QWidget* control);

}  // namespace platform
