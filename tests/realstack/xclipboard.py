"""Reads the X CLIPBOARD selection as text through libX11 (the VM has no xclip or xsel).

    /usr/bin/python3 xclipboard.py [SECONDS]    prints the clipboard's text, or exits 1
"""

import ctypes
import ctypes.util
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Atom = Window = ctypes.c_ulong
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XCreateSimpleWindow.restype = Window
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XConvertSelection.argtypes = [ctypes.c_void_p, Atom, Atom, Atom, Window, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                   Atom, ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_void_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

SELECTION_NOTIFY = 31


class XSelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", Window), ("selection", Atom),
                ("target", Atom), ("property", Atom), ("time", ctypes.c_ulong)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xselection", XSelectionEvent), ("pad", ctypes.c_long * 24)]


def read_clipboard(timeout=10.0):
    """The clipboard's text, or None when no owner answered in time."""
    display = x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    try:
        window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
        clipboard = x11.XInternAtom(display, b"CLIPBOARD", 0)
        utf8 = x11.XInternAtom(display, b"UTF8_STRING", 0)
        target = x11.XInternAtom(display, b"REALSTACK_CLIPBOARD", 0)
        x11.XConvertSelection(display, clipboard, utf8, target, window, 0)
        x11.XFlush(display)
        deadline = time.monotonic() + timeout
        event = XEvent()
        while time.monotonic() < deadline:
            if not x11.XPending(display):
                time.sleep(0.05)
                continue
            x11.XNextEvent(display, ctypes.byref(event))
            if event.type != SELECTION_NOTIFY:
                continue
            if event.xselection.property == 0:
                return None
            kind, fmt = Atom(), ctypes.c_int()
            count, left, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
            x11.XGetWindowProperty(display, window, target, 0, 1 << 24, 1, 0, ctypes.byref(kind),
                                   ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(left),
                                   ctypes.byref(data))
            if not data:
                return None
            text = ctypes.string_at(data, count.value * max(fmt.value // 8, 1)).decode("utf-8", "replace")
            x11.XFree(data)
            return text
        return None
    finally:
        x11.XCloseDisplay(display)


if __name__ == "__main__":
    got = read_clipboard(float(sys.argv[1]) if len(sys.argv) > 1 else 10.0)
    if got is None:
        sys.exit(1)
    sys.stdout.write(got)
