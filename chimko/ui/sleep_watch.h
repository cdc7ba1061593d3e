// CSleepWatch: tells when the machine wakes from suspend, from logind's
// PrepareForSleep signal on the system bus (false = resumed). Where there is no
// system bus or no logind, it never fires and costs nothing.
#pragma once

#include <QObject>

namespace chimko {

class CSleepWatch : public QObject {
    Q_OBJECT
public:
    explicit CSleepWatch(QObject* parent = nullptr);
    // Whether the signal could be subscribed to.
    bool Watching() const { return watching_; }

signals:
    void resumed();

private slots:
    void OnPrepareForSleep(bool goingToSleep);

private:
    bool watching_ = false;
};

}  // namespace chimko
