/*
 * Runs a blocking call on a worker thread, whose queued quit ends the caller's local event loop.
 */
#include "platform/qt/wait_off_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <thread>

namespace platform {

void WaitOffThread(const std::function<void()>& call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        call();
        return;
    }
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        call();
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker still uses loop after setting done, so it must finish before loop is destroyed.
    worker.join();
}

}  // namespace platform
