// Works a modal dialog from a test: run() opens it (and returns what its
// function returns once it has closed); act() gets the dialog as soon as it
// shows. A dialog that act leaves open is cancelled after a generous time, so
// a fault fails the test instead of hanging it. Needs a QApplication.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <optional>

namespace testsupport {

template <class D>
D* VisibleDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) return d;
    }
    return nullptr;
}

// nullopt when no dialog of type D showed while run() ran.
template <class D>
std::optional<bool> RunModal(const std::function<bool()>& run, const std::function<void(D&)>& act) {
    bool acted = false;
    // The look for the dialog is dropped when no dialog ran by the time run()
    // returns (it holds references into this frame).
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        if (D* d = VisibleDialog<D>()) {
            acted = true;
            act(*d);
        }
    });
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] {
        if (D* d = VisibleDialog<D>()) d->done(QDialog::Rejected);
    });
    safety.start(30000);
    const bool result = run();
    if (!acted) return std::nullopt;
    return result;
}

}  // namespace testsupport
