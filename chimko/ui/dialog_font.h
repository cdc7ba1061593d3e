// The font of Chimko's dialog templates, "ＭＳ Ｐゴシック" 9 pt, mapped to the
// installed IPA font. Pass it to platform::DialogTemplate.
#pragma once

#include <QFont>

namespace chimko {

// Installs the font substitutions on first use. Needs a QGuiApplication.
QFont ChimkoDialogFont();

}  // namespace chimko
