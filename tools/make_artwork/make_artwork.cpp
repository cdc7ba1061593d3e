// Draws Chimko's artwork into PNG files:
//   clock_band.png  434 x 115 background of the main window's clock band, with
//                   the unit labels 時 分 秒 right of the number areas and the
//                   ♪停止 stop mark in the bottom-right corner (x 380..433, y 90..114)
//   icon.png        256 x 256 application icon (a bell)
//   icon64.png      64 x 64 application icon
//   clock_band.rgb32, icon256.argb32, icon64.argb32: the same pictures as raw
//                   32-bit pixels (QImage RGB32 / ARGB32 premultiplied, little-endian)
// Usage: QT_QPA_PLATFORM=offscreen make_artwork <output folder>
//
// The number areas hang below the date line by its text height H; this program
// measures H with the same font and pixel size as the clock band (IPAGothic,
// 24 pixels) and prints it, so the labels land next to the numbers.
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

QFont Gothic(int pixels) {
    QFont f(QStringLiteral("IPAGothic"));
    f.setPixelSize(pixels);
    return f;
}

// Text whose top-left corner (not baseline) is at x, y, with a soft shadow.
void Label(QPainter& p, int x, int baseline, const QString& text, const QColor& colour) {
    p.setPen(QColor(0, 0, 0, 110));
    p.drawText(QPoint(x + 1, baseline + 1), text);
    p.setPen(colour);
    p.drawText(QPoint(x, baseline), text);
}

