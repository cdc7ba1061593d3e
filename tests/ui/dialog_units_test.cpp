// Dialog templates: dialog units to pixels from the base units, the dialog
// font on every placed control whatever the application's default font, the
// tab order of the template, and the clipped-text check.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <climits>
#include <optional>

#include "chimko/ui/dialog_font.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/dialog_units.h"
#include "support/fake_prompt.h"

using platform::DialogBaseUnits;
using platform::DialogTemplate;

// Makes the struct known to Qt's meta-type system, through which addColumn and QFETCH store and
// read the base column.
Q_DECLARE_METATYPE(DialogBaseUnits)

class DialogUnitsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A desktop default that is nothing like the dialog font: controls
        // that fell back to it would show.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    }

    // Each row is a * b / c, rounded to the nearest integer with halves going away from zero. -1
    // stands for failure but is also a possible quotient, so a caller can't tell the two apart by
    // the result alone.
    void mulDivRoundsHalvesAwayFromZero_data() {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("result");
        QTest::newRow("exact") << 8 << 6 << 4 << 12;
        QTest::newRow("below half") << 5 << 7 << 4 << 9;        // 8.75
        QTest::newRow("half up") << 3 << 6 << 4 << 5;           // 4.5
        QTest::newRow("below half down") << 1 << 13 << 8 << 2;  // 1.625
        // -18 / 4 is -4.5 and becomes -5. Adding a half and cutting off, as for positive numbers,
        // would give -4. The rows after it put the minus sign in the other places.
        QTest::newRow("negative half") << -3 << 6 << 4 << -5;
        QTest::newRow("negative multiplier") << 3 << -6 << 4 << -5;
        QTest::newRow("both negative") << -3 << -6 << 4 << 5;
        QTest::newRow("negative divisor") << 5 << 1 << -2 << -3;
        // The product 6000000000 is beyond 32 bits although the quotient 1500000000 fits, so the
        // product must be formed in a wider type.
        QTest::newRow("no overflow in the product") << 2000000000 << 3 << 4 << 1500000000;
        // Here the quotient itself, 6000000000, doesn't fit an int, which gives -1 as a zero
        // divisor does.
        QTest::newRow("result too large") << 2000000000 << 3 << 1 << -1;
        QTest::newRow("divide by zero") << 7 << 3 << 0 << -1;
    }
    void mulDivRoundsHalvesAwayFromZero() {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(int, result);
        QCOMPARE(platform::MulDiv(a, b, c), result);
    }

    // Position and size are converted each by itself, not as edges. In the first row the left edge
    // 7 gives 10.5, so 11, and the width 261 gives 391.5, so 392. Taking the right edge instead,
    // 268 gives 402, and 402 - 11 would make the width 391.
    void dialogUnitsToPixels_data() {
        QTest::addColumn<DialogBaseUnits>("base");
        QTest::addColumn<QRect>("du");
        QTest::addColumn<QRect>("px");
        // x = MulDiv(x, baseX, 4), y = MulDiv(y, baseY, 8).
        QTest::newRow("6x12 edit") << DialogBaseUnits{6, 12} << QRect(7, 25, 261, 52)
                                   << QRect(11, 38, 392, 78);
        QTest::newRow("6x12 button") << DialogBaseUnits{6, 12} << QRect(218, 7, 50, 14)
                                     << QRect(327, 11, 75, 21);
        QTest::newRow("7x13 dialog") << DialogBaseUnits{7, 13} << QRect(0, 0, 275, 101)
                                     << QRect(0, 0, 481, 164);
        // Small values show the rounding of each part: 1 * 7 / 4 = 1.75 gives 2, 1 * 13 / 8 =
        // 1.625 gives 2, 3 * 7 / 4 = 5.25 gives 5 and 5 * 13 / 8 = 8.125 gives 8.
        QTest::newRow("7x13 small") << DialogBaseUnits{7, 13} << QRect(1, 1, 3, 5) << QRect(2, 2, 5, 8);
        QTest::newRow("8x16 exact") << DialogBaseUnits{8, 16} << QRect(4, 8, 4, 8) << QRect(8, 16, 8, 16);
    }
    void dialogUnitsToPixels() {
        QFETCH(DialogBaseUnits, base);
        QFETCH(QRect, du);
        QFETCH(QRect, px);
        QCOMPARE(platform::DialogUnitsToPixels(du, base), px);
    }

    void baseUnitsFollowTheFont() {
        // The letters' average width and the height grow with the font and are
        // those of the font passed in, not of the application's default.
        const QFont small = chimko::ChimkoDialogFont();
        // A copy that differs in size alone, so that any change in the base units comes from the
        // size.
        QFont large = small;
        large.setPixelSize(24);
        const DialogBaseUnits a = platform::BaseUnitsOf(small);
        const DialogBaseUnits b = platform::BaseUnitsOf(large);
        QCOMPARE(a.y, QFontMetrics(small).height());
        // A range and not one number, because the average depends on the metrics of the font in
        // use.
        QVERIFY2(a.x >= 4 && a.x <= 9, qPrintable(QString::number(a.x)));
        QVERIFY(b.x > a.x);
        QVERIFY(b.y > a.y);
        // baseX is the rounded half of (52 letters / 26): within one pixel of
        // the mean letter width.
        const double mean = QFontMetrics(large).horizontalAdvance(
                                QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                            52.0;
        // Two roundings separate b.x from the mean. An advance of 650 px gives 650 / 26 = 25,
        // whose rounded half is 13, while the mean is 12.5.
        QVERIFY2(qAbs(b.x - mean) <= 1.0, qPrintable(QStringLiteral("%1 vs %2").arg(b.x).arg(mean)));
    }

    void dialogFontIsTheMappedGothic() {
        // QFontInfo describes the font actually matched, whereas QFont only repeats the request.
        // If IPAPGothic isn't installed, the test fails here.
        const QFontInfo info(chimko::ChimkoDialogFont());
        QCOMPARE(info.family(), QStringLiteral("IPAPGothic"));
        QCOMPARE(info.pixelSize(), 12);  // 9 pt at 96 dots per inch
    }

    void placedControlsCarryTheDialogFont() {
        QDialog dlg;
        const QFont font = chimko::ChimkoDialogFont();
        // The size is in dialog units, like the arguments of Place, which returns the control it
        // was given, so that it can be created and placed in one expression.
        DialogTemplate t(&dlg, font, 120, 60);
        auto* label = t.Place(new QLabel(QStringLiteral("ラベル"), &dlg), 5, 5, 50, 8);
        auto* edit = t.Place(new QLineEdit(&dlg), 5, 15, 50, 14);
        auto* button = t.Place(new QPushButton(QStringLiteral("OK"), &dlg), 60, 40, 50, 14);
        auto* check = t.Place(new QCheckBox(QStringLiteral("有効"), &dlg), 60, 15, 50, 10);
        // Shown before the fonts are read, because widgets are polished at first show and a style
        // may still change their fonts then.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));

        const QFontInfo appFont(QApplication::font());
        // Guards the loop below: if the default resolved to the dialog font as well, a control
        // that fell back to it would go unnoticed.
        QVERIFY(appFont.family() != QStringLiteral("IPAPGothic"));
        for (QWidget* w : std::initializer_list<QWidget*>{&dlg, label, edit, button, check}) {
            const QFontInfo info(w->font());
            QCOMPARE(info.family(), QStringLiteral("IPAPGothic"));
            QCOMPARE(info.pixelSize(), 12);
        }
        // The client area and the controls come from the font's base units.
        const DialogBaseUnits base = platform::BaseUnitsOf(font);
        // Horizontal units are quarters of base.x and vertical ones eighths of base.y. With a base
        // of 6 by 12, 120 by 60 units would be 180 by 90 pixels.
        QCOMPARE(dlg.size(), QSize(platform::MulDiv(120, base.x, 4), platform::MulDiv(60, base.y, 8)));
        QCOMPARE(t.ClientSize(), dlg.size());
        QCOMPARE(button->geometry(), platform::DialogUnitsToPixels(QRect(60, 40, 50, 14), base));
        QCOMPARE(label->geometry(), t.Rect(5, 5, 50, 8));
    }

    void tabOrderIsThePlacingOrder() {
        QDialog dlg;
        DialogTemplate t(&dlg, chimko::ChimkoDialogFont(), 100, 60);
        // Created in one order, placed in another: the tab order is the placing order.
        auto* a = new QLineEdit(&dlg);
        auto* b = new QLineEdit(&dlg);
        auto* c = new QPushButton(QStringLiteral("OK"), &dlg);
        t.Place(c, 5, 40, 40, 14);
        t.Place(new QLabel(QStringLiteral("x"), &dlg), 5, 2, 20, 8);  // takes no focus
        t.Place(a, 5, 5, 40, 14);
        t.Place(b, 5, 22, 40, 14);
        QWidget* w = c;
        // The focus chain also holds widgets that Tab doesn't stop at, such as the label, so these
        // are stepped over. The chain is a ring, and the line edits in it accept Tab, so the loop
        // ends.
        auto next = [](QWidget* from) {
            QWidget* n = from->nextInFocusChain();
            while (!(n->focusPolicy() & Qt::TabFocus)) n = n->nextInFocusChain();
            return n;
        };
        // The assignment moves w along, so each comparison starts from the control found by the
        // one before. The last one wraps round to c.
        QCOMPARE(w = next(w), static_cast<QWidget*>(a));
        QCOMPARE(w = next(w), static_cast<QWidget*>(b));
        QCOMPARE(next(w), static_cast<QWidget*>(c));
    }

    void clippedTextsAreListed() {
        QDialog dlg;
        DialogTemplate t(&dlg, chimko::ChimkoDialogFont(), 200, 100);
        const QString longText = QStringLiteral("通知先コンピュータ名の登録");
        // The three labels carry the same text, so only the box decides: too narrow, large enough,
        // then too low.
        auto* narrowLabel = t.Place(new QLabel(longText, &dlg), 5, 5, 30, 8);
        auto* wideLabel = t.Place(new QLabel(longText, &dlg), 5, 15, 150, 8);
        auto* shortLabel = t.Place(new QLabel(longText, &dlg), 5, 25, 150, 4);  // too low
        auto* narrowButton = t.Place(new QPushButton(QStringLiteral("キャンセルする"), &dlg), 5, 35, 20, 14);
        auto* wideButton = t.Place(new QPushButton(QStringLiteral("キャンセル"), &dlg), 5, 50, 60, 14);
        auto* edit =
            t.Place(new QLineEdit(QStringLiteral("Chimko からのメッセージです"), &dlg), 5, 70, 40, 14);
        auto* hidden = t.Place(new QPushButton(QStringLiteral("Button1 Button1"), &dlg), 100, 70, 10, 14);
        // Hidden only after it was placed, so it has a size its text can be measured against.
        hidden->hide();
        narrowLabel->setObjectName(QStringLiteral("narrowLabel"));

        QVERIFY(!platform::TextFits(narrowLabel));
        QVERIFY(platform::TextFits(wideLabel));
        QVERIFY(!platform::TextFits(shortLabel));
        QVERIFY(!platform::TextFits(narrowButton));
        QVERIFY(platform::TextFits(wideButton));
        QVERIFY(!platform::TextFits(edit));
        const QStringList misfits = platform::ControlsWithClippedText(&dlg);
        // The five are the narrow and the low label, the narrow button, the edit and the hidden
        // button.
        QCOMPARE(misfits.size(), 5);  // the hidden button counts too
        // The line starts with the object name set above, followed by the quoted text. The narrow
        // label, placed first, is also listed first.
        QVERIFY2(misfits[0].startsWith(QStringLiteral("narrowLabel \"通知先")), qPrintable(misfits[0]));
        QVERIFY2(misfits[0].contains(QStringLiteral("wide")), qPrintable(misfits[0]));
    }

    // Blanks may surround the number but not split it, and one sign may lead. A number beyond int
    // is refused, not clamped, as 2147483648 shows. Only ASCII decimal digits count.
    void dialogIntegers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << QStringLiteral("9912") << true << 9912;
        QTest::newRow("blanks around") << QStringLiteral(" \t42 ") << true << 42;
        QTest::newRow("signs") << QStringLiteral("-17") << true << -17;
        QTest::newRow("plus") << QStringLiteral("+5") << true << 5;
        QTest::newRow("int min") << QStringLiteral("-2147483648") << true << INT_MIN;
        QTest::newRow("int max") << QStringLiteral("2147483647") << true << INT_MAX;
        QTest::newRow("beyond int") << QStringLiteral("2147483648") << false << 0;
        QTest::newRow("empty") << QString() << false << 0;
        QTest::newRow("sign only") << QStringLiteral("-") << false << 0;
        QTest::newRow("blank inside") << QStringLiteral("1 2") << false << 0;
        QTest::newRow("hex") << QStringLiteral("0x10") << false << 0;
        QTest::newRow("full-width digits") << QStringLiteral("１２") << false << 0;
    }
    void dialogIntegers() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const std::optional<int> parsed = platform::ParseDialogInt(text);
        QCOMPARE(parsed.has_value(), valid);
        // For refused texts the value column is just a filler; with no result there is nothing to
        // compare it with.
        if (valid) QCOMPARE(*parsed, value);
    }

    void rangeCheckStopsAtTheFirstFailure() {
        FakePrompt prompt;
        QDialog dlg;
        auto* hour = new QLineEdit(QStringLiteral("24"), &dlg);
        auto* minute = new QLineEdit(QStringLiteral("x"), &dlg);
        // Start values that differ from anything typed, so that a write after a failed check would
        // show.
        int h = 7, m = 8;
        platform::DialogExchange dx(prompt);
        QVERIFY(!dx.IntInRange(hour, h, 0, 23));
        // "x" would fail by itself too, but the exchange has already failed. The call returns
        // false without a second message, which is why one prompt is expected below.
        QVERIFY(!dx.Int(minute, m));  // not checked after the first failure
        QVERIFY(!dx.Ok());
        QCOMPARE(h, 7);
        QCOMPARE(m, 8);
        QCOMPARE(prompt.shown.size(), size_t(1));
        QCOMPARE(prompt.shown[0].text, std::string("0 から 23 までの整数を入力してください。"));
        // The focus is put on the field that failed, ready for correction.
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(hour));

        // A new exchange is needed because a failed one stays failed. 23 then passes, as the upper
        // limit belongs to the range.
        platform::DialogExchange second(prompt);
        hour->setText(QStringLiteral("23"));
        QVERIFY(second.IntInRange(hour, h, 0, 23));
        // Text that is no integer gets a message of its own, without the limits. The prompt is
        // shared by both exchanges, so the newest message is the last one.
        QVERIFY(!second.IntInRange(minute, m, 0, 59));
        QCOMPARE(h, 23);
        QCOMPARE(prompt.shown.back().text, std::string("整数を入力してください。"));
    }
};

QTEST_MAIN(DialogUnitsTest)
#include "dialog_units_test.moc"
