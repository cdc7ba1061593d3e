// The floors of the window benchmark: a Qt program with one window of the main
// window's size and nothing else, so that Chimko's start-up, memory and CPU
// time can be read next to what Qt and the X connection cost by themselves.
//   bare_qt_window          an empty window
//   bare_qt_window --clock  the same window with a label that shows the time,
//                           renewed on a timer aligned to every .000 and .500
//                           of the wall clock (Chimko's heartbeat, and nothing
//                           else)
//   bare_qt_window --widgets  a main window made of the kinds of widgets
//                           Chimko's is made of, with Japanese texts in the
//                           same fonts: a menu bar of five menus, a tab bar,
//                           two lists of five columns and fifty rows, buttons,
//                           line edits and a clock in large digits. Not a
//                           target: it shows how much of Chimko's start-up and
//                           memory the toolkit's widgets and fonts take by
//                           themselves.
//   bare_qt_window --texts  the empty window painting the texts Chimko's window
//                           shows (clock digits, menu and tab titles, a screen of
//                           list rows, button labels) in the same fonts, with no
//                           child widgets: what text alone costs. Not a target
//                           either.
#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <cstring>
#include <ctime>

namespace {

int MsToNextHalfSecond() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long phase = (now.tv_nsec / 1000) % 500000;
    return static_cast<int>((500000 - phase + 999) / 1000);
}

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The texts both of Chimko's stand-ins show: its menus (title, then items), the
// status line, the tab titles, the lists' columns and rows, the buttons.
const char* const kMenus[][7] = {
    {"ﾌｧｲﾙ(&F)", "アラーム設定情報書出 全て", "アラーム設定情報書出 有効のみ", "設定ファイル再読込",
     "プログラムフォルダーを開く", "ミニサイズ表示", "終了(&X)"},
    {"ウィングタップ＆ツール(&T)", "ウィングタップ起動", "送信記録", "アドレス帳", "ツール設定", "通知先設定",
     "サウンド確認"},
    {"キッチンタイマー(&K)", "台所標準タイマー", "本鈴イベントタイマー", "予鈴イベントタイマー", "全て停止",
     "3分", "5分"},
    {"設定(&S)", "オプション", "アラーム設定 新規(&N)", "デスクトップにも通知する(&D)", "ログイン時に起動",
     "休日設定", "日の始まり"},
    {"ﾍﾙﾌﾟ(&H)", "ユーザーガイド", "サポート ページ", "バージョン情報", "更新履歴", "ライセンス",
     "問い合わせ"},
};
const char kStatusText[] = "♪残り 37分00秒 *04 ベンチ設定04 定時の確認";
const char* const kTabs[] = {"アラーム実行予定表", "アラーム設定一覧表"};
const char* const kButtons[] = {"日時表示切替", "鈴種表示切替", "コピー", "貼付"};

QStringList Columns() {
    return {QStringLiteral("No"), U("実行 年月日"), U("時刻"), QStringLiteral("Event"), U("タイトル名")};
}

QStringList Row(int i) {
    return {
        QStringLiteral("*%1").arg(i, 2, 10, QLatin1Char('0')), U("26/12/15(火)"),
        QStringLiteral("%1:%2").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i * 7 % 60, 2, 10, QLatin1Char('0')),
        U("S___"), U("ベンチ設定%1 定時の確認").arg(i, 2, 10, QLatin1Char('0'))};
}

QTreeWidget* List(QWidget* parent, const QRect& place) {
    auto* list = new QTreeWidget(parent);
    list->setGeometry(place);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setHeaderLabels(Columns());
    QList<QTreeWidgetItem*> rows;
    for (int i = 1; i <= 50; ++i) rows.push_back(new QTreeWidgetItem(Row(i)));
    list->addTopLevelItems(rows);
    for (int c = 0; c < 4; ++c) list->setColumnWidth(c, 60);
    return list;
}

