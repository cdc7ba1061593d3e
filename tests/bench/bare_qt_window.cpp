// The floors of the window benchmark: a Qt program with one window of the main
// window's size and nothing else, so that Chimko's start-up, memory and CPU
// time can be read next to what Qt and the X connection cost by themselves.
//   bare_qt_window          an empty window
//   bare_qt_window --clock  the same window with a label that shows the time,
//                           renewed on a timer aligned to every .000 and .500
//                           of the wall clock (Chimko's heartbeat, and nothing
//                           else)
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QTimer>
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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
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
