// The main window's own coloured fields (the status line with its countdown
// colours, the kitchen timer countdowns) under the default light palette and
// two dark ones: the text against its field, measured from the pixels of the
// painted widget, reads at 4.5:1 or better, and the light palette keeps the
// fields' own colours. On a real X server (Xvfb), as the desktop paints.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <cmath>
#include <map>

#include "chimko/ui/chimko_view.h"
#include "chimko/ui/main_frame.h"
#include "chimko/ui/status_line.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "support/main_window_fixture.h"
#include "support/sample_setting.h"

using namespace chimko;

namespace {

double Luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Measured {
    QRgb field = 0;       // the commonest colour inside the frame
    double contrast = 0;  // the strongest text pixel against it
    int textPixels = 0;   // pixels that differ from the field
};

// Inside the frame (a margin of a few pixels left out), the commonest colour
// is the field; the text is every pixel that differs, and its core (the pixel
// that differs most) is the text's colour as the antialiasing leaves it whole.
Measured Measure(QWidget* w) {
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int margin = 4 * shot.devicePixelRatio();
    std::map<QRgb, int> counts;
    for (int y = margin; y < shot.height() - margin; ++y) {
        for (int x = margin; x < shot.width() - margin; ++x) ++counts[shot.pixel(x, y) | 0xff000000];
    }
    Measured m;
    int most = 0;
    for (const auto& [c, n] : counts) {
        if (n > most) {
            most = n;
            m.field = c;
        }
    }
    for (const auto& [c, n] : counts) {
        if (c == m.field) continue;
        m.textPixels += n;
        m.contrast = std::max(m.contrast, Contrast(c, m.field));
    }
    return m;
}

// The dark palettes of the desktops people use: Fusion's "darker" scheme as
// a Qt configuration tool sets it, and the GTK dark theme's colours as Qt's
// GTK platform theme passes them on.
QPalette DarkFusion() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(53, 53, 53));
    p.setColor(QPalette::WindowText, QColor(255, 255, 255));
    p.setColor(QPalette::Base, QColor(42, 42, 42));
    p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    p.setColor(QPalette::Text, QColor(255, 255, 255));
    p.setColor(QPalette::Button, QColor(53, 53, 53));
    p.setColor(QPalette::ButtonText, QColor(255, 255, 255));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    p.setColor(QPalette::Mid, QColor(40, 40, 40));
    p.setColor(QPalette::Dark, QColor(25, 25, 25));
    return p;
}

QPalette GtkDark() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xec));
    p.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xec));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xec));
    p.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    p.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    return p;
}

// The main window on blank settings, with (unless told otherwise) one bell
// at 12:00 whose countdown fills the status line.
struct Window : testsupport::MainWindowFixture<> {
    explicit Window(bool bell = true)
        : MainWindowFixture([bell](CChimkoDoc& d) {
              if (bell) testsupport::QuietSetting(d.settings[4], 12, 0, "昼の会議");
          }) {}
    CStatusLine* StatusLine() { return Child<CStatusLine>(CChimkoView::kStatusLineName); }
    void TickSecondsBefore(int seconds) {
        clock.Set(TestDay(12, 0, 0) - seconds);
        view()->Tick();
    }
};

}  // namespace

class PaletteContrastTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        lightPalette_ = QApplication::palette();
        lightStyle_ = QApplication::style()->name();
    }
    void cleanup() {
        QApplication::setStyle(QStyleFactory::create(lightStyle_));
        QApplication::setPalette(lightPalette_);
    }

    void fieldsReadInEveryPalette_data() {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<int>("secondsBefore");
        QTest::addColumn<int>("colour");  // the status line's brush
        for (const char* palette : {"light", "dark Fusion", "GTK dark"}) {
            QTest::addRow("%s, far", palette) << palette << 7200 << 1;
            QTest::addRow("%s, last hour", palette) << palette << 90 << 2;
            QTest::addRow("%s, last minute", palette) << palette << 30 << 3;
            QTest::addRow("%s, nothing due", palette) << palette << -1 << 0;
        }
    }
    void fieldsReadInEveryPalette() {
        QFETCH(QString, palette);
        QFETCH(int, secondsBefore);
        QFETCH(int, colour);
        if (palette != QLatin1String("light")) {
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
            QApplication::setPalette(palette == QLatin1String("GTK dark") ? GtkDark() : DarkFusion());
        }
        Window w(secondsBefore >= 0);
        w.TickSecondsBefore(std::max(secondsBefore, 0));
        // Nothing due: the status line keeps the palette's colours and its last text.
        if (secondsBefore < 0) w.StatusLine()->setText(QStringLiteral("♪予定はありません"));
        CStatusLine* line = w.StatusLine();
        QVERIFY(line && !line->text().isEmpty());

        const Measured status = Measure(line);
        QVERIFY2(status.textPixels > 20, "no text is drawn in the status line");
        QVERIFY2(status.contrast >= 4.5,
                 qPrintable(QStringLiteral("status line %1:1 on #%2")
                                .arg(status.contrast, 0, 'f', 2)
                                .arg(status.field & 0xffffff, 6, 16, QLatin1Char('0'))));
        if (colour != 0) {
            // The brush of the countdown is the field in every palette.
            QCOMPARE(status.field & 0xffffff, CChimkoView::kStatusBrushes[colour] & 0xffffff);
        }

        QLineEdit* kitchen = w.KitchenEdit(0);
        QVERIFY(kitchen);
        kitchen->setText(QStringLiteral("残り 4分59秒"));
        kitchen->show();
        const Measured k = Measure(kitchen);
        QVERIFY2(k.textPixels > 20, "no text is drawn in the kitchen countdown");
        QCOMPARE(k.field & 0xffffff, CChimkoView::kStatusBrushes[3] & 0xffffff);
        QVERIFY2(k.contrast >= 4.5,
                 qPrintable(QStringLiteral("kitchen countdown %1:1").arg(k.contrast, 0, 'f', 2)));
    }

    // Under the light palette the fields keep the colours users know: the
    // palette's own text on the light blue, yellow and pink brushes.
    void theLightPaletteKeepsTheFieldsColours() {
        Window w;
        w.TickSecondsBefore(30);
        QCOMPARE(w.StatusLine()->palette().color(QPalette::Text), lightPalette_.color(QPalette::Text));
        QCOMPARE(w.KitchenEdit(0)->palette().color(QPalette::Base),
                 QColor::fromRgb(CChimkoView::kStatusBrushes[3]));
        QCOMPARE(w.KitchenEdit(0)->palette().color(QPalette::Text), lightPalette_.color(QPalette::Text));
    }

private:
    QPalette lightPalette_;
    QString lightStyle_;
};

QTEST_MAIN(PaletteContrastTest)
#include "desktop_palette_contrast_test.moc"
