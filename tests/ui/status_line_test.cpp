// The status line under the clock band: its text split into kept pieces, drawn
// side by side, gives the same pixels as the whole text drawn at once, and a
// line that has shown many texts draws each the same as a fresh one.
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QtTest>

#include "chimko/ui/status_line.h"
#include "platform/qt/dialog_font.h"

using chimko::CStatusLine;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QImage Shot(CStatusLine& line) { return line.grab().toImage().convertToFormat(QImage::Format_RGB32); }

int DifferingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    }
    return n;
}

void Prepare(CStatusLine& line) {
    line.setFont(platform::TemplateDialogFont());
    line.resize(420, 22);
}

QImage FreshShot(const QString& text, const QPalette* palette = nullptr) {
    CStatusLine fresh;
    Prepare(fresh);
    if (palette) fresh.setPalette(*palette);
    fresh.setText(text);
    return Shot(fresh);
}

// A parent with a picture of its own (a different colour at every pixel, so
// that any pixel taken from the wrong place shows), counting its paints, with
// a status line on it where a view has one.
class Backdrop : public QWidget {
public:
    Backdrop() : picture_(440, 140, QImage::Format_RGB32) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(picture_.size());
        for (int y = 0; y < picture_.height(); ++y) {
            for (int x = 0; x < picture_.width(); ++x)
                picture_.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x + y) % 256));
        }
        line = new CStatusLine(this);
        Prepare(*line);
        line->move(10, 90);
    }
    void Draw(QPainter& p, const QRegion& region) const {
        p.setClipRegion(region, Qt::IntersectClip);
        p.drawImage(0, 0, picture_);
    }
    void UseAsBackdrop() {
        line->SetBackdrop([this](QPainter& p, const QRegion& region) { Draw(p, region); });
    }
    int paints = 0;
    CStatusLine* line;

private:
    QImage picture_;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        QPainter p(this);
        Draw(p, event->region());
    }
};

