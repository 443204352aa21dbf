#!/usr/bin/python3
"""The status item as a system tray shows it, for the end-to-end checks.

  xtray.py icon PID [TIMEOUT]        "x y w h" of the XEmbed tray icon of process PID, once it
                                     is mapped (exit 1 when none shows within TIMEOUT s)
  xtray.py popup [TIMEOUT]           "x y w h" of the mapped pop-up menu window, once there is one
  xtray.py count FILE RRGGBB [TOL]   pixels of a binary PPM within TOL (default 40) of the colour
                                     in every channel
  xtray.py bands FILE                the dark pixels of a binary PPM, one count per band of
                                     neighbouring rows that hold any (top to bottom)
  xtray.py owner NAME                exit 0 when NAME is owned on the session bus

Rectangles are root coordinates.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwin  # noqa: E402


def _atom(dpy, name):
    return xwin.X.XInternAtom(dpy.d, name.encode(), 0)


def _poll(timeout, find):
    deadline = time.monotonic() + timeout
    while True:
        found = find()
        if found:
            print(*found)
            return 0
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.1)


def _viewable_rect(dpy, win):
    info = dpy.info(win)
    if info is None or info["state"] != "viewable" or info["rect"][2] <= 1:
        return None
    return info["rect"]


def cmd_icon(dpy, args):
    pid, timeout = int(args[0]), float(args[1]) if len(args) > 1 else 10.0
    xembed = _atom(dpy, "_XEMBED_INFO")

    def find():
        for w in dpy.all_windows():
            if dpy.prop(w, xembed) is None or dpy.prop(w, dpy.pid_atom) != [pid]:
                continue
            rect = _viewable_rect(dpy, w)
            if rect:
                return rect
        return None
    return _poll(timeout, find)


def cmd_popup(dpy, args):
    timeout = float(args[0]) if args else 5.0
    kind, popup = _atom(dpy, "_NET_WM_WINDOW_TYPE"), _atom(dpy, "_NET_WM_WINDOW_TYPE_POPUP_MENU")

    def find():
        for w in dpy.all_windows():
            if popup in (dpy.prop(w, kind) or []):
                rect = _viewable_rect(dpy, w)
                if rect:
                    return rect
        return None
    return _poll(timeout, find)


def _read_ppm(path):
    # "P6\nW H\n255\n" as xwin.py writes it
    with open(path, "rb") as f:
        _magic, size, _depth, pixels = f.read().split(b"\n", 3)
    width, height = (int(v) for v in size.split())
    return width, height, pixels


def cmd_count(args):
    _w, _h, pixels = _read_ppm(args[0])
    colour = bytes.fromhex(args[1])
    tol = int(args[2]) if len(args) > 2 else 40
    n = sum(1 for i in range(0, len(pixels) - 2, 3)
            if all(abs(pixels[i + c] - colour[c]) <= tol for c in range(3)))
    print(n)
    return 0


def cmd_bands(args):
    width, height, pixels = _read_ppm(args[0])
    bands, current = [], 0
    for row in range(height):
        base = row * width * 3
        dark = sum(1 for i in range(base, base + width * 3, 3) if max(pixels[i:i + 3]) < 128)
        if dark:
            current += dark
        elif current:
            bands.append(current)
            current = 0
    if current:
        bands.append(current)
    print(*bands)
    return 0


def cmd_owner(args):
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                          "--object-path", "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.NameHasOwner", args[0]],
                         capture_output=True, text=True, check=False)
    return 0 if "true" in out.stdout else 1


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "count":
        return cmd_count(args)
    if cmd == "owner":
        return cmd_owner(args)
    if cmd == "bands":
        return cmd_bands(args)
    cmds = {"icon": cmd_icon, "popup": cmd_popup}
    if cmd not in cmds:
        sys.exit(__doc__)
    return cmds[cmd](xwin.Display(), args)


if __name__ == "__main__":
    sys.exit(main())
