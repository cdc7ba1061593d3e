// Fitting fixed layouts to a font's line (platform/qt/text_fit.h): an edit,
// an editable combo and a date edit with a drop-down calendar get exactly the
// line of their font and do not move while it already fits; group boxes side
// by side whose titles need more room share one band of new rows.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QtTest>
#include <functional>

#include "platform/qt/text_fit.h"

namespace {

// The room a line edit has for its text: its contents less the edit's own
// margin of a pixel above and below the line.
int EditTextHeight(const QLineEdit* edit) {
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->contentsRect();
    opt.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    return room.marginsRemoved(edit->textMargins()).height() - 2;
}

QFont FontOfPixels(int pixels) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    return font;
}

using MakeControl = std::function<QWidget*(QWidget*)>;

}  // namespace

Q_DECLARE_METATYPE(MakeControl)

class TextFitTest : public QObject {
    Q_OBJECT

private slots:
    void editsGetTheLineOfTheirFont_data() {
        QTest::addColumn<MakeControl>("make");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("moves");
        const MakeControl edit = [](QWidget* form) { return new QLineEdit(QStringLiteral("12"), form); };
        const MakeControl combo = [](QWidget* form) {
            auto* c = new QComboBox(form);
            c->setEditable(true);
            c->addItem(QStringLiteral("日"));
            return c;
        };
        const MakeControl date = [](QWidget* form) {
            auto* d = new QDateEdit(QDate(2026, 12, 14), form);
            d->setCalendarPopup(true);
            return d;
        };
        // 12 pixels: a line of 14, which the 20 rows hold.
        QTest::newRow("edit, line fits") << edit << 12 << false;
        QTest::newRow("edit, taller line") << edit << 16 << true;
        QTest::newRow("editable combo, line fits") << combo << 12 << false;
        QTest::newRow("editable combo, taller line") << combo << 16 << true;
        QTest::newRow("date edit with calendar, line fits") << date << 12 << false;
        QTest::newRow("date edit with calendar, taller line") << date << 16 << true;
    }

    void editsGetTheLineOfTheirFont() {
        QFETCH(MakeControl, make);
        QFETCH(int, pixels);
        QFETCH(bool, moves);
        QWidget form;
        form.setFont(FontOfPixels(pixels));
        form.resize(300, 120);
        QWidget* control = make(&form);
        const QRect placed(20, 50, 150, 20);
        control->setGeometry(placed);
        const int height = platform::FitControlsToText(&form, {control}, 120);
        QCOMPARE(height, 120);  // the room around it is enough
        QCOMPARE(control->geometry() == placed, !moves);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* line = qobject_cast<QLineEdit*>(control);
        if (!line) line = control->findChild<QLineEdit*>();
        QVERIFY(line);
        const int lineHeight = QFontMetrics(line->font()).height();
        if (moves) {
            QCOMPARE(EditTextHeight(line), lineHeight);
        } else {
            QVERIFY(EditTextHeight(line) >= lineHeight);
        }
    }

    // Two group boxes side by side, the right one's first control higher:
    // the rows that clear its title move the left box's controls down with
    // it, and the left box needs no rows of its own.
    void groupTitlesSideBySideShareTheirRows() {
        QWidget form;
        form.resize(400, 200);
        auto* left = new QGroupBox(QStringLiteral("■左■"), &form);
        auto* right = new QGroupBox(QStringLiteral("■右■"), &form);
        left->setFont(FontOfPixels(24));
        right->setFont(FontOfPixels(24));
        left->setGeometry(0, 0, 190, 150);
        right->setGeometry(200, 0, 190, 150);
        auto* inLeft = new QWidget(&form);
        auto* inRight = new QWidget(&form);
        auto* below = new QWidget(&form);
        inLeft->setGeometry(10, 20, 50, 10);
        inRight->setGeometry(210, 16, 50, 10);
        below->setGeometry(10, 160, 50, 10);

        const int height = platform::FitControlsToText(&form, {left, right, inLeft, inRight, below}, 200);
        const int band = inRight->y() - 16;
        QVERIFY2(band > 4, "the titles need more room than the layout gives them");
        QCOMPARE(height, 200 + band);
        QCOMPARE(inLeft->y(), 20 + band);
        QCOMPARE(below->y(), 160 + band);
        QCOMPARE(left->geometry(), QRect(0, 0, 190, 150 + band));
        QCOMPARE(right->geometry(), QRect(200, 0, 190, 150 + band));
    }
};

QTEST_MAIN(TextFitTest)
#include "text_fit_test.moc"
