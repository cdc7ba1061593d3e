/*
 * Describes the clock view, the status line and the choice boxes to screen readers through Qt's
 * accessibility interfaces. Once installed, the factory picks a wrapper by class name. The view's
 * wrapper lists its real child widgets first and then one part for each painted area it announces,
 * since those areas are not widgets. Texts are worked out at each request from the live view or
 * widget, so there is no copy to keep up to date.
 */
#include "chimko/ui/accessible_view.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>
#include <functional>

#include "chimko/scheduler/clock_texts.h"
#include "chimko/store/alarm_options.h"
#include "chimko/ui/chimko_view.h"
#include "chimko/ui/choice_buttons.h"
#include "chimko/ui/clock_band.h"
#include "chimko/ui/status_line.h"
#include "common/local_time.h"
#include "platform/qt/accessible_names.h"

namespace chimko {
namespace {

// A text that is read, never edited: no caret, no selection.
class ReadOnlyText : public QAccessibleTextInterface {
public:
    // The one method a subclass has to supply; length and substrings come from it, so they follow
    // the text as it changes.
    virtual QString Content() const = 0;

    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString s = Content();
        // A negative end, or one past the text, means up to the end: text(2, -1) of "10時05分30秒"
        // gives "時05分30秒".
        if (end < 0 || end > s.size()) end = static_cast<int>(s.size());
        return start < 0 || start >= end ? QString() : s.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(Content().size()); }
    // No geometry is known for single characters, hence the empty rectangle here and the -1 from
    // offsetAtPoint.
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // Reports an empty range at offset with no attributes; both outputs are set so that the caller
    // reads no stale values.
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return QString();
    }
};

// The three areas of the time are announced as one part, which is registered under kHours.
constexpr unsigned kNumbers = CClockBand::kHours | CClockBand::kMinutes | CClockBand::kSeconds;

// One painted area of the band.
class BandPart final : public QAccessibleInterface, public ReadOnlyText {
public:
    BandPart(CChimkoView* view, CClockBand::Area area, const char* name, std::function<QString()> value)
        : view_(view), area_(area), name_(QString::fromUtf8(name)), value_(std::move(value)) {}

    // value_ holds a plain pointer to the view, so it may be called only while view_ shows that
    // the view still exists.
    QString Content() const override { return view_ ? value_() : QString(); }

    bool isValid() const override { return !view_.isNull(); }
    // A part has no QObject behind it, which is why AccessibleView must register it by hand.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: return name_;
            // Both kinds return the text, so a reader that asks for just one of them still gets
            // it.
            case QAccessible::Value:
            case QAccessible::Description: return Content();
            default: return QString();
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!view_) return QRect();
        // The band works in view coordinates, while Qt expects screen coordinates; only the corner
        // has to be mapped.
        const QRect r = Rect();
        return QRect(view_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        // An area also counts as invisible when the view is too short to reach its bottom edge.
        if (!view_ || !view_->isVisible() || view_->height() < Rect().bottom()) s.invisible = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast matters: the text interface is a second base class, so its address differs from
        // this, and the void* result would lose that adjustment.
        return t == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
    }

    // The area in the view; the numbers read as one.
    QRect Rect() const {
        // The band is fetched from the view each time and may be null, which gives an empty
        // rectangle.
        const CClockBand* band = view_ ? view_->Band() : nullptr;
        if (!band) return QRect();
        if (area_ == CClockBand::kHours) return band->AreaRegion(kNumbers).boundingRect();
        return band->AreaRect(area_);
    }

private:
    QPointer<CChimkoView> view_;
    CClockBand::Area area_;
    QString name_;
    std::function<QString()> value_;
};

