/*
 * Enlarges controls whose text needs more room than a fixed layout gives them. FitControlsToText
 * runs a Fitter over the form: it first clears group box titles, then widens controls, then
 * heightens them from the top down, using free space before it inserts rows. The needed sizes come
 * from the widget's style: the text's own size plus whatever the style currently takes up around
 * it. The passes read and write the widgets' live geometry, so each step sees the moves made
 * before it, and the running client height is returned at the end.
 */
#include "platform/qt/text_fit.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSpinBox>
#include <algorithm>

#include "platform/qt/dialog_units.h"

namespace platform {

QString WithoutMnemonic(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skipping the mark and appending the next character unchecked handles both cases: "&Open"
        // gives "Open" and "A && B" gives "A & B". A lone mark at the very end is kept, as nothing
        // follows it.
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out.append(text[i]);
    }
    return out;
}

int WidestLine(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(u'\n')) widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

QRect EditTextRoom(const QLineEdit* edit) {
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->contentsRect();
    // A frameless edit passes a width of 0, so that no frame is deducted. With a style that takes
    // a 2 pixel frame off each side, an edit 20 high has 16 rows inside it, and 14 after the pixel
    // above and below.
    opt.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    return room.marginsRemoved(edit->textMargins()).adjusted(0, 1, 0, -1);
}

namespace {

QString LabelText(const QLabel* label) {
    // QLabel treats "&" as a mnemonic mark when it has a buddy; otherwise the character is drawn
    // and counts towards the width.
    return label->buddy() ? WithoutMnemonic(label->text()) : label->text();
}

// The contents rectangle of a check box's, radio button's or push button's
// text; null for other buttons.
QRect ButtonTextRoom(const QAbstractButton* button) {
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    QStyle::SubElement e;
    if (qobject_cast<const QCheckBox*>(button)) {
        e = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<const QRadioButton*>(button)) {
        e = QStyle::SE_RadioButtonContents;
    } else if (qobject_cast<const QPushButton*>(button)) {
        e = QStyle::SE_PushButtonContents;
    } else {
        // The null rectangle tells NeededTextHeight that the button's text room is unknown, and it
        // then asks for no height.
        return {};
    }
    return button->style()->subElementRect(e, &opt, button);
}

// QRect's right() and bottom() are the last pixel inside, hence <=: a control 10 wide at x 0 ends
// at 9 and does not overlap one starting at 10.
bool OverlapX(const QRect& a, const QRect& b) { return a.left() <= b.right() && b.left() <= a.right(); }
bool OverlapY(const QRect& a, const QRect& b) { return a.top() <= b.bottom() && b.top() <= a.bottom(); }

// Rows from a group box's top to the bottom of its title, as the style draws it.
int GroupTitleHeight(const QGroupBox* g) {
    if (g->title().isEmpty()) return 0;
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    opt.textAlignment = g->alignment();
    const QRect title = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    // bottom() is the title's last row, so one is added to get a count of rows; the font's height
    // is the least the title is given.
    return std::max(title.bottom() + 1, QFontMetrics(g->font()).height());
}

// One fitting run. controls_ is a reference, so the caller's vector must outlive the object.
// height_ is the client height including the rows inserted so far; the form itself is not resized
// here, so its own height lags behind.
class Fitter {
public:
    Fitter(QWidget* form, const std::vector<QWidget*>& controls, int height)
        : form_(form), controls_(controls), height_(height) {}

