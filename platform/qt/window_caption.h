// The caption of a top-level window that is renewed often (Chimko's main
// window shows the countdown there every second).
#pragma once

class QWidget;
class QString;

namespace platform {

// Sets the caption of the top-level window. On X11, once the window exists, the
// two name properties (_NET_WM_NAME and WM_NAME, UTF-8) are written straight
// through Qt's xcb connection: QWidget::setWindowTitle also goes through Xlib,
// whose request bookkeeping makes such a call after a run of xcb requests wait
// for a round trip to the server (a GetInputFocus), every second for a caption
// renewed every second. Elsewhere, and before the window exists, it is
// QWidget::setWindowTitle.
void SetWindowCaption(QWidget* window, const QString& caption);

}  // namespace platform
