// CClockBand: paints the 434 x 115 top band of the main view (background
// picture, big shadowed numbers, date line, month calendar) onto a painter the
// view hands it, and tells the view which areas a clock tick has to renew.
// Not a widget: the view owns one and calls it from its paint event.
#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QStaticText>
#include <array>
#include <ctime>

#include "chimko/scheduler/clock_texts.h"

class QPainter;

namespace chimko {

// Resource paths (chimko/ui/resources/chimko.qrc).
inline constexpr char kClockBandPicturePath[] = ":/chimko/clock_band.png";  // 434 x 115
inline constexpr char kAppIconPath[] = ":/chimko/icon.png";                 // 256 x 256
inline constexpr char kAppIconSmallPath[] = ":/chimko/icon64.png";          // 64 x 64
// The same pictures as raw 32-bit pixels, which the program uses: no decoding
// at start-up.
inline constexpr char kClockBandRawPath[] = ":/chimko/clock_band.rgb32";
inline constexpr char kAppIconRawPath[] = ":/chimko/icon256.argb32";
inline constexpr char kAppIconSmallRawPath[] = ":/chimko/icon64.argb32";

// A picture stored as raw pixels (QImage's in-memory layout, rows without
// padding) in the resources; a null image if it is missing or of another size.
QImage RawResourceImage(const char* path, int width, int height, QImage::Format format);

// Makes the resources of the chimko_ui library available (they live in a static
// library, so the executable must pull them in). Safe to call more than once.
void InitChimkoResources();

// Maps the Windows font names the program asks for ("MS UI Gothic",
// "ＭＳ ゴシック", ...) to the IPA fonts. Call once after the QApplication is
// created and before any font is used. Safe to call more than once.
void InstallFontSubstitutions();

// The application icon in both sizes (the tray's icon).
QIcon ChimkoAppIcon();

// The icon of the program's windows: the 64-pixel picture only. Every window
// sends its icon's pixels to the X server when it is created (_NET_WM_ICON),
// and the 256-pixel one alone is 256 KB, for each window and each bell's
// message window; the large picture reaches the desktop through the installed
// icon theme instead.
QIcon ChimkoWindowIcon();

class CClockBand {
public:
    static constexpr int kWidth = 434;
    static constexpr int kHeight = 115;

    // Areas of the band, as bits so that several can be passed at once.
    enum Area : unsigned {
        kCalendar = 1u << 0,
        kDateLine = 1u << 1,
        kHours = 1u << 2,
        kMinutes = 1u << 3,
        kSeconds = 1u << 4,
        kBand = 1u << 5,
    };

    // What the band shows. time is the tick's time for a tick's paint and the
    // current time otherwise.
    struct State {
        time_t time = 0;
        int dayStartHour = 5;
        int calendarOffset = 0;
    };

    // Which areas a tick has to invalidate.
    struct TickRepaint {
        unsigned areas = 0;            // Area bits; kBand alone means the whole band
        bool dateLinePending = false;  // the date line is among them
    };

    // Creates the fonts, measures the date line's text height H and loads the
    // background picture. Needs a QGuiApplication.
    CClockBand();

    // H: text height of the date line font (its template line, see
    // platform/qt/text_fit.h); the number areas hang below it.
    int TextHeight() const { return textHeight_; }

    // The rectangle of one area (a single bit), right and bottom exclusive.
    QRect AreaRect(Area area) const;
    // The union of the areas in a bit set.
    QRegion AreaRegion(unsigned areas) const;

    const QPixmap& Background() const { return background_; }

    // Paints the part of the band inside dirty: the background picture copied one
    // to one under every dirty rectangle, then each number, the date line and the
    // calendar whose area meets dirty. Returns the Area bits it drew, so the view
    // can clear its pending flags (kDateLine: the date line was renewed).
    unsigned Paint(QPainter& painter, const QRegion& dirty, const State& state) const;

    // Lays out every number the clock can show (otherwise each is laid out
    // when it is first drawn, so the first minute after a start shapes a new
    // number every second). For the time after the window is up.
    void PrepareNumbers();

    // The areas a tick at tickTime renews, given the tick before it
    // (previousTickTime, 0 if none). The whole band after the frame was restored
    // or when there was no earlier tick; nothing when the time shown has not
    // changed (the second tick of a second); else the seconds, the minutes when
    // the minute changed (or the seconds are 0), the hours and the date line when
    // the hour or the date changed (or at the full hour), and the calendar when
    // the logical day moved into another month.
    // Where a released mouse button lands: the calendar heading's "<", month
    // and ">" pick a month, the stop mark in the picture's bottom-right corner
    // stops the sound.
    static ClockHit ReleaseHitAt(QPoint p);
    // Where the stop mark is (the place of the view's stop button).
    static QRect StopSoundRect();

    // What a left double-click on the form does there: over the date line or
    // the time digits the whole band is repainted; over the strip between the
    // calendar and the clock the window is minimised.
    enum class DoubleClickHit { None, RepaintBand, Minimize };
    static DoubleClickHit DoubleClickHitAt(QPoint p);

    static TickRepaint AreasForTick(time_t tickTime, time_t previousTickTime, int dayStartHour,
                                    bool firstAfterRestore);

private:
    void PaintNumbers(QPainter& p, const QRegion& dirty, const State& s, unsigned& painted) const;
    void PaintDateLine(QPainter& p, const State& s) const;
    void PaintCalendar(QPainter& p, const State& s) const;
    void DrawShadowed(QPainter& p, QPoint topLeft, const QStaticText& text, const QColor& colour) const;

    QFont numberFont_, dateFont_, calendarFont_;
    int dateAscent_ = 0;
    int calendarAscent_ = 0;
    int numberLift_ = 0;  // the number font's ascent above the template line's
    int textHeight_ = 0;
    QRect calendar_, dateLine_, hours_, minutes_, seconds_, band_;
    QPixmap background_;
    // The picture for a screen of more than one device pixel per pixel
    // (scaled smoothly once, on the first paint there), so that only the
    // picture is scaled and never the texts drawn over it.
    mutable QPixmap denseBackground_;
    const QPixmap& BackgroundFor(qreal devicePixelRatio) const;
    // "%02d" and "%2d" of 0..99, laid out once in the number font.
    std::array<QStaticText, 100> twoDigits_;
    std::array<QStaticText, 100> hourDigits_;
};

}  // namespace chimko
