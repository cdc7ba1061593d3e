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

signals:
    void resumed();

private slots:
    void OnPrepareForSleep(bool goingToSleep);
};

}  // namespace chimko
