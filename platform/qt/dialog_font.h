// The font of the dialog templates, "ＭＳ Ｐゴシック" 9 pt, mapped to an
// installed Japanese font (IPA fonts first). Every control of a dialog built
// with DialogTemplate gets it; pass it to DialogTemplate.
#pragma once

#include <QFont>

namespace platform {

// Maps the Windows Japanese font names ("ＭＳ Ｐゴシック", "MS UI Gothic",
// "ＭＳ 明朝", ...) to the installed IPA fonts (or Noto / VL fonts when those
// are missing) through QFont::insertSubstitutions. Runs once; needs a
// QGuiApplication.
void InstallJapaneseFontSubstitutions();

// "ＭＳ Ｐゴシック" 9 pt as the templates were drawn for (sized in pixels for
// 96 dots per inch). Installs the substitutions first.
QFont TemplateDialogFont();

// "ＭＳ ゴシック" 9 pt, the fixed-pitch face (IPAGothic): for lists whose columns
// were sized for half-width digits of half an em and whose marks line up by
// character position.
QFont TemplateFixedPitchFont();

// Makes TemplateDialogFont() the font of every widget of the application,
// whatever font and size the desktop chose: the application font, and the
// per-class fonts a desktop theme sets for menus, lists, headers, buttons,
// labels, tool tips and message boxes (those win over the application font).
// A later theme change (the user picking another desktop font) is undone the
// same way. Needs a QApplication.
void UseTemplateFontEverywhere();

// The widget classes whose font a desktop theme may set apart from the
// application font.
const char* const* ThemeFontClasses();

}  // namespace platform
