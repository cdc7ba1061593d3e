// Style icons that are read the first time they are drawn.
//
// QMenuBar makes its overflow button (the "more menus" arrow shown when the
// menus do not fit) in its constructor, and the button asks the style for its
// icon there and then. The common style reads that icon from PNG files, and
// the first PNG a process reads makes Qt load every image-format plugin (each
// with its libraries) to ask it about the format. A main window whose menus
// fit never shows the button, yet paid for those loads at every start, before
// its first picture. The style here hands out the overflow icons as a promise
// that reads the real icon the first time it is drawn or measured.
#pragma once

#include <QProxyStyle>

namespace platform {

class CDeferredIconStyle : public QProxyStyle {
public:
    // Takes ownership of base (QProxyStyle's rule).
    explicit CDeferredIconStyle(QStyle* base);

    // The overflow arrows of menu bars and tool bars come back deferred; every
    // other icon is the base style's, at once.
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    static bool Deferred(StandardPixmap which);
};

// Makes the application's style a CDeferredIconStyle over a fresh instance of
// the style it has now (so -style and QT_STYLE_OVERRIDE still choose it). Call
// after the QApplication is made and before the first window.
void DeferStyleIconsUntilUsed();

}  // namespace platform