// What the window shows on the (offscreen) screen, from its backing store.
QImage OnScreen(QWidget& w) {
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class StatusLineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { platform::InstallJapaneseFontSubstitutions(); }

    void piecesSplitWhereDigitsBeginAndEnd() {
        const struct {
            const char* text;
            std::vector<const char*> pieces;
        } cases[] = {
            {"", {}},
            {"7", {"7"}},
            {"残り", {"残り"}},
            {"残り 1分05秒", {"残り ", "1", "分", "05", "秒"}},
            {"♪7時間17分11秒 *03 朝の会議", {"♪", "7", "時間", "17", "分", "11", "秒 *", "03", " 朝の会議"}},
            {"12:00", {"12", ":", "00"}},
            {"２０分", {"２０分"}},  // full-width digits do not change from second to second
        };
        for (const auto& c : cases) {
            std::vector<QString> want;
            for (const char* p : c.pieces) want.push_back(U(p));
            QCOMPARE(CStatusLine::Pieces(U(c.text)), want);
        }
    }

    void piecesSideBySideDrawLikeTheWholeText() {
        CStatusLine line;
        Prepare(line);
        const QString text = U("♪1時間15分52秒 T01 ベンチ設定01 定時の確認");
        line.setText(text);
        const QImage shown = Shot(line);

        // The same field with the whole text drawn in one go.
        QImage want(line.size(), QImage::Format_RGB32);
        want.fill(line.palette().color(QPalette::Window));  // under the rounded corners
        {
            QPainter p(&want);
            QStyleOptionFrame opt;
            opt.initFrom(&line);
            opt.rect = line.rect();
            opt.lineWidth = line.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &line);
            opt.state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
            line.style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, &line);
            const QRect field = line.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &line);
            const QFontMetricsF fm(line.font());
            p.setClipRect(field);
            p.setFont(line.font());
            p.setPen(line.palette().color(QPalette::Text));
            const qreal x = field.left() + (field.width() - fm.horizontalAdvance(text)) / 2;
            const qreal y = field.top() + (field.height() - fm.height()) / 2;
            p.drawText(QPointF(x, y + fm.ascent()), text);
        }
        QCOMPARE(DifferingPixels(shown, want), 0);
        // And something was drawn.
        QVERIFY(DifferingPixels(shown, FreshShot(QString())) > 100);
    }

    void aMinuteOfCountdownKeepsFewPiecesAndDrawsEachAsNew() {
        CStatusLine line;
        Prepare(line);
        for (int s = 59; s >= 0; --s) {
            line.setText(U("♪1時間15分%1秒 T01 昼").arg(s, 2, 10, QLatin1Char('0')));
            if (s % 15 == 0) {
                QCOMPARE(DifferingPixels(Shot(line), FreshShot(line.text())), 0);
            }
        }
        // "♪", "1", "時間", "15", "分", "秒 T", "01", " 昼" and the sixty seconds,
        // of which "01" and "15" are among the others.
        QCOMPARE(line.KeptPieces(), 8 + 60 - 2);
    }

    void preparedDigitsAreTheOnesACountdownShows() {
        CStatusLine line;
        Prepare(line);
        line.PrepareDigits();
        QCOMPARE(line.KeptPieces(), 60 + 10);
        for (int s = 59; s >= 0; --s) line.setText(U("%1分%2秒").arg(s % 10).arg(s, 2, 10, QLatin1Char('0')));
        QCOMPARE(line.KeptPieces(), 60 + 10 + 2);  // and "分", "秒"
        QCOMPARE(DifferingPixels(Shot(line), FreshShot(line.text())), 0);
    }

    void theKeptPiecesStartAfreshAtTheirLimit() {
        CStatusLine line;
        Prepare(line);
        for (int n = 0; n < CStatusLine::kMaxKeptPieces + 40; ++n) line.setText(U("あと%1回").arg(n));
        QVERIFY(line.KeptPieces() <= CStatusLine::kMaxKeptPieces);
        QCOMPARE(DifferingPixels(Shot(line), FreshShot(line.text())), 0);
        line.setText(U("あと1回"));
        QCOMPARE(DifferingPixels(Shot(line), FreshShot(line.text())), 0);
    }

    void aLineWithABackdropLooksAsOneThatLetsItsParentShowThrough() {
        Backdrop through;
        Backdrop drawn;
        drawn.UseAsBackdrop();
        for (Backdrop* b : {&through, &drawn}) b->line->setText(U("残り 12分05秒"));
        const QImage want = through.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(DifferingPixels(drawn.grab().toImage().convertToFormat(QImage::Format_RGB32), want), 0);
    }

    void aNewTextOverABackdropRepaintsTheFieldAloneAndTheScreenStaysTheSame() {
        // The same texts in turn on a line that lets its parent show through
        // and on one with a backdrop, each in a window of its own.
        Backdrop through;
        Backdrop drawn;
        drawn.UseAsBackdrop();
        for (Backdrop* b : {&through, &drawn}) {
            b->line->setText(U("残り 12分05秒"));
            b->show();
            QVERIFY(QTest::qWaitForWindowExposed(b));
            QTRY_VERIFY(b->paints > 0);
        }
        const int before = drawn.paints;
        for (const char* t : {"残り 12分04秒", "残り 12分03秒", "♪1時間0分0秒 T02 朝の会議", "残り 9秒"}) {
            for (Backdrop* b : {&through, &drawn}) b->line->setText(U(t));
            QTest::qWait(30);
        }
        // The parent was not painted again under the line...
        QCOMPARE(drawn.paints, before);
        // ...and the screen shows the same pixels.
        QCOMPARE(DifferingPixels(OnScreen(drawn), OnScreen(through)), 0);
    }

    void withoutABackdropTheParentIsPaintedUnderTheLine() {
        Backdrop b;
        b.line->setText(U("残り 12分05秒"));
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QTRY_VERIFY(b.paints > 0);
        const int before = b.paints;
        b.line->setText(U("残り 12分04秒"));
        QTRY_VERIFY(b.paints > before);
    }

    void theFieldTakesThePalettesBaseColour() {
        CStatusLine line;
        Prepare(line);
        line.setText(U("残り 5秒"));
        QPalette p = line.palette();
        p.setColor(QPalette::Base, QColor(255, 192, 192));
        line.setPalette(p);
        const QImage shot = Shot(line);
        QCOMPARE(QColor(shot.pixel(8, line.height() / 2)), QColor(255, 192, 192));
        QCOMPARE(DifferingPixels(shot, FreshShot(line.text(), &p)), 0);
    }
};

QTEST_MAIN(StatusLineTest)
#include "status_line_test.moc"
