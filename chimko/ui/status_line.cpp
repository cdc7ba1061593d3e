/*
 * Turns each new text into a row of laid-out pieces and paints them side by side. setText splits
 * the text and looks each piece up in kept_, laying out only those not yet there; painting then
 * walks shown_, which holds bare pointers into kept_. Whoever clears kept_ therefore has to
 * rebuild shown_ before the next paint. Size hint, text field and panel all describe the frame to
 * the style through one shared option, so that they agree.
 */
#include "chimko/ui/status_line.h"

#include <utility>

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace chimko {

namespace {

// ASCII digits only: a full-width digit counts as ordinary text and stays in one piece with its
// neighbours.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The frame of a read-only line edit, as QLineEdit describes itself to the style.
QStyleOptionFrame FrameOption(const QWidget* w) {
    QStyleOptionFrame opt;
    opt.initFrom(w);
    opt.rect = w->rect();
    opt.lineWidth = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, w);
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
    opt.features = QStyleOptionFrame::None;
    return opt;
}

}  // namespace

CStatusLine::CStatusLine(QWidget* parent) : QWidget(parent) {
    // Not opaque until it has a backdrop: what lies under the frame's rounded
    // corners shows through, as under a line edit.
    setFocusPolicy(Qt::NoFocus);
    setBackgroundRole(QPalette::Base);
}

void CStatusLine::SetBackdrop(Backdrop backdrop) {
    backdrop_ = std::move(backdrop);
    // Promises Qt that paintEvent covers the line's pixels, which needs the backdrop painted under
    // the frame; an empty function takes the promise back.
    setAttribute(Qt::WA_OpaquePaintEvent, static_cast<bool>(backdrop_));
    update();
}

std::vector<QString> CStatusLine::Pieces(const QString& text) {
    std::vector<QString> out;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= text.size(); ++i) {
        // The end of the text closes the last piece and is tested first, so that text[i] is not
        // compared there. An empty text gives no pieces, since i starts at 1.
        if (i == text.size() || IsDigit(text[i]) != IsDigit(text[i - 1])) {
            out.push_back(text.mid(start, i - start));
            start = i;
        }
    }
    return out;
}

void CStatusLine::setText(const QString& text) {
    if (text == text_) return;
    const QString old = std::exchange(text_, text);
    Relayout();
    // A screen reader reads the line as a text named "次のアラーム".
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, old, text_);
        QAccessible::updateAccessibility(&event);
    }
    update(FieldRect());
}

const CStatusLine::Piece& CStatusLine::PieceFor(const QString& text) {
    auto found = kept_.find(text);
    if (found != kept_.end()) return found->second;
    Piece piece;
    piece.text = QStaticText(text);
    piece.text.setTextFormat(Qt::PlainText);
    piece.text.prepare(QTransform(), font());
    piece.width = QFontMetricsF(font()).horizontalAdvance(text);
    return kept_.emplace(text, std::move(piece)).first->second;
}

void CStatusLine::PrepareDigits() {
    for (int v = 0; v < 60; ++v) {
        PieceFor(QString::number(v).rightJustified(2, QLatin1Char('0')));
        if (v < 10) PieceFor(QString::number(v));
    }
}

void CStatusLine::Relayout() {
    const std::vector<QString> pieces = Pieces(text_);
    shown_.clear();
    // Done before the loop: a clear inside it would leave the pointers already pushed dangling.
    // Each piece is counted as if it were new: 510 kept and 5 in the text make 515, over 512, so
    // the cache is emptied even if all five were in it.
    if (kept_.size() + pieces.size() > static_cast<size_t>(kMaxKeptPieces)) kept_.clear();
    shownWidth_ = 0;
    for (const QString& p : pieces) {
        shown_.push_back(&PieceFor(p));
        shownWidth_ += shown_.back()->width;
    }
}

QRect CStatusLine::FieldRect() const {
    const QStyleOptionFrame opt = FrameOption(this);
    return style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
}

QSize CStatusLine::sizeHint() const {
    const QFontMetrics fm(font());
    const QStyleOptionFrame opt = FrameOption(this);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &opt,
                                     QSize(fm.horizontalAdvance(text_), fm.height()), this);
}

void CStatusLine::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect field = FieldRect();
    if (field.contains(event->rect())) {
        // A change of the text: the frame around it stays as it is.
        p.fillRect(event->rect(), palette().brush(QPalette::Base));
    } else {
        if (backdrop_) {
            p.save();
            p.setClipRegion(event->region());
            // The backdrop draws in the parent's coordinates: with the line at (10, 40), the
            // parent's point (10, 40) lands on the line's (0, 0).
            p.translate(-pos());
            backdrop_(p, event->region().translated(pos()));
            p.restore();
        }
        const QStyleOptionFrame opt = FrameOption(this);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
    }
    if (shown_.empty()) return;
    p.setClipRect(field, Qt::IntersectClip);
    p.setFont(font());
    p.setPen(palette().color(QPalette::Text));
    const QFontMetricsF fm(font());
    // Centred like a line edit's text; a text wider than the field keeps its
    // beginning (the time left) in view.
    qreal x = field.left() + std::max<qreal>(0, (field.width() - shownWidth_) / 2);
    // drawStaticText takes the top left corner, not the baseline: a font 16 high in a field 20
    // high starts 2 below the field's top.
    const qreal y = field.top() + (field.height() - fm.height()) / 2;
    for (const Piece* piece : shown_) {
        p.drawStaticText(QPointF(x, y), piece->text);
        x += piece->width;
    }
}

void CStatusLine::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The kept layouts and widths belong to the old font or style. The pointers in shown_ are
        // stale from here until Relayout rebuilds them.
        kept_.clear();
        Relayout();
        update();
    } else if (event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void CStatusLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

}  // namespace chimko