    int Run() {
        ClearGroupTitles();
        // Sorted after the titles are cleared, since that moves controls. Widening precedes
        // heightening because the search for free rows looks at neighbours sharing columns with
        // the control, and widening changes those columns.
        std::vector<QWidget*> order = controls_;
        std::stable_sort(order.begin(), order.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        for (QWidget* c : order) Widen(c);
        for (QWidget* c : order) Heighten(c);
        return height_;
    }

private:
    // The room inside the group box that holds r, or the form's.
    QRect Inside(const QRect& r) const {
        const QGroupBox* best = nullptr;
        for (QWidget* c : controls_) {
            const auto* g = qobject_cast<const QGroupBox*>(c);
            if (!g || !g->geometry().contains(r.center())) continue;
            // With nested boxes the inner one wins: a box replaces the best so far when it lies
            // within it.
            if (!best || best->geometry().contains(g->geometry())) best = g;
        }
        if (!best) return QRect(0, 0, form_->width(), height_);
        // Two pixels are kept off the frame on the sides and bottom, and the title's rows at the
        // top.
        return best->geometry().adjusted(2, GroupTitleHeight(best), -2, -2);
    }

    bool IsObstacle(const QWidget* o, const QWidget* c) const {
        // Group boxes are left out, as the one around c limits it through Inside(). A control that
        // already intersects c is left out too, because there is no gap between them to share.
        return o != c && !qobject_cast<const QGroupBox*>(o) && !o->geometry().intersects(c->geometry());
    }

    // Free rows above and below c, and free columns left and right of it,
    // keeping a pixel from every neighbour.
    int FreeAbove(const QWidget* c) const {
        const QRect r = c->geometry();
        // The limit is the topmost row c may start on. A neighbour whose last row is 20 leaves 21
        // blank and sets the limit to 22, so a control at 25 has 3 free rows; one at 21 is already
        // too close and gets 0, not -1.
        int limit = Inside(r).top();
        for (QWidget* o : controls_) {
            const QRect g = o->geometry();
            if (IsObstacle(o, c) && OverlapX(g, r) && g.bottom() < r.top())
                limit = std::max(limit, g.bottom() + 2);
        }
        return std::max(0, r.top() - limit);
    }
    int FreeBelow(const QWidget* c) const {
        const QRect r = c->geometry();
        // Here the limit is the last row c may reach: a neighbour starting at 40 keeps 39 blank
        // and gives 38.
        int limit = Inside(r).bottom();
        for (QWidget* o : controls_) {
            const QRect g = o->geometry();
            if (IsObstacle(o, c) && OverlapX(g, r) && g.top() > r.bottom())
                limit = std::min(limit, g.top() - 2);
        }
        return std::max(0, limit - r.bottom());
    }
    int FreeLeft(const QWidget* c) const {
        const QRect r = c->geometry();
        int limit = Inside(r).left();
        for (QWidget* o : controls_) {
            const QRect g = o->geometry();
            if (IsObstacle(o, c) && OverlapY(g, r) && g.right() < r.left())
                limit = std::max(limit, g.right() + 2);
        }
        return std::max(0, r.left() - limit);
    }
    int FreeRight(const QWidget* c) const {
        const QRect r = c->geometry();
        int limit = Inside(r).right();
        for (QWidget* o : controls_) {
            const QRect g = o->geometry();
            if (IsObstacle(o, c) && OverlapY(g, r) && g.left() > r.right())
                limit = std::min(limit, g.left() - 2);
        }
        return std::max(0, limit - r.right());
    }

    // New rows of `rows` pixels at y: what starts there or below moves down,
    // what spans it grows.
    void InsertRows(int y, int rows) {
        // Goes through the form's direct children rather than controls_, so widgets outside the
        // list move along too; deeper ones follow their parents. Child windows are skipped, as
        // their position is not relative to the form. With y 30 and 4 rows, a widget starting at
        // 30 moves to 34, one covering 10 to 30 grows to end at 34, and one ending at 29 stays.
        for (QWidget* w : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isWindow()) continue;
            QRect g = w->geometry();
            if (g.top() >= y) {
                g.translate(0, rows);
            } else if (g.bottom() >= y) {
                g.setBottom(g.bottom() + rows);
            } else {
                continue;
            }
            w->setGeometry(g);
        }
        height_ += rows;
    }

