// Names of a dialog's controls from the labels around them, on a small form
// laid out as the templates lay out theirs.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

#include "platform/qt/accessible_names.h"

class AccessibleNamesTest : public QObject {
    Q_OBJECT

    template <class W>
    static W* At(W* w, int x, int y, int width, int height = 20) {
        w->setGeometry(x, y, width, height);
        return w;
    }

private slots:
    void NamesComeFromTheLabelsAround() {
        QWidget form;
        // "今から [  ] 分後に": the label on the left and the unit word right after.
        At(new QLabel(QStringLiteral("今から"), &form), 10, 10, 40);
        auto* fromNow = At(new QLineEdit(&form), 52, 10, 40);
        At(new QLabel(QStringLiteral("分後に"), &form), 110, 10, 40);
        auto* arrows = At(new QWidget(&form), 92, 10, 16);
        auto* up = new QToolButton(arrows);
        up->setArrowType(Qt::UpArrow);
        auto* down = new QToolButton(arrows);
        down->setArrowType(Qt::DownArrow);
        // A label above its combo box, another beside it that is no unit word.
        At(new QLabel(QStringLiteral("設定時間"), &form), 10, 40, 60, 16);
        auto* combo = At(new QComboBox(&form), 10, 58, 60);
        combo->setEditable(true);
        At(new QLabel(QStringLiteral("長い説明の文です"), &form), 72, 58, 100);
        // A label that names its buddy, far from it.
        auto* buddyLabel = At(new QLabel(QStringLiteral("■タイトル(&T)■"), &form), 10, 200, 80);
        auto* title = At(new QLineEdit(&form), 300, 100, 80);
        buddyLabel->setBuddy(title);
        // An edit alone in a group box; one with a name of its own.
        auto* group = At(new QGroupBox(QStringLiteral("★送信先★"), &form), 10, 240, 200, 60);
        auto* inGroup = At(new QLineEdit(group), 10, 25, 100);
        auto* own = At(new QLineEdit(&form), 300, 10, 40);
        own->setAccessibleName(QStringLiteral("自前の名前"));

        platform::NameControlsFromLabels(&form);

        QCOMPARE(fromNow->accessibleName(), QStringLiteral("今から 分後に"));
        QCOMPARE(up->accessibleName(), QStringLiteral("今から 分後に 増やす"));
        QCOMPARE(down->accessibleName(), QStringLiteral("今から 分後に 減らす"));
        QCOMPARE(combo->accessibleName(), QStringLiteral("設定時間"));
        QCOMPARE(combo->lineEdit()->accessibleName(), QStringLiteral("設定時間"));
        QCOMPARE(title->accessibleName(), QStringLiteral("タイトル"));
        QCOMPARE(inGroup->accessibleName(), QStringLiteral("送信先"));
        QCOMPARE(own->accessibleName(), QStringLiteral("自前の名前"));
    }

    void CaptionsLoseTheirMarks() {
        const std::pair<const char*, const char*> cases[] = {
            {"ﾌｧｲﾙ(&F)", "ﾌｧｲﾙ"},
            {"本鈴&&予鈴", "本鈴&予鈴"},
            {"■設定タイトル■", "設定タイトル"},
            {"  ★キッチンタイマー用★ ", "キッチンタイマー用"},
        };
        for (const auto& [caption, name] : cases) {
            QCOMPARE(platform::AccessibleNameOf(QString::fromUtf8(caption)), QString::fromUtf8(name));
        }
    }
};

QTEST_MAIN(AccessibleNamesTest)
#include "accessible_names_test.moc"
