#include "chimko/ui/clock_band.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QResource>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chimko/scheduler/clock_texts.h"
#include "common/local_time.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/text_fit.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitChimkoQrc() { Q_INIT_RESOURCE(chimko); }

namespace chimko {

namespace {

const QColor kShadow(0, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kPink(255, 128, 255);
const QColor kCalendarInk(0, 0, 0);
const QColor kSunday(255, 0, 0);

// The band's pixel layout assumes 96 pixels per inch, so fonts are sized in
// pixels: a point size on a display of another resolution would overflow the
// fixed areas.
int PointsToPixels(int points) { return (points * 96 + 36) / 72; }

QFont MakeFont(const char* family, int points, bool fixedPitch) {
    QFont f(QString::fromUtf8(family));
    // Adding 36, half of the divisor 72, rounds to the nearest pixel: 27, 18 and 9 points come to
    // 36.5, 24.5 and 12.5 after that and are cut to 36, 24 and 12 pixels.
    f.setPixelSize(PointsToPixels(points));
    if (fixedPitch) {
        f.setFixedPitch(true);
        f.setStyleHint(QFont::TypeWriter);
    }
    return f;
}

QString Qs(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The widest date line the font can show: the widest digit in every place
// and the widest weekday.
QString WidestDateLine(const QFontMetrics& fm) {
    QChar digit = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d) {
        if (fm.horizontalAdvance(QChar(d)) > fm.horizontalAdvance(digit)) digit = QChar(d);
    }
    QString weekday;
    for (const QString& w : QString::fromUtf8("日月火水木金土").split(QString(), Qt::SkipEmptyParts)) {
        if (weekday.isEmpty() || fm.horizontalAdvance(w) > fm.horizontalAdvance(weekday)) weekday = w;
    }
    const QString d2 = QString(2, digit);
    return QString(4, digit) + QStringLiteral("年") + d2 + QStringLiteral("月") + d2 + QStringLiteral("日(") +
           weekday + QStringLiteral(")");
}

bool SameMonth(YearMonth a, YearMonth b) { return a.year == b.year && a.month == b.month; }

// Rectangle from left, top, right, bottom with right and bottom exclusive.
QRect Ltrb(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }

}  // namespace

// The static local runs the registration on the first call only, so every function that needs a
// resource can call this without caring who came first.
void InitChimkoResources() {
    static const bool done = [] {
        InitChimkoQrc();
        return true;
    }();
    (void)done;
}

void InstallFontSubstitutions() { platform::InstallJapaneseFontSubstitutions(); }

// Wraps a resource of bare 4-byte pixels as an image without decoding. A missing or compressed
// resource, or one whose size is not exactly width * height * 4, gives a null image, which callers
// take as the sign to load the ordinary picture file instead.
QImage RawResourceImage(const char* path, int width, int height, QImage::Format format) {
    InitChimkoResources();
    const QResource res(QString::fromLatin1(path));
    const qint64 bytesPerLine = qint64(width) * 4;
    if (!res.isValid() || res.compressionAlgorithm() != QResource::NoCompression ||
        res.size() != bytesPerLine * height)
        return {};
    // The image made in place shares the resource's memory, so it relies on the resource staying
    // registered while the image is in use.
    const uchar* data = res.data();
    // Used in place when it is 32-bit aligned, else copied.
    if (reinterpret_cast<quintptr>(data) % 4 == 0)
        return QImage(data, width, height, static_cast<qsizetype>(bytesPerLine), format);
    QImage copy(width, height, format);
    // Copied line by line, so that the image's own line length need not equal the resource's.
    for (int y = 0; y < height; ++y)
        std::memcpy(copy.scanLine(y), data + bytesPerLine * y, static_cast<size_t>(bytesPerLine));
    return copy;
}

namespace {

// Adds one square picture to the icon: the raw pixels when they are usable, otherwise the picture
// file under the second path.
void AddIconPicture(QIcon& icon, const char* raw, const char* png, int size) {
    const QImage img = RawResourceImage(raw, size, size, QImage::Format_ARGB32_Premultiplied);
    if (!img.isNull())
        icon.addPixmap(QPixmap::fromImage(img));
    else
        icon.addFile(QString::fromLatin1(png), QSize(size, size));
}

}  // namespace

QIcon ChimkoWindowIcon() {
    QIcon icon;
    AddIconPicture(icon, kAppIconSmallRawPath, kAppIconSmallPath, 64);
    return icon;
}

// Starts from the window icon, so this one holds both the 64 and the 256 pixel picture.
QIcon ChimkoAppIcon() {
    QIcon icon = ChimkoWindowIcon();
    AddIconPicture(icon, kAppIconRawPath, kAppIconPath, 256);
    return icon;
}

CClockBand::CClockBand() {
    InitChimkoResources();
    InstallFontSubstitutions();

    numberFont_ = MakeFont("MS UI Gothic", 27, false);
    dateFont_ = MakeFont("MS UI Gothic", 18, false);
    // A hair narrower, so that the widest date with its shadow stays inside
    // the date line's 210 pixels; narrower still for a font with wider digits.
    dateFont_.setStretch(97);
    while (dateFont_.stretch() > 85 &&
           QFontMetrics(dateFont_).tightBoundingRect(WidestDateLine(QFontMetrics(dateFont_))).right() + 2 >=
               210)
        dateFont_.setStretch(dateFont_.stretch() - 1);
    calendarFont_ = MakeFont("ＭＳ ゴシック", 9, true);

    // The band was drawn for the template fonts' lines: a font with a taller
    // line box sets its baselines (and the number areas below the date line)
    // where those fonts have them, so its glyphs land in the picture's boxes.
    const platform::TemplateLine dateLine = platform::TemplateLineOf(dateFont_);
    textHeight_ = dateLine.height;
    dateAscent_ = dateLine.ascent;
    calendarAscent_ = platform::TemplateLineOf(calendarFont_).ascent;
    numberLift_ = QFontMetrics(numberFont_).ascent() - platform::TemplateLineOf(numberFont_).ascent;

    const int h = textHeight_;
    calendar_ = Ltrb(15, 0, 140, 90);
    // The date line reaches down to its text's lowest ink and shadow (a
    // font's parentheses may hang lower than the template's), short of the
    // numbers.
    const QRect dateInk = QFontMetrics(dateFont_).tightBoundingRect(WidestDateLine(QFontMetrics(dateFont_)));
    dateLine_ = Ltrb(215, 2, 425, std::clamp(2 + dateAscent_ + dateInk.bottom() + 3, h + 2, h + 4));
    hours_ = Ltrb(255, h + 4, 294, h + 39);
    minutes_ = Ltrb(315, h + 6, 354, h + 41);
    seconds_ = Ltrb(375, h + 6, 414, h + 41);
    band_ = Ltrb(0, 0, kWidth, kHeight);

    QImage picture = RawResourceImage(kClockBandRawPath, kWidth, kHeight, QImage::Format_RGB32);
    if (picture.isNull()) picture.load(QString::fromLatin1(kClockBandPicturePath));
    if (picture.size() != QSize(kWidth, kHeight)) {
        // Without the picture the band still gets a plain dark ground so the
        // yellow numbers stay readable.
        picture = QImage(kWidth, kHeight, QImage::Format_RGB32);
        picture.fill(QColor(24, 40, 72));
    }
    // An opaque picture in the screen's usual format copies without blending.
    background_ = QPixmap::fromImage(picture.convertToFormat(QImage::Format_RGB32));

    // Each number is laid out when it is first drawn and kept from then on;
    // laying out all of them here would only slow the start down.
    char buf[8];
    for (int v = 0; v < 100; ++v) {
        std::snprintf(buf, sizeof buf, "%02d", v);
        twoDigits_[v].setText(QString::fromLatin1(buf));
        twoDigits_[v].setTextFormat(Qt::PlainText);
        std::snprintf(buf, sizeof buf, "%2d", v);
        hourDigits_[v].setText(QString::fromLatin1(buf));
        hourDigits_[v].setTextFormat(Qt::PlainText);
    }
}

namespace {

// Hit rectangles of the band, right and bottom exclusive.
constexpr struct {
    // Neighbouring rectangles share an edge without overlapping: at y = 5, x = 38 is still the
    // previous month and x = 39 is the month itself.
    int left, top, right, bottom;
    ClockHit hit;
} kReleaseHits[] = {
    {15, 0, 39, 16, ClockHit::PrevMonth},      // "＜" of the calendar heading
    {39, 0, 111, 16, ClockHit::CurrentMonth},  // the month itself
    {111, 0, 135, 16, ClockHit::NextMonth},    // "＞"
    {380, 90, 434, 115, ClockHit::StopSound},  // the stop mark of the picture
};

constexpr struct {
    // These are fixed pixels and do not follow the font height that places the painted areas. A
    // change of layout in the constructor has to be carried over here by hand.
    int left, top, right, bottom;
    CClockBand::DoubleClickHit hit;
} kDoubleClickHits[] = {
    {215, 10, 425, 38, CClockBand::DoubleClickHit::RepaintBand},  // the date line
    {255, 38, 414, 73, CClockBand::DoubleClickHit::RepaintBand},  // the time digits
    {150, 0, 200, 90, CClockBand::DoubleClickHit::Minimize},
};

// Returns the hit of the first rectangle that holds the point, else the given "none" value. One
// template serves both tables because the type of "none" is taken from the table's own hit field.
template <class Table>
auto HitIn(const Table& table, QPoint p, decltype(table[0].hit) none) {
    for (const auto& r : table) {
        if (p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom) return r.hit;
    }
    return none;
}

}  // namespace

ClockHit CClockBand::ReleaseHitAt(QPoint p) { return HitIn(kReleaseHits, p, ClockHit::None); }

QRect CClockBand::StopSoundRect() {
    for (const auto& h : kReleaseHits) {
        if (h.hit == ClockHit::StopSound) return QRect(h.left, h.top, h.right - h.left, h.bottom - h.top);
    }
    return QRect();
}

CClockBand::DoubleClickHit CClockBand::DoubleClickHitAt(QPoint p) {
    return HitIn(kDoubleClickHits, p, DoubleClickHit::None);
}

// Takes a single area bit; a combination of bits matches no case and gives a null rectangle. Use
// AreaRegion for combinations.
QRect CClockBand::AreaRect(Area area) const {
    switch (area) {
        case kCalendar: return calendar_;
        case kDateLine: return dateLine_;
        case kHours: return hours_;
        case kMinutes: return minutes_;
        case kSeconds: return seconds_;
        case kBand: return band_;
    }
    return {};
}

QRegion CClockBand::AreaRegion(unsigned areas) const {
    // The band contains the other areas, so its bit makes the rest irrelevant. No bits at all give
    // an empty region.
    if (areas & kBand) return QRegion(band_);
    QRegion r;
    for (Area a : {kCalendar, kDateLine, kHours, kMinutes, kSeconds}) {
        if (areas & a) r += AreaRect(a);
    }
    return r;
}

void CClockBand::DrawShadowed(QPainter& p, QPoint topLeft, const QStaticText& text,
                              const QColor& colour) const {
    // A static text hangs from the top of its line.
    const QPoint at = topLeft - QPoint(0, numberLift_);
    p.setPen(kShadow);
    p.drawStaticText(at + QPoint(2, 2), text);
    p.setPen(colour);
    p.drawStaticText(at, text);
}

const QPixmap& CClockBand::BackgroundFor(qreal devicePixelRatio) const {
    if (devicePixelRatio <= 1.0) return background_;
    // The scaled picture is kept until a different ratio is asked for, for instance when the
    // window moves to another screen. An empty pixmap reports a ratio of 1, so the first request
    // above 1 always builds it.
    if (denseBackground_.devicePixelRatio() != devicePixelRatio) {
        const QSize size = (QSizeF(background_.size()) * devicePixelRatio).toSize();
        denseBackground_ = background_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        denseBackground_.setDevicePixelRatio(devicePixelRatio);
    }
    return denseBackground_;
}

// Returns the bits of the texts it drew, or 0 when the region misses the band. Any text the region
// touches is drawn whole; no clip is set here, so only the painter's own clip limits it.
unsigned CClockBand::Paint(QPainter& p, const QRegion& dirty, const State& s) const {
    const QRegion clip = dirty.intersected(band_);
    if (clip.isEmpty()) return 0;
    p.save();
    // The texts below are drawn at the device's own resolution.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap& background = BackgroundFor(ratio);
    for (const QRect& r : clip) {
        // The source rectangle counts the picture's own pixels.
        const QRectF source(QPointF(r.topLeft()) * background.devicePixelRatio(),
                            QSizeF(r.size()) * background.devicePixelRatio());
        // At a ratio of 2, a dirty strip 10 wide at x = 20 is taken from the 20 picture pixels
        // starting at x = 40.
        p.drawPixmap(QRectF(r), background, source);
    }

    unsigned painted = 0;
    // The texts must come after the background, which would otherwise erase them.
    PaintNumbers(p, clip, s, painted);
    if (clip.intersects(dateLine_)) {
        PaintDateLine(p, s);
        painted |= kDateLine;
    }
    if (clip.intersects(calendar_)) {
        PaintCalendar(p, s);
        painted |= kCalendar;
    }
    p.restore();
    return painted;
}

void CClockBand::PaintNumbers(QPainter& p, const QRegion& clip, const State& s, unsigned& painted) const {
    const bool hours = clip.intersects(hours_);
    const bool minutes = clip.intersects(minutes_);
    const bool seconds = clip.intersects(seconds_);
    if (!hours && !minutes && !seconds) return;
    // The time is split once, so all digits drawn in this call belong to the same moment.
    const std::tm t = common::LocalTm(s.time);
    p.setFont(numberFont_);
    if (hours) {
        const int h = DisplayedHour(t, s.dayStartHour);
        // The cast and the remainder keep the index within the 100 prepared texts whatever hour
        // comes back.
        DrawShadowed(p, hours_.topLeft(), hourDigits_[static_cast<size_t>(h) % 100], kYellow);
        painted |= kHours;
    }
    if (minutes) {
        DrawShadowed(p, minutes_.topLeft(), twoDigits_[static_cast<size_t>(t.tm_min) % 100], kYellow);
        painted |= kMinutes;
    }
    if (seconds) {
        // tm_sec may be 60 on a leap second; "%02d" of it is still two digits.
        DrawShadowed(p, seconds_.topLeft(), twoDigits_[static_cast<size_t>(t.tm_sec) % 100], kYellow);
        painted |= kSeconds;
    }
}

// Lays out all the numbers ahead of their first drawing. Painting is correct without it; a
// different font or transform at drawing time makes Qt lay the text out again.
void CClockBand::PrepareNumbers() {
    for (auto* texts : {&twoDigits_, &hourDigits_}) {
        for (QStaticText& t : *texts) t.prepare(QTransform(), numberFont_);
    }
}

void CClockBand::PaintDateLine(QPainter& p, const State& s) const {
    const DateLine line = MakeDateLine(s.time, s.dayStartHour);
    const QString text = Qs(line.text);
    // drawText takes the baseline, unlike the static texts of the digits, so the font's ascent is
    // added to the top of the area.
    const QPoint at(dateLine_.left(), dateLine_.top() + dateAscent_);
    p.setFont(dateFont_);
    p.setPen(kShadow);
    p.drawText(at + QPoint(2, 2), text);
    p.setPen(line.pink ? kPink : kYellow);
    p.drawText(at, text);
}

void CClockBand::PaintCalendar(QPainter& p, const State& s) const {
    const CalendarPage page = MakeCalendarPage(CalendarMonth(s.time, s.dayStartHour, s.calendarOffset));
    const int left = calendar_.left();
    const int top = calendar_.top() + calendarAscent_;
    p.setFont(calendarFont_);
    // Every calendar text is drawn twice, one pixel apart, for a bold look.
    auto twice = [&](int y, const QString& text, const QColor& colour) {
        p.setPen(colour);
        p.drawText(QPoint(left, top + y), text);
        p.drawText(QPoint(left + 1, top + y), text);
    };
    twice(0, Qs(page.heading), kCalendarInk);
    twice(12, Qs(page.weekdayLine), kCalendarInk);
    // Drawn over the same character in black at the left edge, which works only while Sunday is
    // the first column.
    twice(12, QStringLiteral("日"), kSunday);
    for (size_t i = 0; i < page.weeks.size(); ++i) {
        // The first week sits at 24 and each further one 11 lower: 35, 46, 57, 68, and 79 for a
        // sixth.
        const int y = i == 0 ? 24 : 35 + 11 * static_cast<int>(i - 1);
        const CalendarWeek& w = page.weeks[i];
        twice(y, Qs(w.text), kCalendarInk);
        // The red text starts at the same left edge as the week's line and so covers its
        // beginning.
        if (w.sundayRed) twice(y, Qs(w.sundayText), kSunday);
    }
}

// Compares two tick times and names the areas whose content may differ. With no earlier tick, or
// right after a restore, that is the whole band. dateLinePending is set whenever the date line is
// among them.
CClockBand::TickRepaint CClockBand::AreasForTick(time_t tickTime, time_t previousTickTime, int dayStartHour,
                                                 bool firstAfterRestore) {
    TickRepaint r;
    if (firstAfterRestore || previousTickTime <= 0) {
        r.areas = kBand;
        r.dateLinePending = true;
        return r;
    }
    // Ticks come twice a second, so many fall within a second already shown and need no repaint.
    if (tickTime == previousTickTime) return r;

    const std::tm now = common::LocalTm(tickTime);
    const std::tm before = common::LocalTm(previousTickTime);
    const bool dateChanged =
        now.tm_mday != before.tm_mday || now.tm_mon != before.tm_mon || now.tm_year != before.tm_year;
    // Each larger unit counts as a change of the smaller ones: from 09:10 one day to 09:10 the
    // next, after a sleep, hour and minute are equal but must still be repainted.
    const bool hourChanged = dateChanged || now.tm_hour != before.tm_hour;
    const bool minuteChanged = hourChanged || now.tm_min != before.tm_min;

    r.areas = kSeconds;
    // Comparing the minutes catches a tick that skipped second 0, such as 10:59:59 to 11:00:01.
    // The test for second 0 adds a repaint when the clock was set back within the same minute.
    if (minuteChanged || now.tm_sec == 0) r.areas |= kMinutes;
    if (hourChanged || (now.tm_sec == 0 && now.tm_min == 0)) {
        // The date line goes with the hour because its text depends on dayStartHour, so it can
        // turn at an hour other than midnight. The month test below uses offset 0, so it ignores
        // how far the calendar is paged.
        r.areas |= kHours | kDateLine;
        r.dateLinePending = true;
        // The calendar follows the logical day into a new month.
        if (!SameMonth(CalendarMonth(tickTime, dayStartHour, 0),
                       CalendarMonth(previousTickTime, dayStartHour, 0)))
            r.areas |= kCalendar;
    }
    return r;
}

}  // namespace chimko
