// Clock band painting on the offscreen platform: the numbers, the date line and
// the calendar are really drawn, a tick's partial repaint gives the same pixels
// as a full paint, and a tick invalidates the right areas.
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <cstdlib>

#include "chimko/ui/clock_band.h"
#include "common/local_time.h"

using chimko::CClockBand;
using chimko::ClockHit;
using common::MakeLocalTime;

namespace {

// Fixed zone without daylight saving, so that local times are exact.
const bool kZoneSet = [] {
    // This runs while statics are initialised, before main and so before the first MakeLocalTime
    // in a test. The 1 makes setenv replace a TZ already in the environment, and tzset makes the C
    // library take it over at once. The bool result only gives the lambda a variable to
    // initialise.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    return true;
}();

// Magenta marks pixels that were never painted. It is neither the yellow nor the pink (255, 128,
// 255) of the date line, so an unpainted spot cannot be counted as ink.
QImage Blank() {
    QImage img(CClockBand::kWidth, CClockBand::kHeight, QImage::Format_RGB32);
    img.fill(Qt::magenta);
    return img;
}

// Returns the mask of areas that Paint reports as drawn. The painter is local, so painting on img
// has ended by the time the caller reads its pixels.
unsigned PaintInto(const CClockBand& band, QImage& img, const QRegion& dirty, CClockBand::State s) {
    QPainter p(&img);
    return band.Paint(p, dirty, s);
}

// The reference picture for the pixel comparisons: the dirty rectangle is the whole band, so the
// result depends on the state alone and not on anything painted before.
QImage FullPaint(const CClockBand& band, CClockBand::State s) {
    QImage img = Blank();
    PaintInto(band, img, QRect(0, 0, CClockBand::kWidth, CClockBand::kHeight), s);
    return img;
}

// Pixels of rect that differ between two images.
int Differing(const QImage& a, const QImage& b, const QRect& rect) {
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the <=
    // in these loops. The rectangle must lie inside both images, and both should be RGB32 so that
    // equal colours give equal pixel values.
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

// Counts exact matches only, with the alpha byte masked off. Antialiased edge pixels are blends
// and do not count, which is why the tests ask for modest minimum numbers.
int CountColour(const QImage& img, const QRect& rect, QRgb colour) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if ((img.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) ++n;
    return n;
}

// Strongly red pixels (antialiased edges of red text included).
int CountReddish(const QImage& img, const QRect& rect) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Yellow fails on green, magenta fails on blue and black fails on red, so none of the
            // other text colours is counted here.
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++n;
        }
    return n;
}

// Turns an area mask into readable text for comparisons and failure messages. The order of the
// names is fixed, and the expected strings in areasForTick_data must follow it, for example
// "date|hours|minutes|seconds". An empty mask gives an empty string.
QString Mask(unsigned areas) {
    QStringList names;
    if (areas & CClockBand::kCalendar) names << "calendar";
    if (areas & CClockBand::kDateLine) names << "date";
    if (areas & CClockBand::kHours) names << "hours";
    if (areas & CClockBand::kMinutes) names << "minutes";
    if (areas & CClockBand::kSeconds) names << "seconds";
    if (areas & CClockBand::kBand) names << "band";
    return names.join('|');
}

}  // namespace

