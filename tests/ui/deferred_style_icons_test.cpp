// The application style that reads the menu bar's overflow icon only when it
// is drawn: a menu bar is made without reading it, the icon read later is the
// base style's own, and every other icon comes from the base style at once.
#include <QApplication>
#include <QImage>
#include <QMap>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <QtTest>

#include "platform/qt/deferred_style_icons.h"

using platform::CDeferredIconStyle;

namespace {

// Fusion, counting the icons asked of it.
class CountingStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the style it is given, so the Fusion instance goes with this
    // object.
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        // Counted here and not in the base, so a call made straight to baseStyle() leaves the
        // count alone.
        ++asked[which];
        return QProxyStyle::standardIcon(which, option, widget);
    }
    // Mutable because standardIcon is const. An icon not yet asked for has no entry, and value()
    // then gives 0.
    mutable QMap<StandardPixmap, int> asked;
};

QImage Pixels(const QIcon& icon, int size) {
    // One size, a pixel ratio of 1.0 and one format, so that comparing two results compares their
    // pixels alone.
    return icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A menu bar too narrow for its menus, so that its overflow button shows.
QImage NarrowMenuBar() {
    QMenuBar bar;
    for (int i = 1; i <= 8; ++i) bar.addMenu(QStringLiteral("メニュー%1").arg(i));
    bar.resize(140, bar.sizeHint().height());
    // The bar is not shown: grab() lays it out and paints it into a pixmap.
    return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class DeferredStyleIconsTest : public QObject {
    Q_OBJECT
private slots:
    void aMenuBarIsMadeWithoutReadingItsOverflowIcon() {
        auto* counting = new CountingStyle;
        // QApplication takes ownership of the new style and deletes the one it replaces. The
        // pointer in counting is kept only to read the counter.
        QApplication::setStyle(new CDeferredIconStyle(counting));
        QMenuBar bar;
        bar.addMenu(QStringLiteral("ファイル"));
        QCOMPARE(counting->asked.value(QStyle::SP_ToolBarHorizontalExtensionButton), 0);

        // The name is the one QMenuBar itself gives its overflow button, an internal of Qt. Should
        // it change, the check below ends the test before the pointer is used.
        auto* overflow = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        QVERIFY(overflow != nullptr);
        const QImage drawn = Pixels(overflow->icon(), 16);
        QCOMPARE(counting->asked.value(QStyle::SP_ToolBarHorizontalExtensionButton), 1);
        QVERIFY(!drawn.isNull());
        // The expected icon comes from counting->baseStyle(), past the counter, so the count of 1
        // still holds below.
        QCOMPARE(
            drawn,
            Pixels(counting->baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton), 16));
        // Read once, kept: drawing again asks nothing more.
        QCOMPARE(Pixels(overflow->icon(), 32).isNull(), false);
        QCOMPARE(counting->asked.value(QStyle::SP_ToolBarHorizontalExtensionButton), 1);
    }

    void anOverflowingMenuBarLooksAsUnderItsBaseStyle() {
        QApplication::setStyle(new CountingStyle);
        const QImage plain = NarrowMenuBar();
        auto* counting = new CountingStyle;
        QApplication::setStyle(new CDeferredIconStyle(counting));
        const QImage deferred = NarrowMenuBar();
        // Shows that the deferred bar really drew its overflow button. Without this, two pictures
        // lacking the button would also be equal.
        QCOMPARE(counting->asked.value(QStyle::SP_ToolBarHorizontalExtensionButton), 1);
        QCOMPARE(deferred, plain);
    }

    void otherIconsComeFromTheBaseStyleAtOnce() {
        auto* counting = new CountingStyle;
        // Not installed in the application, so the icons counted are just those this test asks
        // for.
        CDeferredIconStyle style(counting);
        const QIcon warning = style.standardIcon(QStyle::SP_MessageBoxWarning);
        QCOMPARE(counting->asked.value(QStyle::SP_MessageBoxWarning), 1);
        QCOMPARE(Pixels(warning, 32),
                 Pixels(counting->baseStyle()->standardIcon(QStyle::SP_MessageBoxWarning), 32));
        QVERIFY(!CDeferredIconStyle::Deferred(QStyle::SP_MessageBoxWarning));
        QVERIFY(CDeferredIconStyle::Deferred(QStyle::SP_ToolBarVerticalExtensionButton));
    }

    void anIconThatOutlivesItsStyleIsEmpty() {
        QIcon icon;
        {
            // The inner scope destroys the style while the icon lives on. The icon must then give
            // null pixmaps and no sizes, and not reach for the style that is gone.
            CDeferredIconStyle style(new CountingStyle);
            icon = style.standardIcon(QStyle::SP_ToolBarVerticalExtensionButton);
        }
        QVERIFY(icon.pixmap(QSize(16, 16)).isNull());
        QVERIFY(icon.availableSizes().isEmpty());
    }

    void theApplicationKeepsItsStyleKind() {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
        platform::DeferStyleIconsUntilUsed();
        auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
        QVERIFY(dynamic_cast<CDeferredIconStyle*>(QApplication::style()) != nullptr);
        QVERIFY(style != nullptr);
        // The wrapper must keep the style that was installed before the call, here "Windows",
        // whose name() is in lower case.
        QCOMPARE(style->baseStyle()->name(), QStringLiteral("windows"));
    }
};

QTEST_MAIN(DeferredStyleIconsTest)
#include "deferred_style_icons_test.moc"
