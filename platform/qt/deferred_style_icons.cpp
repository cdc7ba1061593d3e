#include "platform/qt/deferred_style_icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <optional>

namespace platform {

namespace {

// Reads the base style's icon on first use and answers from it afterwards.
// Without the style any more (the application changed it), the icon is empty.
class CDeferredIconEngine : public QIconEngine {
public:
    CDeferredIconEngine(const QStyle* base, QStyle::StandardPixmap which)
        : base_(const_cast<QStyle*>(base)), which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Real().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Real().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Real().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("platform::CDeferredIconEngine"); }
    QIconEngine* clone() const override {
        auto* copy = new CDeferredIconEngine(base_, which_);
        copy->real_ = real_;
        return copy;
    }

private:
    const QIcon& Real() {
        if (!real_) real_ = base_ ? base_->standardIcon(which_) : QIcon();
        return *real_;
    }

    QPointer<QStyle> base_;
    QStyle::StandardPixmap which_;
    std::optional<QIcon> real_;  // read once, on first use
};

}  // namespace

CDeferredIconStyle::CDeferredIconStyle(QStyle* base) : QProxyStyle(base) {}

bool CDeferredIconStyle::Deferred(StandardPixmap which) {
    return which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton;
}

QIcon CDeferredIconStyle::standardIcon(StandardPixmap which, const QStyleOption* option,
                                       const QWidget* widget) const {
    // The overflow button asks without an option; the base style then goes by
    // the application's layout direction, as it will when the icon is read.
    if (option == nullptr && Deferred(which)) return QIcon(new CDeferredIconEngine(baseStyle(), which));
    return QProxyStyle::standardIcon(which, option, widget);
}

void DeferStyleIconsUntilUsed() {
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (base == nullptr) return;  // a style that cannot be made twice stays as it is
    QApplication::setStyle(new CDeferredIconStyle(base));
}

}  // namespace platform