// One band serves all the tests. Each painting test uses its own image and passes the time, day
// start and calendar offset explicitly, so the tests do not depend on each other's order. A slot
// ending in _data fills the rows for the slot of the same name without that ending.
class ClockBandTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        chimko::InstallFontSubstitutions();
        // Created here and not as a direct member, because a member would be constructed before
        // the font substitutions above are installed.
        band_ = new CClockBand;
    }
    void cleanupTestCase() { delete band_; }

    void areasHangBelowTheDateLine() {
        // The text height depends on the font, so the areas below the date line are expected
        // relative to it. With h = 20 the hours start at y = 24 and the minutes and seconds at y =
        // 26, two pixels lower.
        const int h = band_->TextHeight();
        QVERIFY(h > 10 && h < 40);
        QCOMPARE(band_->AreaRect(CClockBand::kCalendar), QRect(15, 0, 125, 90));
        QCOMPARE(band_->AreaRect(CClockBand::kDateLine), QRect(215, 2, 210, h));
        QCOMPARE(band_->AreaRect(CClockBand::kHours), QRect(255, h + 4, 39, 35));
        QCOMPARE(band_->AreaRect(CClockBand::kMinutes), QRect(315, h + 6, 39, 35));
        QCOMPARE(band_->AreaRect(CClockBand::kSeconds), QRect(375, h + 6, 39, 35));
        QCOMPARE(band_->AreaRegion(CClockBand::kBand), QRegion(0, 0, 434, 115));
        // A combined mask must give the union of the single areas; QRegion compares the covered
        // surface, so the order of adding does not matter.
        QCOMPARE(band_->AreaRegion(CClockBand::kSeconds | CClockBand::kMinutes),
                 QRegion(band_->AreaRect(CClockBand::kSeconds)) + band_->AreaRect(CClockBand::kMinutes));
    }

    void backgroundAndIconResources() {
        // The corner checked below has 54 x 25 = 1350 pixels, so more than 300 reddish ones means
        // that over a fifth of it is red.
        const QImage bg = band_->Background().toImage();
        QCOMPARE(bg.size(), QSize(434, 115));
        // The stop mark in the bottom-right corner is red, not the plain ground
        // drawn when the picture is missing.
        QVERIFY(CountReddish(bg, QRect(380, 90, 54, 25)) > 300);
        const QIcon icon = chimko::ChimkoAppIcon();
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(64, 64)));
        QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
        // The windows' own icon stays small: its pixels go to the X server
        // with every window.
        QCOMPARE(chimko::ChimkoWindowIcon().availableSizes(), QList<QSize>{QSize(64, 64)});
        // The raw pixels the program shows are the pictures of the PNG files.
        const struct {
            // The size and format stand beside each path because RawResourceImage takes them from
            // its caller. The PNG is converted to the same format, since comparing two QImages
            // takes the format into account as well as the pixels.
            const char* raw;
            const char* png;
            int w, h;
            QImage::Format format;
        } pairs[] = {
            {chimko::kClockBandRawPath, chimko::kClockBandPicturePath, 434, 115, QImage::Format_RGB32},
            {chimko::kAppIconRawPath, chimko::kAppIconPath, 256, 256, QImage::Format_ARGB32_Premultiplied},
            {chimko::kAppIconSmallRawPath, chimko::kAppIconSmallPath, 64, 64,
             QImage::Format_ARGB32_Premultiplied},
        };
        for (const auto& p : pairs) {
            const QImage raw = chimko::RawResourceImage(p.raw, p.w, p.h, p.format);
            QVERIFY2(!raw.isNull(), p.raw);
            const QImage png = QImage(QString::fromLatin1(p.png)).convertToFormat(p.format);
            // Checked before the pixels so that a wrong size is reported with its numbers; the
            // comparison after it can only say that the pictures differ.
            QCOMPARE(png.size(), QSize(p.w, p.h));
            QVERIFY2(raw == png, p.raw);
        }
        // One row more than the picture has, 434 x 4 = 1736 bytes too many, must give a null image
        // and not a partly filled one. A missing resource must do the same.
        QVERIFY(chimko::RawResourceImage(chimko::kClockBandRawPath, 434, 116, QImage::Format_RGB32).isNull());
        QVERIFY(chimko::RawResourceImage(":/chimko/missing.rgb32", 4, 4, QImage::Format_RGB32).isNull());
    }

    void digitsAreDrawnOverTheBackground() {
        const CClockBand::State s{MakeLocalTime(2024, 3, 5, 18, 47, 38), 5, 0};
        const QImage img = FullPaint(*band_, s);
        const QImage bg = band_->Background().toImage().convertToFormat(QImage::Format_RGB32);
        for (auto area :
             {CClockBand::kHours, CClockBand::kMinutes, CClockBand::kSeconds, CClockBand::kDateLine}) {
            const QRect r = band_->AreaRect(area);
            // The threshold is a tenth of the area: for the hours 39 x 35 = 1365 pixels, so more
            // than 136 must differ from the bare background.
            QVERIFY2(Differing(img, bg, r) > r.width() * r.height() / 10, qPrintable(Mask(area)));
            QVERIFY2(CountColour(img, r, qRgb(255, 255, 0)) > 40, qPrintable(Mask(area)));
            QVERIFY2(CountColour(img, r, qRgb(0, 0, 0)) > 20, qPrintable(Mask(area)));  // the shadow
        }
        // Different digits give different pixels.
        const QImage other = FullPaint(*band_, {MakeLocalTime(2024, 3, 5, 11, 20, 9), 5, 0});
        // Hours, minutes and seconds all differ between 18:47:38 and 11:20:09. The date line is
        // left out because both times fall on the same date.
        for (auto area : {CClockBand::kHours, CClockBand::kMinutes, CClockBand::kSeconds})
            QVERIFY(Differing(img, other, band_->AreaRect(area)) > 50);
        // Saves the picture for viewing only when the variable is set; no check depends on it.
        if (const char* dir = std::getenv("TEST_ARTIFACT_DIR")) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            img.save(QString::fromLocal8Bit(dir) + "/clock_band.png");
        }
    }

    // Everything drawn stays inside its area, so renewing an area never leaves
    // pieces of the old text behind; checked at the widest texts.
    void textsStayInsideTheirAreas_data() {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<int>("dayStart");
        // With day start 5, 04:48:48 still belongs to the previous day and is shown as 4 + 24 = 28
        // hours.
        QTest::newRow("28:48:48") << qint64(MakeLocalTime(2024, 12, 26, 4, 48, 48)) << 5;
        QTest::newRow("20:00:00") << qint64(MakeLocalTime(2024, 11, 30, 20, 0, 0)) << 0;
        // March 2024 begins on a Friday, so with Sunday as the first column the 31st falls on a
        // sixth line, the tallest calendar there is.
        QTest::newRow("six week lines") << qint64(MakeLocalTime(2024, 3, 31, 23, 59, 59)) << 0;
        QTest::newRow("wide month") << qint64(MakeLocalTime(2024, 12, 31, 8, 58, 58)) << 5;
    }
    void textsStayInsideTheirAreas() {
        QFETCH(qint64, time);
        QFETCH(int, dayStart);
        const QImage img = FullPaint(*band_, {static_cast<time_t>(time), dayStart, 0});
        QImage outside = img;
        const QImage bg = band_->Background().toImage().convertToFormat(QImage::Format_RGB32);
        QPainter p(&outside);
        // kBand is left out on purpose: it covers the whole band, so resetting it would erase the
        // very pixels this test looks for.
        const unsigned all = CClockBand::kCalendar | CClockBand::kDateLine | CClockBand::kHours |
                             CClockBand::kMinutes | CClockBand::kSeconds;
        for (const QRect& r : band_->AreaRegion(all)) p.drawImage(r.topLeft(), bg, r);
        // Painting must end before the pixels of the image are read below.
        p.end();
        // With the areas reset to the picture, nothing else may differ from it.
        QCOMPARE(Differing(outside, bg, outside.rect()), 0);
    }

    void partialRepaintMatchesFullPaint_data() {
        QTest::addColumn<qint64>("before");
        QTest::addColumn<qint64>("after");
        QTest::addColumn<int>("dayStart");
        QTest::newRow("second") << qint64(MakeLocalTime(2024, 3, 5, 9, 15, 7))
                                << qint64(MakeLocalTime(2024, 3, 5, 9, 15, 8)) << 5;
        QTest::newRow("minute") << qint64(MakeLocalTime(2024, 3, 5, 9, 15, 59))
                                << qint64(MakeLocalTime(2024, 3, 5, 9, 16, 0)) << 5;
        QTest::newRow("midnight day start 0") << qint64(MakeLocalTime(2024, 3, 5, 23, 59, 59))
                                              << qint64(MakeLocalTime(2024, 3, 6, 0, 0, 0)) << 0;
        // At midnight with day start 5 the hours go from 23 to 24 and the date stays, but the date
        // line changes from yellow to pink and so needs renewing.
        QTest::newRow("midnight day start 5") << qint64(MakeLocalTime(2024, 3, 5, 23, 59, 59))
                                              << qint64(MakeLocalTime(2024, 3, 6, 0, 0, 0)) << 5;
        // Until 05:00 on 1 April the calendar still shows March, so this tick has to renew the
        // calendar too.
        QTest::newRow("new month at day start") << qint64(MakeLocalTime(2024, 4, 1, 4, 59, 59))
                                                << qint64(MakeLocalTime(2024, 4, 1, 5, 0, 0)) << 5;
        QTest::newRow("clock set back an hour") << qint64(MakeLocalTime(2024, 3, 5, 10, 30, 20))
                                                << qint64(MakeLocalTime(2024, 3, 5, 9, 30, 21)) << 5;
    }
    // Starts from a full picture of the old time and repaints only the areas that AreasForTick
    // names. If an area were left out, its old pixels would remain and the comparison with a full
    // paint of the new time would find them.
    void partialRepaintMatchesFullPaint() {
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        QFETCH(int, dayStart);
        QImage img = FullPaint(*band_, {static_cast<time_t>(before), dayStart, 0});
        const auto tick = CClockBand::AreasForTick(after, before, dayStart, false);
        const unsigned painted =
            PaintInto(*band_, img, band_->AreaRegion(tick.areas), {static_cast<time_t>(after), dayStart, 0});
        // Paint must report exactly the areas asked for, so a small dirty region does not pull in
        // its neighbours.
        QCOMPARE(Mask(painted), Mask(tick.areas));
        const QImage full = FullPaint(*band_, {static_cast<time_t>(after), dayStart, 0});
        QCOMPARE(Differing(img, full, img.rect()), 0);
    }

    // The same instant, 00:00:00, is painted with two day starts: before day start 5 it is night
    // and pink, with day start 0 the new day has begun and it is yellow.
    void dateLineIsPinkBeforeTheDayStart() {
        const QRect r = band_->AreaRect(CClockBand::kDateLine);
        const QImage night = FullPaint(*band_, {MakeLocalTime(2024, 3, 6, 0, 0, 0), 5, 0});
        QVERIFY(CountColour(night, r, qRgb(255, 128, 255)) > 40);
        QCOMPARE(CountColour(night, r, qRgb(255, 255, 0)), 0);
        const QImage day = FullPaint(*band_, {MakeLocalTime(2024, 3, 6, 0, 0, 0), 0, 0});
        QCOMPARE(CountColour(day, r, qRgb(255, 128, 255)), 0);
        QVERIFY(CountColour(day, r, qRgb(255, 255, 0)) > 40);
        // With day start 5 the night shows the old date: its pixels equal the
        // evening's date line, apart from the colour.
        const QImage evening = FullPaint(*band_, {MakeLocalTime(2024, 3, 5, 23, 0, 0), 5, 0});
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                // Only pixels of the pure text colour count as ink. Blended edge pixels are
                // non-ink in both pictures, so the two shapes can be compared although their
                // colours differ.
                const bool nightInk = (night.pixel(x, y) & 0xffffff) == 0xff80ff;
                const bool eveningInk = (evening.pixel(x, y) & 0xffffff) == 0xffff00;
                QCOMPARE(nightInk, eveningInk);
            }
    }

    void calendarSundaysAreRedExceptOnTheFirstLine() {
        // October 2023 begins on a Sunday: day 1 stays black, 8, 15, 22, 29 red.
        const QImage img = FullPaint(*band_, {MakeLocalTime(2023, 10, 10, 12, 0, 0), 5, 0});
        QVERIFY(CountReddish(img, QRect(15, 12, 14, 12)) > 5);  // "日" of the weekday line
        QCOMPARE(CountReddish(img, QRect(15, 24, 14, 11)), 0);  // first week line
        // The lines are 11 pixels high and start at y = 35, 46, 57 and 68, for the Sundays 8, 15,
        // 22 and 29.
        for (int line = 0; line < 4; ++line)
            QVERIFY(CountReddish(img, QRect(15, 35 + 11 * line, 14, 11)) > 5);
        QCOMPARE(CountReddish(img, QRect(30, 0, 110, 90)), 0);  // other columns stay black
    }

    void calendarPagesWithTheOffset() {
        // Going back one month from January also crosses the year, so the calendar must match the
        // one painted in December 2023 with offset 0.
        const time_t jan = MakeLocalTime(2024, 1, 15, 12, 0, 0);
        const QRect cal = band_->AreaRect(CClockBand::kCalendar);
        const QImage current = FullPaint(*band_, {jan, 5, 0});
        const QImage back = FullPaint(*band_, {jan, 5, -1});
        const QImage decLastYear = FullPaint(*band_, {MakeLocalTime(2023, 12, 15, 12, 0, 0), 5, 0});
        QVERIFY(Differing(current, back, cal) > 100);
        QCOMPARE(Differing(back, decLastYear, cal), 0);
        // The calendar alone is renewed by a click: only its area changes.
        QImage paged = current;
        // Paints the previous month over the current picture with just the calendar dirty. As the
        // time is the same in both states, the whole image must then equal the full paint with
        // offset -1.
        const unsigned painted = PaintInto(*band_, paged, cal, {jan, 5, -1});
        QCOMPARE(painted, unsigned(CClockBand::kCalendar));
        QCOMPARE(Differing(paged, back, paged.rect()), 0);
    }

    void areasForTick_data() {
        QTest::addColumn<qint64>("tick");
        QTest::addColumn<qint64>("previous");
        QTest::addColumn<int>("dayStart");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QString>("areas");
        // True in exactly those rows whose areas include the date line, alone or as part of the
        // whole band.
        QTest::addColumn<bool>("dateLinePending");
        // Builds times in March 2024 as qint64, the type of the column; rows that touch April
        // write their times out.
        const auto t = [](int d, int h, int m, int s) { return qint64(MakeLocalTime(2024, 3, d, h, m, s)); };
        QTest::newRow("next second") << t(5, 12, 0, 6) << t(5, 12, 0, 5) << 5 << false << "seconds" << false;
        // A second tick within the same second has nothing to renew, so the mask is empty.
        QTest::newRow("second half of a second")
            << t(5, 12, 0, 6) << t(5, 12, 0, 6) << 5 << false << "" << false;
        QTest::newRow("full minute") << t(5, 12, 1, 0) << t(5, 12, 0, 59) << 5 << false << "minutes|seconds"
                                     << false;
        QTest::newRow("full hour") << t(5, 13, 0, 0) << t(5, 12, 59, 59) << 5 << false
                                   << "date|hours|minutes|seconds" << true;
        QTest::newRow("midnight day start 0")
            << t(6, 0, 0, 0) << t(5, 23, 59, 59) << 0 << false << "date|hours|minutes|seconds" << true;
        QTest::newRow("midnight day start 5")
            << t(6, 0, 0, 0) << t(5, 23, 59, 59) << 5 << false << "date|hours|minutes|seconds" << true;
        QTest::newRow("month end day start 0")
            << qint64(MakeLocalTime(2024, 4, 1, 0, 0, 0)) << qint64(MakeLocalTime(2024, 3, 31, 23, 59, 59))
            << 0 << false << "calendar|date|hours|minutes|seconds" << true;
        // The calendar follows the shifted day: at midnight it is still 31 March for day start 5,
        // and the next row shows it changing at 05:00.
        QTest::newRow("month end waits for day start 5")
            << qint64(MakeLocalTime(2024, 4, 1, 0, 0, 0)) << qint64(MakeLocalTime(2024, 3, 31, 23, 59, 59))
            << 5 << false << "date|hours|minutes|seconds" << true;
        QTest::newRow("new month at day start 5")
            << qint64(MakeLocalTime(2024, 4, 1, 5, 0, 0)) << qint64(MakeLocalTime(2024, 4, 1, 4, 59, 59)) << 5
            << false << "calendar|date|hours|minutes|seconds" << true;
        // Second 0 was never seen here, so a minute change has to be found by comparing the two
        // times and not by waiting for a full minute.
        QTest::newRow("skipped a tick over the minute")
            << t(5, 12, 1, 1) << t(5, 12, 0, 59) << 5 << false << "minutes|seconds" << false;
        QTest::newRow("clock set back an hour")
            << t(5, 9, 30, 21) << t(5, 10, 30, 20) << 5 << false << "date|hours|minutes|seconds" << true;
        // Restoring asks for the whole band even though only one second has passed. A previous
        // time of 0 stands for no earlier tick and has the same effect.
        QTest::newRow("restored") << t(5, 12, 0, 6) << t(5, 12, 0, 5) << 5 << true << "band" << true;
        QTest::newRow("first tick") << t(5, 12, 0, 6) << qint64(0) << 5 << false << "band" << true;
    }
    void areasForTick() {
        QFETCH(qint64, tick);
        QFETCH(qint64, previous);
        QFETCH(int, dayStart);
        QFETCH(bool, restored);
        QFETCH(QString, areas);
        QFETCH(bool, dateLinePending);
        const auto r = CClockBand::AreasForTick(tick, previous, dayStart, restored);
        QCOMPARE(Mask(r.areas), areas);
        QCOMPARE(r.dateLinePending, dateLinePending);
    }

    // The points sit on both sides of the borders. The month buttons share y 0 to 15 and split at
    // x = 15, 39, 111 and 135, so 38 is still the previous month and 39 the current one. The stop
    // mark covers x 380 to 433 and y 90 to 114.
    void releaseHits_data() {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("hit");
        const struct {
            int x, y;
            ClockHit hit;
        } table[] = {
            {14, 5, ClockHit::None},          {15, 0, ClockHit::PrevMonth},
            {38, 15, ClockHit::PrevMonth},    {39, 15, ClockHit::CurrentMonth},
            {110, 8, ClockHit::CurrentMonth}, {111, 8, ClockHit::NextMonth},
            {134, 0, ClockHit::NextMonth},    {135, 0, ClockHit::None},
            {50, 16, ClockHit::None},         {50, -1, ClockHit::None},
            {380, 90, ClockHit::StopSound},   {433, 114, ClockHit::StopSound},
            {379, 100, ClockHit::None},       {400, 89, ClockHit::None},
            {434, 100, ClockHit::None},       {400, 115, ClockHit::None},
        };
        for (const auto& c : table) {
            // The coordinates name the row, so a failure shows at once which point was hit
            // wrongly. The enum is stored as an int to fit the column.
            QTest::addRow("%d,%d", c.x, c.y) << QPoint(c.x, c.y) << static_cast<int>(c.hit);
        }
    }
    void releaseHits() {
        QFETCH(QPoint, pos);
        QFETCH(int, hit);
        QCOMPARE(static_cast<int>(CClockBand::ReleaseHitAt(pos)), hit);
    }

    // These zones are fixed numbers and not the painted areas: the date zone starts at y = 10
    // although its area starts at y = 2. It ends at (424, 37), the time zone runs from (255, 38)
    // to (413, 72), and the minimise zone covers x 150 to 199 and y 0 to 89.
    void doubleClickHits_data() {
        using H = CClockBand::DoubleClickHit;
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("hit");
        const struct {
            int x, y;
            H hit;
        } table[] = {
            {215, 10, H::RepaintBand}, {424, 37, H::RepaintBand}, {214, 20, H::None}, {300, 9, H::None},
            {255, 38, H::RepaintBand}, {413, 72, H::RepaintBand}, {414, 50, H::None}, {300, 73, H::None},
            {150, 0, H::Minimize},     {199, 89, H::Minimize},    {200, 50, H::None}, {160, 90, H::None},
        };
        for (const auto& c : table) {
            QTest::addRow("%d,%d", c.x, c.y) << QPoint(c.x, c.y) << static_cast<int>(c.hit);
        }
    }
    void doubleClickHits() {
        QFETCH(QPoint, pos);
        QFETCH(int, hit);
        QCOMPARE(static_cast<int>(CClockBand::DoubleClickHitAt(pos)), hit);
    }

    // The dirty rectangle starts at y = 120, below the 115 rows of the band. No area may be
    // reported, and every pixel must still have the magenta of Blank.
    void paintOutsideTheBandDoesNothing() {
        QImage img = Blank();
        const unsigned painted =
            PaintInto(*band_, img, QRect(0, 120, 400, 50), {MakeLocalTime(2024, 3, 5, 9, 0, 0), 5, 0});
        QCOMPARE(painted, 0u);
        QCOMPARE(CountColour(img, img.rect(), qRgb(255, 0, 255)), img.width() * img.height());
    }

private:
    // Owned by this class: null until initTestCase, deleted in cleanupTestCase.
    CClockBand* band_ = nullptr;
};

// Creates the application object before the tests run, which fonts and pixmaps need. The moc file
// included after it supplies the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(ClockBandTest)
#include "clock_band_test.moc"