// Chimko's main window in kind, not in look.
void MakeWidgets(QMainWindow& window) {
    QApplication::setFont(QFont(QStringLiteral("IPAPGothic"), 9));
    // Chimko's menu bar style, with which its five menus fit the window.
    window.menuBar()->setStyleSheet(
        QStringLiteral("QMenuBar { spacing: 0px; } QMenuBar::item { padding: 2px 3px; }"));
    for (const auto& m : kMenus) {
        QMenu* menu = window.menuBar()->addMenu(U(m[0]));
        for (int i = 1; i < 7; ++i) menu->addAction(U(m[i]));
    }
    auto* view = new QWidget;
    window.setCentralWidget(view);
    auto* clock = new QLabel(view);
    QFont digits(QStringLiteral("IPAGothic"));
    digits.setPixelSize(36);
    clock->setFont(digits);
    clock->setGeometry(200, 20, 230, 48);
    auto* status = new QLineEdit(U(kStatusText), view);
    status->setReadOnly(true);
    status->setGeometry(0, 90, 380, 25);
    auto* tab = new QTabWidget(view);
    tab->setGeometry(4, 120, 436, 240);
    for (const char* title : kTabs) tab->addTab(new QWidget, U(title));
    QFont fixed(QStringLiteral("IPAGothic"), 9);
    List(view, QRect(8, 170, 428, 180))->setFont(fixed);
    List(view, QRect(8, 170, 428, 180))->hide();
    int x = 4;
    for (const char* b : kButtons) {
        auto* button = new QPushButton(U(b), view);
        button->setGeometry(x, 362, 90, 22);
        x += 96;
    }
    new QLineEdit(view);
    auto* timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout,
                     [clock] { clock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); });
    timer->start(500);
    clock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

// Chimko's texts without its widgets: the same fonts, sizes and scripts,
// painted straight onto one window.
class CTextsWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        QFont ui(QStringLiteral("IPAPGothic"), 9);
        painter.setFont(ui);
        int x = 4;
        for (const auto& m : kMenus) {
            const QString text = U(m[0]).remove(QLatin1Char('&'));
            painter.drawText(x, 14, text);
            x += painter.fontMetrics().horizontalAdvance(text) + 10;
        }
        QFont digits(QStringLiteral("IPAGothic"));
        digits.setPixelSize(36);
        painter.setFont(digits);
        painter.drawText(200, 60, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        painter.setFont(ui);
        painter.drawText(200, 80, U("2026年12月15日(火)"));
        painter.drawText(4, 110, U(kStatusText));
        painter.drawText(8, 136, U(kTabs[0]));
        painter.drawText(120, 136, U(kTabs[1]));
        painter.drawText(8, 160, Columns().join(QStringLiteral("  ")));
        painter.setFont(QFont(QStringLiteral("IPAGothic"), 9));
        for (int i = 1; i <= 11; ++i) painter.drawText(8, 160 + 16 * i, Row(i).join(QLatin1Char(' ')));
        painter.setFont(ui);
        x = 4;
        for (const char* b : kButtons) {
            painter.drawText(x + 8, 378, U(b));
            x += 96;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--widgets") == 0) {
        QMainWindow window;
        MakeWidgets(window);
        window.setFixedSize(444, 407);
        window.show();
        return app.exec();
    }
    if (argc > 1 && std::strcmp(argv[1], "--texts") == 0) {
        CTextsWindow window;
        window.resize(444, 407);
        window.show();
        return app.exec();
    }
    QWidget window;
    window.resize(444, 407);
    if (argc > 1 && std::strcmp(argv[1], "--clock") == 0) {
        auto* label = new QLabel(&window);
        label->setGeometry(10, 10, 300, 40);
        auto* timer = new QTimer(&window);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, [label, timer] {
            const QString text = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
            if (label->text() != text) label->setText(text);
            timer->start(MsToNextHalfSecond());
        });
        timer->start(MsToNextHalfSecond());
    }
    window.show();
    return app.exec();
}
