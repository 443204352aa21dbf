#!/usr/bin/python3
"""Presses a key combination and watches a window come up on screen, for startup_memory.sh.

  hotkey_frames.py ID KEYS OUT [--reference SIG] [--timeout S] [--settle S]

Sends KEYS (e.g. alt+n) through XTest, then polls the window ID (one X connection, no sleeps):
its map state and, once viewable, what the screen shows in its client rectangle (XGetImage of
the root, so it is the picture on screen, not the window's own buffer). Each frame is reduced to
a signature: a CRC-32 of each of 64 bands of rows. Two frames match when at most 8 bands differ
(a blinking caret, a focus ring or the pointer touch a few; another section changes most of
them). Polling stops once the picture has matched itself for --settle seconds (default 1), not
counting a window of one colour all over (before the page's first paint), or after --timeout
seconds (default 10).

The target picture is the reference signature (--reference, written by an earlier call) or, when
none is given, the settled picture itself. Prints one line, times in ms since the key press:
  "<viewable> <shown> <settled-like-reference: yes|no|->"
where "shown" is the first frame from which every later frame matches the target ("-" if none).
Writes OUT.sig (the settled signature), OUT.ppm (the settled picture) and OUT.frames (per frame:
ms, "blank" or "picture", the number of bands that differ from the target).
"""
import ctypes
import os
import sys
import time
import zlib

sys.path.insert(0, os.environ.get("E2E_DIR") or os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                             "..", "..", "tests", "e2e"))
import xwin  # noqa: E402

BANDS = 64
TOLERANCE = 8  # bands a caret, a focus ring or the pointer may touch; another section changes most

XT = ctypes.CDLL("libXtst.so.6")
XT.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
X = xwin.X
X.XFlush.argtypes = [ctypes.c_void_p]
X.XStringToKeysym.restype = ctypes.c_ulong
X.XStringToKeysym.argtypes = [ctypes.c_char_p]
X.XKeysymToKeycode.restype = ctypes.c_ubyte
X.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
KEYSYMS = {"alt": "Alt_L", "ctrl": "Control_L", "shift": "Shift_L", "super": "Super_L"}


def keycodes(dpy, combo):
    codes = []
    for name in combo.split("+"):
        sym = X.XStringToKeysym(KEYSYMS.get(name.lower(), name).encode())
        code = X.XKeysymToKeycode(dpy.d, sym) if sym else 0
        if not code:
            sys.exit("hotkey_frames: no key %s on this keyboard" % name)
        codes.append(code)
    return codes


def press(dpy, codes):
    for c in codes:
        XT.XTestFakeKeyEvent(dpy.d, c, 1, 0)
    for c in reversed(codes):
        XT.XTestFakeKeyEvent(dpy.d, c, 0, 0)
    X.XFlush(dpy.d)


def grab(dpy, win):
    """(signature, blank, raw image and its layout) of what the screen shows in the window, or None."""
    a = dpy.attrs(win)
    if a is None or a.map_state != 2:
        return None
    origin = dpy.abs_origin(win)
    if origin is None:
        return None
    x, y = max(origin[0], 0), max(origin[1], 0)
    w, h = min(a.width, 1440 - x), min(a.height, 900 - y)
    if w <= 0 or h <= 0:
        return None
    ptr = X.XGetImage(dpy.d, dpy.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
    if not ptr:
        return None
    img = ctypes.cast(ptr, ctypes.POINTER(xwin.XImage)).contents
    try:
        bpl, rows = img.bytes_per_line, img.height
        raw = ctypes.string_at(img.data, bpl * rows)
        cut = [rows * i // BANDS for i in range(BANDS + 1)]
        sig = tuple(zlib.crc32(raw[cut[i] * bpl:cut[i + 1] * bpl]) for i in range(BANDS))
        step = img.bits_per_pixel // 8
        blank = raw == raw[:step] * (len(raw) // step)
        return sig, blank, (raw, img.width, rows, bpl, img.bits_per_pixel, img.red_mask, img.green_mask, img.blue_mask)
    finally:
        img.destroy_image(ptr)


def alike(a, b):
    return a is not None and b is not None and len(a) == len(b) and sum(p != q for p, q in zip(a, b)) <= TOLERANCE


def write_ppm(path, frame):
    raw, w, h, bpl, bpp, rm, gm, bm = frame
    step, out = bpp // 8, bytearray()
    for row in range(h):
        base = row * bpl
        for col in range(w):
            px = int.from_bytes(raw[base + col * step:base + col * step + step], "little")
            out += bytes((xwin._channel(px, rm), xwin._channel(px, gm), xwin._channel(px, bm)))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(out)


def main():
    args, reference, timeout, settle = sys.argv[1:], None, 10.0, 1.0
    pos = []
    it = iter(args)
    for a in it:
        if a == "--reference":
            with open(next(it)) as f:
                reference = tuple(int(v) for v in f.read().split())
        elif a == "--timeout":
            timeout = float(next(it))
        elif a == "--settle":
            settle = float(next(it))
        else:
            pos.append(a)
    if len(pos) != 3:
        sys.exit(__doc__)
    win, combo, out = int(pos[0], 0), pos[1], pos[2]
    dpy = xwin.Display()
    codes = keycodes(dpy, combo)

    frames = []  # (ms since the press, signature, blank)
    viewable = None
    last, last_blank = None, True  # the latest raw frame
    t0 = time.monotonic()
    press(dpy, codes)
    while True:
        now = time.monotonic()
        got = grab(dpy, win)
        if got is not None:
            ms = (now - t0) * 1000
            if viewable is None:
                viewable = ms
            frames.append((ms, got[0], got[1]))
            last, last_blank = got[2], got[1]
            # settled: a picture (not one colour all over, as before the page's first paint) that
            # every frame of the last `settle` seconds matches
            if not got[1] and ms - viewable >= settle * 1000:
                recent = [f[1] for f in frames if f[0] >= ms - settle * 1000]
                older = [f for f in frames if f[0] < ms - settle * 1000]
                if older and all(alike(s, got[0]) for s in recent):
                    break
        if now - t0 > timeout:
            break

    if not frames:
        print("- - -")
        return 1
    final = frames[-1][1]
    target = reference if reference is not None else final
    shown = None
    for ms, sig, _ in reversed([] if last_blank else frames):
        if not alike(sig, target):
            break
        shown = ms
    with open(out + ".frames", "w") as f:
        for ms, sig, blank in frames:
            f.write("%.1f %s %d\n" % (ms, "blank" if blank else "picture", sum(p != q for p, q in zip(sig, target))))
    with open(out + ".sig", "w") as f:
        f.write(" ".join(str(v) for v in final) + "\n")
    write_ppm(out + ".ppm", last)
    like = "-" if reference is None else ("yes" if alike(final, reference) else "no")
    print("%.1f %s %s" % (viewable, "-" if shown is None else "%.1f" % shown, like))
    return 0


if __name__ == "__main__":
    sys.exit(main())