    // The top of the highest control inside g that reaches into its title,
    // -1 when none does.
    int FirstUnderTitle(const QGroupBox* g) const {
        const int titleBottom = g->y() + GroupTitleHeight(g);
        int firstTop = -1;
        for (QWidget* o : controls_) {
            // A control must lie wholly inside the box to count, and nested group boxes are passed
            // over.
            if (o == g || qobject_cast<QGroupBox*>(o) || !g->geometry().contains(o->geometry())) continue;
            if (o->y() < titleBottom && (firstTop < 0 || o->y() < firstTop)) firstTop = o->y();
        }
        return firstTop;
    }

    // A group box's title takes a line of its font; the controls inside the
    // box start below it. Rows inserted for one title move the boxes beside
    // it down too, so the title whose controls start highest goes first: the
    // rows it gets may already clear the titles of the boxes next to it.
    void ClearGroupTitles() {
        std::vector<QGroupBox*> pending;
        for (QWidget* c : controls_) {
            auto* g = qobject_cast<QGroupBox*>(c);
            if (g && !g->title().isEmpty()) pending.push_back(g);
        }
        // The tops are measured afresh each round, because rows inserted for one box may have
        // moved the controls of another. Each round removes a box from pending, so the loop ends,
        // at the latest when none is left.
        while (!pending.empty()) {
            auto next = pending.end();
            int nextTop = -1;
            for (auto it = pending.begin(); it != pending.end(); ++it) {
                const int top = FirstUnderTitle(*it);
                if (top >= 0 && (nextTop < 0 || top < nextTop)) {
                    next = it;
                    nextTop = top;
                }
            }
            if (next == pending.end()) return;
            const QGroupBox* g = *next;
            pending.erase(next);
            // The band starts at the highest colliding control: with the title ending above row 25
            // and that control at 22, 3 rows go in at 22 and the control lands on 25. A box that
            // starts above 22 spans the band and grows with it.
            InsertRows(nextTop, g->y() + GroupTitleHeight(g) - nextTop);
        }
    }

    void Widen(QWidget* c) {
        const int need = NeededTextWidth(c);
        QRect r = c->geometry();
        if (need <= r.width()) return;
        const int extra = need - r.width();
        const auto* label = qobject_cast<const QLabel*>(c);
        // A right-aligned label grows to the left first, which keeps the right edge of its text in
        // place.
        const bool rightFirst = !(label && (label->alignment() & Qt::AlignRight));
        const int freeRight = FreeRight(c), freeLeft = FreeLeft(c);
        const int first = std::min(extra, rightFirst ? freeRight : freeLeft);
        // The second side takes what the first could not. With 10 columns missing, 6 free on the
        // first side and 3 on the other, the control gains 9 and stays one short: columns are not
        // inserted the way rows are.
        const int second = std::min(extra - first, rightFirst ? freeLeft : freeRight);
        const int right = rightFirst ? first : second;
        const int left = rightFirst ? second : first;
        c->setGeometry(r.adjusted(-left, 0, right, 0));
    }

    void Heighten(QWidget* c) {
        const int need = NeededTextHeight(c);
        const QRect r = c->geometry();
        if (need <= r.height()) return;
        const int extra = need - r.height();
        const int freeUp = FreeAbove(c), freeDown = FreeBelow(c);
        // Growth is split evenly so that the text stays near its old place, the odd row going up.
        // With 5 rows missing, 4 free above and 1 below, up starts at 3, down gets 1, and the next
        // step raises up to 4, leaving nothing to insert.
        int up = std::min((extra + 1) / 2, freeUp);
        const int down = std::min(extra - up, freeDown);
        up += std::min(extra - up - down, freeUp - up);
        const int rest = extra - up - down;
        c->setGeometry(r.adjusted(0, -up, 0, down));
        if (rest > 0) {
            const QRect now = c->geometry();
            // The band begins just past c's last row, so InsertRows neither moves nor stretches c,
            // and c has to be extended over the new rows afterwards. Widgets spanning that row,
            // such as the group box around c, grow in InsertRows.
            InsertRows(now.bottom() + 1, rest);
            c->setGeometry(now.adjusted(0, 0, 0, rest));
        }
    }

    QWidget* form_;
    const std::vector<QWidget*>& controls_;
    int height_;
};

}  // namespace