QImage ClockBand(int h) {
    const int w = 434, ht = 115;
    QImage img(w, ht, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Calm night-blue ground with a faint lighter sheen at the top.
    QLinearGradient ground(0, 0, 0, ht);
    ground.setColorAt(0.0, QColor(0x2c, 0x4d, 0x82));
    ground.setColorAt(0.55, QColor(0x1f, 0x39, 0x66));
    ground.setColorAt(1.0, QColor(0x15, 0x28, 0x4b));
    p.fillRect(img.rect(), ground);
    QRadialGradient sheen(QPointF(330, -40), 220);
    sheen.setColorAt(0.0, QColor(255, 255, 255, 38));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(img.rect(), sheen);

    // Calendar card: black and red text needs a light paper. Its top runs off
    // the band so it looks hung from the window's edge.
    const QRectF card(9.5, -8.5, 136, 104);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawRoundedRect(card.translated(1.5, 2), 7, 7);
    QLinearGradient paper(0, 0, 0, 96);
    paper.setColorAt(0.0, QColor(0xfb, 0xf7, 0xec));
    paper.setColorAt(1.0, QColor(0xec, 0xe4, 0xd0));
    p.setBrush(paper);
    p.setPen(QPen(QColor(0xb8, 0xa9, 0x84), 1));
    p.drawRoundedRect(card, 7, 7);
    // A tinted strip under the heading and a hairline under the weekdays.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe6, 0xdb, 0xbd));
    p.drawRect(QRectF(10, 0, 135, 13));
    p.setPen(QPen(QColor(0xc9, 0xbb, 0x98), 1));
    p.drawLine(QPointF(13, 24.5), QPointF(142, 24.5));

    // Faint bell between the calendar and the clock (the area a double-click
    // minimises the window in).
    {
        QPainterPath bell;
        const double cx = 175, top = 34, bottom = 66;
        bell.moveTo(cx - 4, top);
        bell.cubicTo(cx - 14, top + 2, cx - 13, bottom - 12, cx - 17, bottom);
        bell.lineTo(cx + 17, bottom);
        bell.cubicTo(cx + 13, bottom - 12, cx + 14, top + 2, cx + 4, top);
        bell.closeSubpath();
        p.setPen(QPen(QColor(255, 255, 255, 45), 1.5));
        p.setBrush(QColor(255, 255, 255, 18));
        p.drawPath(bell);
        p.drawEllipse(QPointF(cx, top - 2.5), 3, 3);
        p.drawEllipse(QPointF(cx, bottom + 4), 3.5, 3.5);
    }

    // Panel under the numbers and their unit labels.
    const QRectF panel(246.5, h + 1.5, 186, 42);
    p.setBrush(QColor(4, 10, 28, 95));
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.drawRoundedRect(panel, 8, 8);
    // Hairline under the date line.
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    p.drawLine(QPointF(215, h + 0.5), QPointF(425, h + 0.5));

    // Unit labels on the numbers' baseline (the number font's ascent is 32
    // pixels below an area's top edge).
    p.setFont(Gothic(16));
    const QColor unit(0xd6, 0xe2, 0xf7);
    Label(p, 296, h + 4 + 32, QStringLiteral("時"), unit);
    Label(p, 356, h + 6 + 32, QStringLiteral("分"), unit);
    Label(p, 416, h + 6 + 32, QStringLiteral("秒"), unit);

    // Stop mark: a small red key, right of the status line.
    const QRectF key(381.5, 91.5, 51, 22);
    QLinearGradient red(0, key.top(), 0, key.bottom());
    red.setColorAt(0.0, QColor(0xd9, 0x53, 0x45));
    red.setColorAt(1.0, QColor(0xa3, 0x2f, 0x25));
    p.setBrush(red);
    p.setPen(QPen(QColor(0x6e, 0x1c, 0x16), 1));
    p.drawRoundedRect(key, 5, 5);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    p.drawLine(QPointF(key.left() + 4, key.top() + 1.5), QPointF(key.right() - 4, key.top() + 1.5));
    p.setFont(Gothic(13));
    const QString stop = QStringLiteral("♪停止");
    const QFontMetrics fm(p.font());
    const int tx = static_cast<int>(key.center().x()) - fm.horizontalAdvance(stop) / 2;
    const int ty = static_cast<int>(key.center().y()) + (fm.ascent() - fm.descent()) / 2;
    Label(p, tx, ty, stop, QColor(255, 255, 255));
    p.end();
    return img;
}

// A golden bell on a rounded night-blue tile, drawn on a 256 grid.
QImage Icon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);

    QLinearGradient tile(0, 16, 0, 240);
    tile.setColorAt(0.0, QColor(0x35, 0x5f, 0xa6));
    tile.setColorAt(1.0, QColor(0x17, 0x2b, 0x55));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(12, 12, 232, 232), 50, 50);
    p.setBrush(QColor(255, 255, 255, 22));
    p.drawRoundedRect(QRectF(12, 12, 232, 110), 50, 50);

    // Ringing arcs on both sides.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xff, 0xe9, 0x8a), 10, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(40, 70, 70, 100), 130 * 16, 70 * 16);
    p.drawArc(QRectF(146, 70, 70, 100), -20 * 16, 70 * 16);
    p.setPen(QPen(QColor(0xff, 0xe9, 0x8a, 150), 8, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(22, 52, 90, 136), 135 * 16, 60 * 16);
    p.drawArc(QRectF(144, 52, 90, 136), -15 * 16, 60 * 16);

    // The bell.
    QPainterPath bell;
    bell.moveTo(118, 64);
    bell.cubicTo(80, 70, 84, 150, 60, 184);
    bell.lineTo(196, 184);
    bell.cubicTo(172, 150, 176, 70, 138, 64);
    bell.closeSubpath();
    QLinearGradient gold(70, 0, 190, 0);
    gold.setColorAt(0.0, QColor(0xf7, 0xc5, 0x2a));
    gold.setColorAt(0.45, QColor(0xff, 0xe2, 0x6e));
    gold.setColorAt(1.0, QColor(0xd8, 0x95, 0x0c));
    p.setPen(QPen(QColor(0x8a, 0x5a, 0x05), 4));
    p.setBrush(gold);
    p.drawPath(bell);
    p.drawRoundedRect(QRectF(52, 178, 152, 18), 9, 9);
    p.drawEllipse(QPointF(128, 56), 12, 12);
    p.setBrush(QColor(0x8a, 0x5a, 0x05));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(128, 208), 15, 15);
    // Highlight on the bell's shoulder.
    p.setPen(QPen(QColor(255, 255, 255, 140), 7, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(96, 82, 40, 90), 110 * 16, 60 * 16);
    p.end();
    return img;
}

// Raw pixels as QImage keeps them in memory (32-bit words, little-endian
// 0xAARRGGBB), rows without padding.
bool SaveRaw(const QImage& img, const QString& path) {
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the raw files are little-endian");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const char*>(img.constScanLine(y));
        if (f.write(row, img.width() * 4) != img.width() * 4) return false;
    }
    return f.flush();
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const int h = QFontMetrics(Gothic(24)).height();
    std::printf("date line text height H = %d\n", h);
    const QImage band = ClockBand(h);
    const QImage icon = Icon(256), icon64 = Icon(64);
    bool ok = band.save(out + QStringLiteral("clock_band.png"));
    ok = icon.save(out + QStringLiteral("icon.png")) && ok;
    ok = icon64.save(out + QStringLiteral("icon64.png")) && ok;
    // The program shows the raw pixels: decoding a PNG at start-up would make
    // Qt look through its image format plugins first.
    ok = SaveRaw(band, out + QStringLiteral("clock_band.rgb32")) && ok;
    ok = SaveRaw(icon, out + QStringLiteral("icon256.argb32")) && ok;
    ok = SaveRaw(icon64, out + QStringLiteral("icon64.argb32")) && ok;
    return ok ? 0 : 1;
}
