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

}  // namespace platform
