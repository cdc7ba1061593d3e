/*
 * Converts dialog units to pixels, lays a dialog out from them, and measures whether controls'
 * text fits. A DialogTemplate takes its base units from the font, and placing a control records
 * its unit rectangle beside setting its geometry. FitToText() converts those rectangles again with
 * the template line, then lets FitControlsToText enlarge what is still too small. The fit checks
 * stand apart from that path: RoomOf measures, and Misfit words the result, empty when the text
 * fits.
 */
#include "platform/qt/dialog_units.h"

#include "platform/qt/text_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/qt/text_fit.h"

namespace platform {

namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// What a control's text needs and the room the control has for it, in pixels.
// All zero for widgets without a text of their own.
struct TextRoom {
    int neededWidth = 0;
    int availableWidth = 0;
    bool checkHeight = false;
    int neededHeight = 0;
    int availableHeight = 0;
};

TextRoom RoomOf(const QWidget* w) {
    const QFontMetrics fm(w->font());
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        const QString text = label->text();
        if (text.isEmpty()) return {};
        // QLabel's default indent is -1, meaning none was set; clamping it to 0 keeps it from
        // adding a pixel to the room.
        const int margins = 2 * label->margin() + std::max(0, label->indent());
        const int width = label->contentsRect().width() - margins;
        // A wrapping label breaks its lines to the width (Japanese text between
        // any two characters): only its height can be short.
        if (label->wordWrap())
            return {0, width, true, label->heightForWidth(label->width()), label->height()};
        const int lines = static_cast<int>(text.count(u'\n')) + 1;
        return {WidestLine(fm, text), width, true, fm.height() + (lines - 1) * fm.lineSpacing(),
                label->contentsRect().height() - 2 * label->margin()};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        const QString text = WithoutMnemonic(button->text());
        if (text.isEmpty()) return {};
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QCheckBox*>(button)) {
            contents = QStyle::SE_CheckBoxContents;
        } else if (qobject_cast<const QRadioButton*>(button)) {
            contents = QStyle::SE_RadioButtonContents;
        } else if (const auto* push = qobject_cast<const QPushButton*>(button)) {
            // A style may reserve a margin for the default-button frame, which leaves less room
            // for the text, so the option has to carry the flag.
            if (push->autoDefault() || push->isDefault())
                opt.features |= QStyleOptionButton::AutoDefaultButton;
        }
        const QRect room = button->style()->subElementRect(contents, &opt, button);
        int needed = WidestLine(fm, text);
        if (!button->icon().isNull()) needed += button->iconSize().width() + 4;
        return {needed, room.width()};
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
        const QString text = edit->displayText();
        if (text.isEmpty()) return {};
        // The edit keeps a margin of two pixels on either side of its text.
        return {fm.horizontalAdvance(text), EditTextRoom(edit).width() - 4};
    }
    return {};
}

QString Describe(const QWidget* w) {
    QString name = w->objectName();
    if (name.isEmpty()) name = QString::fromLatin1(w->metaObject()->className());
    QString text;
    if (const auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) text = e->displayText();
    return QStringLiteral("%1 \"%2\"").arg(name, text);
}

QString Misfit(const QWidget* w) {
    const TextRoom room = RoomOf(w);
    QStringList problems;
    if (room.neededWidth > room.availableWidth)
        problems << QStringLiteral("needs %1 px wide, has %2").arg(room.neededWidth).arg(room.availableWidth);
    if (room.checkHeight && room.neededHeight > room.availableHeight)
        problems
            << QStringLiteral("needs %1 px high, has %2").arg(room.neededHeight).arg(room.availableHeight);
    if (problems.isEmpty()) return {};
    return Describe(w) + QStringLiteral(": ") + problems.join(QStringLiteral(", "));
}

}  // namespace