TemplateLine TemplateLineOf(const QFont& font) {
    const QFontMetrics fm(font);
    // QFontInfo gives the pixel size of the font really used, also when the QFont was set in
    // points and its own pixelSize() is -1. An em of 12 caps the ascent at 11 and the height at
    // 13.
    const int em = QFontInfo(font).pixelSize();
    return {std::min(fm.ascent(), MulDiv(em, 22, 25)), std::min(fm.height(), MulDiv(em, 13, 12))};
}

int NeededTextHeight(const QWidget* w) {
    const QFontMetrics fm(w->font());
    // The results below add h less the room's height, that is, what the frame and margins take
    // now. A control 20 high with 14 rows of room and a 17 pixel font needs 17 + 6 = 23.
    const int h = w->height();
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        const QString text = LabelText(label);
        // Markup cannot be measured as plain lines, so such labels report 0 and keep their size.
        if (text.isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(text)) return 0;
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                          -label->margin());
        int textHeight;
        if (label->wordWrap()) {
            // The wrapped text is measured at the room's width, and the resulting rectangle may be
            // taller than the room passed in.
            textHeight = fm.boundingRect(room, Qt::TextWordWrap | int(label->alignment()), text).height();
        } else {
            textHeight = fm.height() + int(text.count(u'\n')) * fm.lineSpacing();
        }
        return textHeight + (h - room.height());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        if (button->text().isEmpty()) return 0;
        const QRect room = ButtonTextRoom(button);
        return room.isNull() ? 0 : fm.height() + (h - room.height());
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
        // A spin box's or combo box's own edit is sized by its box.
        if (qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) ||
            qobject_cast<const QComboBox*>(w->parentWidget()))
            return 0;
        return fm.height() + (h - EditTextRoom(edit).height());
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        // An editable combo box holds a line edit, which keeps a pixel above and below its text;
        // the 2 allows for them.
        return fm.height() + (combo->isEditable() ? 2 : 0) + (h - field.height());
    }
    // A date edit with a calendar to drop down is drawn as an editable combo
    // box and puts its edit in the combo's field.
    if (const auto* date = qobject_cast<const QDateTimeEdit*>(w); date && date->calendarPopup()) {
        QStyleOptionComboBox opt;
        opt.initFrom(date);
        opt.editable = true;
        const QRect field =
            date->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, date);
        return fm.height() + 2 + (h - field.height());
    }
    // Date edits without a calendar popup also arrive here, since QDateTimeEdit is a
    // QAbstractSpinBox; that is why the calendar case has to be tested first.
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) {
        QStyleOptionSpinBox opt;
        opt.initFrom(spin);
        opt.frame = spin->hasFrame();
        opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp |
                          QStyle::SC_SpinBoxDown;
        const QRect field =
            spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, spin);
        return fm.height() + 2 + (h - field.height());
    }
    return 0;
}

int NeededTextWidth(const QWidget* w) {
    const QFontMetrics fm(w->font());
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        const QString text = LabelText(label);
        if (text.isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText ||
            Qt::mightBeRichText(text))
            return 0;
        return WidestLine(fm, text) + 2 * label->margin() + (w->width() - label->contentsRect().width());
    }
    if (const auto* box = qobject_cast<const QAbstractButton*>(w)) {
        // Push buttons and other kinds report 0, so Widen leaves their width alone.
        if (!qobject_cast<const QCheckBox*>(w) && !qobject_cast<const QRadioButton*>(w)) return 0;
        const QString text = WithoutMnemonic(box->text());
        if (text.isEmpty()) return 0;
        // The difference covers the indicator and its spacing: a box 80 wide with 60 for text,
        // holding a text of 70, needs 90.
        return WidestLine(fm, text) + (w->width() - ButtonTextRoom(box).width());
    }
    return 0;
}

int FitControlsToText(QWidget* form, const std::vector<QWidget*>& controls, int clientHeight) {
    return Fitter(form, controls, clientHeight).Run();
}

}  // namespace platform
