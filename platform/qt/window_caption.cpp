#include "platform/qt/window_caption.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <QGuiApplication>
#include <QWidget>

namespace platform {
namespace {

struct NameAtoms {
    xcb_atom_t netWmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
};

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// The connection of the X11 platform, or nullptr on any other.
xcb_connection_t* XcbConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

void SetWindowCaption(QWidget* window, const QString& caption) {
    // A screen reader names the window as its caption reads (the title that
    // Qt would name it by is not renewed on the direct path below).
    window->setAccessibleName(caption);
    xcb_connection_t* c = XcbConnection();
    if (!c || !window->testAttribute(Qt::WA_WState_Created)) {
        window->setWindowTitle(caption);
        return;
    }
    static NameAtoms atoms{Intern(c, "_NET_WM_NAME"), Intern(c, "UTF8_STRING")};
    if (atoms.netWmName == XCB_ATOM_NONE || atoms.utf8String == XCB_ATOM_NONE) {
        window->setWindowTitle(caption);
        return;
    }
    const QByteArray utf8 = caption.toUtf8();
    const auto id = static_cast<xcb_window_t>(window->winId());
    for (xcb_atom_t name : {atoms.netWmName, static_cast<xcb_atom_t>(XCB_ATOM_WM_NAME)}) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, name, atoms.utf8String, 8,
                            static_cast<uint32_t>(utf8.size()), utf8.constData());
    }
    // A window on screen is painted in the same pass of the event loop, and
    // the paint's flush takes the caption along in the same write. Minimised
    // or hidden, nothing else would send it.
    if (!window->isVisible() || window->isMinimized()) xcb_flush(c);
}

}  // namespace platform