// Adds the painted areas to the children that QAccessibleWidget already reports. Indexes run over
// the child widgets first and the parts after them; childCount, child and indexOfChild must all
// keep to that order.
class AccessibleView final : public QAccessibleWidget {
public:
    explicit AccessibleView(CChimkoView* view) : QAccessibleWidget(view, QAccessible::Client) {
        // The parts copy these two lambdas through [=], so they remain usable after the
        // constructor returns. Clock and day start are read anew at each request.
        auto now = [view] { return view->Document().Clock().Now(); };
        auto dayStart = [view] { return DayStartHour(view->Document().options); };
        Add(new BandPart(view, CClockBand::kHours, "現在時刻", [=] {
            const std::tm t = common::LocalTm(now());
            return QString::asprintf("%d時%02d分%02d秒", DisplayedHour(t, dayStart()), t.tm_min, t.tm_sec);
        }));
        Add(new BandPart(view, CClockBand::kDateLine, "日付",
                         [=] { return QString::fromStdString(MakeDateLine(now(), dayStart()).text); }));
        Add(new BandPart(view, CClockBand::kCalendar, "カレンダー", [=] {
            // The offset is read at request time too, so the month follows the view without any
            // notice to this object.
            const YearMonth m = CalendarMonth(now(), dayStart(), view->CalendarOffset());
            return QString::asprintf("%d年%d月", m.year, m.month);
        }));
    }
    ~AccessibleView() override {
        // Registration gave the parts to Qt, and deleting by id destroys them; deleting the
        // pointers in parts_ as well would free them twice.
        for (QAccessible::Id id : ids_) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override {
        return QAccessibleWidget::childCount() + static_cast<int>(parts_.size());
    }
    QAccessibleInterface* child(int index) const override {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets) return QAccessibleWidget::child(index);
        // With two child widgets, index 3 gives parts_[1], the date line, and index 5 is past the
        // end and gives null.
        const int i = index - widgets;
        return i < static_cast<int>(parts_.size()) ? parts_[i] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (size_t i = 0; i < parts_.size(); ++i) {
            if (parts_[i] == child) return QAccessibleWidget::childCount() + static_cast<int>(i);
        }
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // A child widget lying over a painted area wins. x and y are screen coordinates, as is the
        // rectangle of a part.
        if (QAccessibleInterface* w = QAccessibleWidget::childAt(x, y)) return w;
        for (BandPart* p : parts_) {
            if (p->rect().contains(x, y)) return p;
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return QStringLiteral("時計");
        return QAccessibleWidget::text(t);
    }

private:
    void Add(BandPart* part) {
        parts_.push_back(part);
        // From here on Qt owns the part; the id is kept for the destructor.
        ids_.push_back(QAccessible::registerAccessibleInterface(part));
    }
    std::vector<BandPart*> parts_;
    std::vector<QAccessible::Id> ids_;
};

// Joins two bases that each have a text(): the one by kind is overridden here, the one by
// character range comes from ReadOnlyText.
class AccessibleStatusLine final : public QAccessibleWidget, public ReadOnlyText {
public:
    explicit AccessibleStatusLine(CStatusLine* line) : QAccessibleWidget(line, QAccessible::StaticText) {}
    // The cast relies on ViewFactory, which creates this wrapper only for a CStatusLine.
    QString Content() const override { return static_cast<CStatusLine*>(widget())->text(); }
    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: return QStringLiteral("次のアラーム");
            case QAccessible::Value:
            case QAccessible::Description: return Content();
            default: return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        // Other interfaces, such as the one for actions, still come from the widget's base class.
        return QAccessibleWidget::interface_cast(t);
    }
};

// One box of a choice (chimko/ui/choice_buttons.h), as a radio button.
class AccessibleChoice final : public QAccessibleWidget {
public:
    explicit AccessibleChoice(QAbstractButton* b) : QAccessibleWidget(b, QAccessible::RadioButton) {}
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }

    QString text(QAccessible::Text t) const override {
        // A name set on the widget takes precedence; only without one is the button's caption
        // used.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return platform::AccessibleNameOf(Button()->text());
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = Button()->isChecked();
        return s;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // Offered first, and only while the button is enabled. doAction checks again, because the
        // button may be disabled after the list was read.
        if (Button()->isEnabled()) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            // click() emits the button's signals as a mouse click does, so the program reacts in
            // the same way.
            if (Button()->isEnabled()) Button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

// Qt passes the class name of the object, and the comparison with it is what makes each
// static_cast valid. Null leaves the object to other factories. Renaming or moving one of these
// classes means changing its string here, or it silently gets Qt's standard interface.
QAccessibleInterface* ViewFactory(const QString& key, QObject* object) {
    // Both kinds of box are announced as radio buttons, the check box included.
    if (key == QLatin1String("chimko::CChoiceRadioButton") || key == QLatin1String("chimko::CChoiceCheckBox"))
        return new AccessibleChoice(static_cast<QAbstractButton*>(object));
    if (key == QLatin1String("chimko::CChimkoView"))
        return new AccessibleView(static_cast<CChimkoView*>(object));
    if (key == QLatin1String("chimko::CStatusLine"))
        return new AccessibleStatusLine(static_cast<CStatusLine*>(object));
    return nullptr;
}

}  // namespace

// Calls after the first do nothing. Install before the widgets are first queried: Qt keeps the
// interface it once made for an object.
void InstallViewAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(ViewFactory);
}

}  // namespace chimko
