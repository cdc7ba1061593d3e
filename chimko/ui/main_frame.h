// CMainFrame: the fixed-size main window that holds the form view.
#pragma once

#include <QMainWindow>

#include "chimko/store/chimko_doc.h"

namespace chimko {

class CChimkoView;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 444;
    static constexpr int kHeight = 407;

    explicit CMainFrame(CChimkoDoc& doc);
    CChimkoView* View() { return view_; }

private:
    void BuildMenus();
    CChimkoDoc& doc_;
    CChimkoView* view_;
};

}  // namespace chimko
