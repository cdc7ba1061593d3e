"""A bare X server (Xvfb) for the benchmarks and the MapNotify events of its
top-level windows, through libX11 over ctypes (no modules beyond Debian's
python3)."""
import ctypes
import ctypes.util
import os
import select
import subprocess
import time

Window = ctypes.c_ulong
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class XMapEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('event', Window), ('window', Window),
                ('override_redirect', ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [('x', ctypes.c_int), ('y', ctypes.c_int), ('width', ctypes.c_int), ('height', ctypes.c_int),
                ('border_width', ctypes.c_int), ('depth', ctypes.c_int), ('visual', ctypes.c_void_p),
                ('root', Window), ('class_', ctypes.c_int), ('bit_gravity', ctypes.c_int),
                ('win_gravity', ctypes.c_int), ('backing_store', ctypes.c_int),
                ('backing_planes', ctypes.c_ulong), ('backing_pixel', ctypes.c_ulong),
                ('save_under', ctypes.c_int), ('colormap', ctypes.c_ulong), ('map_installed', ctypes.c_int),
                ('map_state', ctypes.c_int), ('all_event_masks', ctypes.c_long),
                ('your_event_mask', ctypes.c_long), ('do_not_propagate_mask', ctypes.c_long),
                ('override_redirect', ctypes.c_int), ('screen', ctypes.c_void_p)]


class XEvent(ctypes.Union):
    _fields_ = [('type', ctypes.c_int), ('xmap', XMapEvent), ('pad', ctypes.c_long * 24)]


def start_xvfb(geometry='1280x1024x24'):
    """Starts Xvfb on a free display; returns (process, ':N')."""
    r, w = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(w), '-screen', '0', geometry, '-nolisten', 'tcp'],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    num = b''
    deadline = time.monotonic() + 15
    while not num.endswith(b'\n') and time.monotonic() < deadline:
        ready, _, _ = select.select([r], [], [], 0.5)
        if ready:
            chunk = os.read(r, 16)
            if not chunk:
                break
            num += chunk
    os.close(r)
    if not num.strip():
        xvfb.kill()
        raise RuntimeError('Xvfb did not start')
    return xvfb, ':' + num.decode().strip()


class MapWatcher:
    """Reports when top-level windows of the display are mapped."""

    def __init__(self, display):
        self.X = X = ctypes.CDLL(ctypes.util.find_library('X11') or 'libX11.so.6')
        X.XOpenDisplay.restype = ctypes.c_void_p
        X.XOpenDisplay.argtypes = [ctypes.c_char_p]
        X.XDefaultRootWindow.restype = Window
        X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        X.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
        X.XConnectionNumber.argtypes = [ctypes.c_void_p]
        X.XPending.argtypes = [ctypes.c_void_p]
        X.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        X.XIconifyWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int]
        X.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
        self._ignore = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        X.XSetErrorHandler(self._ignore)
        self.dpy = X.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError('cannot open ' + display)
        X.XSelectInput(self.dpy, X.XDefaultRootWindow(self.dpy), SUBSTRUCTURE_NOTIFY_MASK)
        X.XSync(self.dpy, 0)
        self.fd = X.XConnectionNumber(self.dpy)

    def iconify(self, win):
        self.X.XIconifyWindow(self.dpy, win, 0)
        self.X.XSync(self.dpy, 0)

    def map_state(self, win):
        """0 unmapped, 1 unviewable, 2 viewable; -1 for a window that is gone."""
        a = XWindowAttributes()
        return a.map_state if self.X.XGetWindowAttributes(self.dpy, win, ctypes.byref(a)) else -1

    def drain(self):
        ev = XEvent()
        while self.X.XPending(self.dpy):
            self.X.XNextEvent(self.dpy, ctypes.byref(ev))

    def wait_for_map(self, timeout, clock=time.monotonic):
        """(time by clock when the next window was mapped, window) or (None, None)."""
        ev = XEvent()
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            while self.X.XPending(self.dpy):
                self.X.XNextEvent(self.dpy, ctypes.byref(ev))
                if ev.type == MAP_NOTIFY:
                    return clock(), ev.xmap.window
            select.select([self.fd], [], [], 0.02)
        return None, None
