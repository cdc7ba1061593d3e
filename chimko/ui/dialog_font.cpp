#include "chimko/ui/dialog_font.h"

#include "chimko/ui/clock_band.h"
#include "platform/qt/dialog_units.h"

namespace chimko {

QFont ChimkoDialogFont() {
    InstallFontSubstitutions();
    return platform::TemplateFont(QStringLiteral("ＭＳ Ｐゴシック"), 9);
}

}  // namespace chimko
