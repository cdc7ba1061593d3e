// WaitOffThread: on the user-interface thread the call runs on a thread of its
// own while timers keep firing, and returns once the call is done; on any
// other thread it runs in place.
#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <thread>

#include "platform/qt/wait_off_thread.h"

class WaitOffThreadTest : public QObject {
    Q_OBJECT
private slots:
    void timersFireWhileTheCallBlocks();
    void otherThreadsRunItInPlace();
};

void WaitOffThreadTest::timersFireWhileTheCallBlocks() {
    QTimer tick;
    int ticks = 0;
    connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    std::thread::id ranOn;
    bool finished = false;
    platform::WaitOffThread([&] {
        ranOn = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        finished = true;
    });
    QVERIFY(finished);
    QVERIFY(ranOn != std::this_thread::get_id());
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
}

void WaitOffThreadTest::otherThreadsRunItInPlace() {
    std::thread::id caller, ranOn;
    std::thread t([&] {
        caller = std::this_thread::get_id();
        platform::WaitOffThread([&] { ranOn = std::this_thread::get_id(); });
    });
    t.join();
    QVERIFY(caller == ranOn);
}

QTEST_MAIN(WaitOffThreadTest)
#include "wait_off_thread_test.moc"
