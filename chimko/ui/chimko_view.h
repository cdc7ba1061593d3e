// CChimkoView: the main form. Its destruction runs the exit-time writes.
#pragma once

#include <QWidget>

#include "chimko/store/chimko_doc.h"

namespace chimko {

class CChimkoView : public QWidget {
    Q_OBJECT
public:
    CChimkoView(CChimkoDoc& doc, QWidget* parent);
    ~CChimkoView() override;

    CChimkoDoc& GetDocument() { return doc_; }

    // First update: places the frame at the stored position.
    void OnInitialUpdate();

    // Exit-time steps: timers stopped, window position stored, alarm file
    // (when saveAlarmFile is 1) and options file written, beep. Runs once.
    void RunShutdownSteps();

private:
    CChimkoDoc& doc_;
    bool shutdownDone_ = false;
};

}  // namespace chimko
