#!/usr/bin/python3
"""A desktop panel for the end-to-end checks: a plain dark window of the dock type that
reserves its band along the top or bottom edge of the screen (_NET_WM_STRUT_PARTIAL and
_NET_WM_STRUT), straight from libX11. It prints "ready" once the window manager shows it and
stays until it is ended.

  dock.py --edge top|bottom --x X --width W --height H [--screen-height H]

X and the width are root coordinates; the band lies at the top of the screen or at its bottom
(the screen's height from the root window unless given).
"""
import argparse
import ctypes
import ctypes.util
import os
import sys
import time

X = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
Window = ctypes.c_ulong
Atom = ctypes.c_ulong
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = Window
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XInternAtom.restype = Atom
X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
X.XCreateSimpleWindow.restype = Window
X.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
X.XChangeProperty.argtypes = [ctypes.c_void_p, Window, Atom, Atom, ctypes.c_int, ctypes.c_int,
                              ctypes.c_void_p, ctypes.c_int]
X.XMapWindow.argtypes = [ctypes.c_void_p, Window]
X.XFlush.argtypes = [ctypes.c_void_p]
X.XStoreName.argtypes = [ctypes.c_void_p, Window, ctypes.c_char_p]
X.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XMoveResizeWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint]

XA_ATOM, XA_CARDINAL, PROP_MODE_REPLACE = 4, 6, 0
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwin import XWindowAttributes  # noqa: E402 (the same structure)


def atom(dpy, name):
    return X.XInternAtom(dpy, name.encode(), 0)


def set_longs(dpy, win, name, kind, values):
    data = (ctypes.c_long * len(values))(*values)
    X.XChangeProperty(dpy, win, atom(dpy, name), kind, 32, PROP_MODE_REPLACE, data, len(values))


def viewable(dpy, win):
    a = XWindowAttributes()
    X.XGetWindowAttributes(dpy, win, ctypes.byref(a))
    return a.map_state == 2


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--edge", choices=["top", "bottom"], required=True)
    ap.add_argument("--x", type=int, default=0)
    ap.add_argument("--width", type=int, required=True)
    ap.add_argument("--height", type=int, required=True)
    ap.add_argument("--screen-height", type=int)
    args = ap.parse_args()
    dpy = X.XOpenDisplay(None)
    if not dpy:
        sys.exit("dock.py: cannot open the display")
    screen_h = args.screen_height or X.XDisplayHeight(dpy, 0)
    y = 0 if args.edge == "top" else screen_h - args.height
    win = X.XCreateSimpleWindow(dpy, X.XDefaultRootWindow(dpy), args.x, y, args.width, args.height, 0, 0, 0x303440)
    X.XStoreName(dpy, win, b"e2e dock")
    set_longs(dpy, win, "_NET_WM_WINDOW_TYPE", XA_ATOM, [atom(dpy, "_NET_WM_WINDOW_TYPE_DOCK")])
    start, end = args.x, args.x + args.width - 1
    if args.edge == "top":
        partial = [0, 0, args.height, 0, 0, 0, 0, 0, start, end, 0, 0]
        strut = [0, 0, args.height, 0]
    else:
        partial = [0, 0, 0, args.height, 0, 0, 0, 0, 0, 0, start, end]
        strut = [0, 0, 0, args.height]
    set_longs(dpy, win, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL, partial)
    set_longs(dpy, win, "_NET_WM_STRUT", XA_CARDINAL, strut)
    X.XMapWindow(dpy, win)
    X.XMoveResizeWindow(dpy, win, args.x, y, args.width, args.height)
    X.XFlush(dpy)
    deadline = time.time() + 10
    while not viewable(dpy, win):
        if time.time() > deadline:
            sys.exit("dock.py: the window was not shown")
        time.sleep(0.05)
    print("ready", flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