// The product is formed in 64 bits, and half the divisor is added to the magnitudes before the
// sign goes back on: MulDiv(-7, 1, 2) is (7 + 1) / 2 = 4, returned as -4. A genuine result of -1
// looks the same as the failure value.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const int64_t product = static_cast<int64_t>(a) * b;
    const int64_t divisor = c;
    const bool negative = (product < 0) != (divisor < 0);
    const int64_t magnitude = (std::llabs(product) + std::llabs(divisor) / 2) / std::llabs(divisor);
    if (magnitude > INT32_MAX) return -1;
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// Two integer divisions round the average over 52 letters: an advance of 338 gives 338 / 26 = 13,
// then 14 / 2 = 7, for an average of 6.5.
DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(QString::fromLatin1(kLetters));
    return {(letters / 26 + 1) / 2, fm.height()};
}

// Position and size are rounded separately, so edges that meet in dialog units can differ by a
// pixel: with base.x 6, x 1 and width 1 both become 2, ending at 4, while x 2 becomes 3.
QRect DialogUnitsToPixels(const QRect& du, DialogBaseUnits base) {
    return QRect(MulDiv(du.x(), base.x, 4), MulDiv(du.y(), base.y, 8), MulDiv(du.width(), base.x, 4),
                 MulDiv(du.height(), base.y, 8));
}

QFont TemplateFont(const QString& family, int points) {
    QFont font(family);
    // The template's point size at 96 dots per inch, as the original platform
    // turns it into a character height.
    font.setPixelSize(MulDiv(points, 96, 72));
    return font;
}

DialogTemplate::DialogTemplate(QDialog* dialog, const QFont& dialogFont, int widthDu, int heightDu)
    : dialog_(dialog), font_(dialogFont), base_(BaseUnitsOf(dialogFont)), heightDu_(heightDu) {
    // X() and Y() read base_, which the initializer list has already set. The height is also kept
    // in units because FitToText() converts it again; the width stays as computed here.
    clientSize_ = QSize(X(widthDu), Y(heightDu));
    dialog_->setFont(font_);
    dialog_->setFixedSize(clientSize_);
}

QRect DialogTemplate::Rect(int x, int y, int w, int h) const {
    return DialogUnitsToPixels(QRect(x, y, w, h), base_);
}

void DialogTemplate::PlaceWidget(QWidget* control, int x, int y, int w, int h) {
    // Reparenting comes before setGeometry, since setParent moves the widget to the new parent's
    // origin.
    if (control->parentWidget() != dialog_) control->setParent(dialog_);
    control->setFont(font_);
    control->setGeometry(Rect(x, y, w, h));
    placed_.emplace_back(control, QRect(x, y, w, h));
    if (control->focusPolicy() & Qt::TabFocus) {
        if (lastInTabOrder_) QWidget::setTabOrder(lastInTabOrder_, control);
        lastInTabOrder_ = control;
    }
}

void DialogTemplate::FitToText() {
    // Just the vertical unit changes, so widths stay. For a 12 pixel font with a line of 17,
    // base_.y drops from 17 to 13, and a control 14 units high goes from 30 pixels to 23 before
    // the fitting enlarges it where needed. Rect() and Y() use the new unit from here on.
    base_.y = TemplateLineOf(font_).height;
    clientSize_ = QSize(clientSize_.width(), Y(heightDu_));
    dialog_->setFixedSize(clientSize_);
    std::vector<QWidget*> controls;
    for (const auto& [control, du] : placed_) {
        // The QPointer is null when the control was deleted after it was placed.
        if (!control) continue;
        control->setGeometry(Rect(du.x(), du.y(), du.width(), du.height()));
        controls.push_back(control);
    }
    clientSize_.setHeight(FitControlsToText(dialog_, controls, clientSize_.height()));
    dialog_->setFixedSize(clientSize_);
}

QStringList ControlsWithClippedText(const QWidget* root) {
    QStringList out;
    // The search is recursive, so an edit inside a spin box is checked too; root itself is not.
    for (const QWidget* w : root->findChildren<const QWidget*>()) {
        const QString misfit = Misfit(w);
        if (!misfit.isEmpty()) out << misfit;
    }
    return out;
}

bool TextFits(const QWidget* control) { return Misfit(control).isEmpty(); }

}  // namespace platform
