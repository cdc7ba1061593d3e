#include "platform/qt/dialog_font.h"

#include <QStringList>

#include "platform/qt/dialog_units.h"

namespace platform {

void InstallJapaneseFontSubstitutions() {
    static const bool done = [] {
        // IPAGothic has half-width digits of exactly half an em, like the fonts
        // the layout was drawn for, so numbers and calendar columns line up.
        const QStringList gothic = {QStringLiteral("IPAGothic"), QStringLiteral("IPAexGothic"),
                                    QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("VL Gothic")};
        const QStringList pgothic = {QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                                     QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")};
        const QStringList mincho = {QStringLiteral("IPAMincho"), QStringLiteral("IPAexMincho"),
                                    QStringLiteral("Noto Serif CJK JP")};
        const QStringList pmincho = {QStringLiteral("IPAPMincho"), QStringLiteral("IPAexMincho"),
                                     QStringLiteral("Noto Serif CJK JP")};
        const struct {
            const char* name;
            const QStringList* to;
        } map[] = {
            {"MS UI Gothic", &gothic},     {"ＭＳ ゴシック", &gothic}, {"MS Gothic", &gothic},
            {"ＭＳ Ｐゴシック", &pgothic}, {"MS PGothic", &pgothic},   {"ＭＳ 明朝", &mincho},
            {"MS Mincho", &mincho},        {"ＭＳ Ｐ明朝", &pmincho},  {"MS PMincho", &pmincho},
        };
        for (const auto& m : map) {
            const QString name = QString::fromUtf8(m.name);
            // Another module may have mapped the same name already; adding the
            // list twice would only lengthen the fallback chain.
            if (QFont::substitutes(name).isEmpty()) QFont::insertSubstitutions(name, *m.to);
        }
        return true;
    }();
    (void)done;
}

QFont TemplateDialogFont() {
    InstallJapaneseFontSubstitutions();
    return TemplateFont(QStringLiteral("ＭＳ Ｐゴシック"), 9);
}

}  // namespace platform
