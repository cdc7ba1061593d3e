// CStatusLine: the read-only line under the clock band that shows the
// countdown to the next bell, renewed every second. It looks like a read-only
// line edit of the style (the style's panel and frame, the text centred on the
// palette's Base colour) but keeps the layout of every piece of text it has
// shown: from one second to the next the countdown changes only in its
// digits, while a line edit shapes its whole text again for every change,
// and that shaping was the largest part of an idle second's work.
#pragma once

#include <QStaticText>
#include <QString>
#include <QWidget>
#include <functional>
#include <unordered_map>
#include <vector>

namespace chimko {

class CStatusLine : public QWidget {
    Q_OBJECT

public:
    explicit CStatusLine(QWidget* parent = nullptr);

    QString text() const { return text_; }
    // Repaints the text field only (not the frame), and only on a change.
    void setText(const QString& text);

    QSize sizeHint() const override;

    // What lies under the line, painted by whoever draws there (the view: the
    // band), in the parent's coordinates, for the given region of the parent;
    // the line clips it to itself.
    // With a backdrop the line is opaque: a new text repaints the field alone,
    // and nothing under it is painted again; a full repaint paints the
    // backdrop and then the frame over it, so the frame's rounded corners
    // show the same pixels as before. Without one (the default), the parent is
    // painted under the line, as under any widget that is not opaque.
    using Backdrop = std::function<void(QPainter&, const QRegion&)>;
    void SetBackdrop(Backdrop backdrop);

    // Lays out the digit pieces a countdown shows ("0" to "9", "00" to "59")
    // ahead of their first second; for the time after the window is up.
    void PrepareDigits();

    // The text split where digits begin and end: the pieces that are laid out
    // once and kept ("残り 1分05秒" -> "残り ", "1", "分", "05", "秒").
    static std::vector<QString> Pieces(const QString& text);

    // How many laid-out pieces are kept; the cache starts afresh beyond it.
    static constexpr int kMaxKeptPieces = 512;
    int KeptPieces() const { return static_cast<int>(kept_.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Piece {
        QStaticText text;
        qreal width = 0;
    };
    const Piece& PieceFor(const QString& text);
    void Relayout();
    QRect FieldRect() const;

    Backdrop backdrop_;
    QString text_;
    std::vector<const Piece*> shown_;  // text_ in pieces, pointing into kept_
    qreal shownWidth_ = 0;
    std::unordered_map<QString, Piece> kept_;  // node-based: shown_ may point into it
};

}  // namespace chimko
