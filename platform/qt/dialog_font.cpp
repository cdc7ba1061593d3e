#include "platform/qt/dialog_font.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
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

QFont TemplateFixedPitchFont() {
    InstallJapaneseFontSubstitutions();
    QFont f = TemplateFont(QStringLiteral("ＭＳ ゴシック"), 9);
    f.setFixedPitch(true);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

namespace {

// The class names under which QApplication keeps the fonts of a platform theme.
const char* const kThemeFontClasses[] = {
    "QMenu",
    "QMenuBar",
    "QMenuItem",
    "QMessageBox",
    "QLabel",
    "QTipLabel",
    "QStatusBar",
    "QMdiSubWindowTitleBar",
    "QDockWidgetTitle",
    "QPushButton",
    "QCheckBox",
    "QRadioButton",
    "QToolButton",
    "QAbstractItemView",
    "QListView",
    "QHeaderView",
    "QListBox",
    "QComboMenuItem",
    "QComboLineEdit",
    "QSmallFont",
    "QMiniFont",
    "QTabBar",
    "QGroupBox",
    "QLineEdit",
    "QComboBox",
    "QSpinBox",
    "QAbstractSpinBox",
    "QTextEdit",
    "QPlainTextEdit",
    nullptr,
};

void ApplyTemplateFont() {
    const QFont font = TemplateDialogFont();
    // Without a class name QApplication also drops the theme's class fonts;
    // setting each class again keeps them from coming back with a theme
    // that fills them in later.
    QApplication::setFont(font);
    for (const char* const* c = kThemeFontClasses; *c; ++c) QApplication::setFont(font, *c);
}

bool ThemeFontsDiffer() {
    const QFont font = TemplateDialogFont();
    if (QApplication::font() != font) return true;
    for (const char* const* c = kThemeFontClasses; *c; ++c) {
        if (QApplication::font(*c) != font) return true;
    }
    return false;
}

// Puts the template font back after the desktop changed its fonts: a theme
// change reaches every window, and QApplication refills the class fonts from
// the theme before that.
class ThemeFontGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ThemeChange && ThemeFontsDiffer()) ApplyTemplateFont();
        return false;
    }
};

}  // namespace

const char* const* ThemeFontClasses() { return kThemeFontClasses; }

void UseTemplateFontEverywhere() {
    ApplyTemplateFont();
    // A test may make a new application after the first one is gone.
    static QPointer<ThemeFontGuard> guard;
    if (!guard) {
        guard = new ThemeFontGuard(qApp);
        qApp->installEventFilter(guard);
    }
}

}  // namespace platform
