// Layouts drawn for one font, shown in another. The fixed layouts (dialog
// templates, the clock band) were drawn for fonts whose line is an em and a
// twelfth high with the baseline 0.88 em below its top ("ＭＳ Ｐゴシック",
// IPA): 13 pixels at 12. Some fonts reserve much more room above and below
// their glyphs (Noto Sans CJK: a line of 1.45 em) although the glyphs are no
// bigger. Scaling a whole layout by that line would stretch every gap with
// it; instead the layout keeps the template's line, and only the controls
// whose text needs more room get it (FitControlsToText).
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

namespace platform {

// The line a layout assumes for a font: the font's own ascent and height, but
// no more than the template fonts have at the same em (0.88 em and 13/12 em).
// For IPA and the Windows fonts these are the font's own metrics.
// A caption without its mnemonic marks ("&O" -> "O", "&&" -> "&").
QString WithoutMnemonic(const QString& text);
// The widest line of a text of several lines.
int WidestLine(const QFontMetrics& fm, const QString& text);
// The line a line edit draws its text in: its contents less the edit's own
// margin of a pixel above and below.
QRect EditTextRoom(const QLineEdit* edit);

struct TemplateLine {
    int ascent = 0;  // baseline below the top of the line, pixels
    int height = 0;  // pixels
};
TemplateLine TemplateLineOf(const QFont& font);

// The height a control needs to show one line of its text in its own font at
// its current width (labels: all their lines), 0 for controls without a text
// line of their own (frames, lists, group boxes: their title is seen to by
// FitControlsToText).
int NeededTextHeight(const QWidget* control);

// The width a label or check box needs for its whole text, 0 for other
// controls and for wrapping labels.
int NeededTextWidth(const QWidget* control);

// Gives each of the controls (children of form, laid out for the template
// line) the room its text needs: a control grows into the free space above
// and below it (or beside it, for a label or check box too narrow), keeping a
// pixel from its neighbours and inside its group box; what that space cannot
// give is inserted as a band of new rows below the control, moving
// everything under it down and growing what spans it. A control whose text
// already fits does not move. Returns the form's new client height
// (clientHeight plus the bands inserted).
int FitControlsToText(QWidget* form, const std::vector<QWidget*>& controls, int clientHeight);

}  // namespace platform
