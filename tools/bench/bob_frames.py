#!/usr/bin/python3
"""Frames of the bob, for tools/bench/bob_look.sh (needs python3-pil).

  bob_frames.py backdrop X Y W H        a keep-below checkerboard window, so that transparent
                                        pixels show as such; runs until SIGTERM
  bob_frames.py grab PREFIX N GAP X Y W H
                                        N crops of the screen, GAP seconds apart: PREFIX-00.png ...
  bob_frames.py compare PREFIX...       per set: how far its frames move (the largest change
                                        between two of its frames) and, for every set after the
                                        first, the mean difference of each frame to the nearest
                                        frame of the first set (median and largest; 0 = the same
                                        pixels at some phase)
  bob_frames.py sheet OUT PREFIX...     a contact sheet, one row of frames per set, 2x
  bob_frames.py gif OUT                 a small animated GIF (a ball going round, forever), for a
                                        user's own moving picture

Differences are the mean absolute difference per channel, 0-255, over the crop.
"""
import glob
import os
import statistics
import sys
import tempfile

from PIL import Image, ImageChops


def backdrop(x, y, w, h):
    import gi

    gi.require_version("Gtk", "3.0")
    from gi.repository import GLib, Gtk

    side = 12
    board = Image.new("RGB", (w, h), "#6f87a8")
    light = Image.new("RGB", (side, side), "#aab8cc")
    for row in range(0, h, side):
        for col in range((row // side) % 2 * side, w, 2 * side):
            board.paste(light, (col, row))
    fd, path = tempfile.mkstemp(suffix=".png")
    os.close(fd)
    board.save(path)
    win = Gtk.Window(title="backdrop")
    win.set_role("bob-backdrop")
    win.set_decorated(False)
    win.set_keep_below(True)
    win.set_accept_focus(False)
    win.set_default_size(w, h)
    win.move(x, y)
    win.add(Gtk.Image.new_from_file(path))
    os.unlink(path)
    win.show_all()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, lambda: (Gtk.main_quit(), False)[1])
    print("ready", flush=True)
    Gtk.main()


def grab(prefix, n, gap, x, y, w, h):
    import time

    import gi

    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk

    root = Gdk.get_default_root_window()
    for i in range(n):
        shot = Gdk.pixbuf_get_from_window(root, x, y, w, h)
        shot.savev(f"{prefix}-{i:02d}.png", "png", [], [])
        time.sleep(gap)


def frames(prefix):
    names = sorted(glob.glob(glob.escape(prefix) + "-[0-9][0-9].png"))
    if not names:
        sys.exit(f"bob_frames.py: no frames {prefix}-NN.png")
    return [Image.open(name).convert("RGB") for name in names]


def difference(a, b):
    histogram = ImageChops.difference(a, b).histogram()
    total = sum(value * count for i in range(0, len(histogram), 256)
                for value, count in enumerate(histogram[i:i + 256]))
    return total / (a.width * a.height * 3)


def compare(prefixes):
    sets = [frames(p) for p in prefixes]
    first = sets[0]
    for prefix, shots in zip(prefixes, sets):
        moves = max(difference(a, b) for i, a in enumerate(shots) for b in shots[i + 1:])
        line = f"{os.path.basename(prefix)}: {len(shots)} frames, largest change between two {moves:.2f}"
        if shots is not first:
            nearest = [min(difference(s, f) for f in first) for s in shots]
            line += (f"; to the nearest frame of {os.path.basename(prefixes[0])}:"
                     f" median {statistics.median(nearest):.2f}, largest {max(nearest):.2f}")
        print(line)


def sheet(out, prefixes, columns=8):
    rows = [frames(p) for p in prefixes]
    w, h = rows[0][0].size
    board = Image.new("RGB", (w * columns, h * len(rows)), "black")
    for r, shots in enumerate(rows):
        step = max(1, len(shots) // columns)
        for c, shot in enumerate(shots[::step][:columns]):
            board.paste(shot, (c * w, r * h))
    board.resize((board.width * 2, board.height * 2), Image.NEAREST).save(out)


def gif(out):
    import math

    from PIL import ImageDraw

    shots = []
    for i in range(8):
        shot = Image.new("RGB", (64, 64), "#f2e6c9")
        draw = ImageDraw.Draw(shot)
        a = 2 * math.pi * i / 8
        cx, cy = 32 + 18 * math.cos(a), 32 + 18 * math.sin(a)
        draw.ellipse((cx - 9, cy - 9, cx + 9, cy + 9), fill="#c0392b")
        shots.append(shot)
    shots[0].save(out, save_all=True, append_images=shots[1:], duration=120, loop=0)


def main(argv):
    if len(argv) >= 6 and argv[1] == "backdrop":
        backdrop(*map(int, argv[2:6]))
    elif len(argv) == 9 and argv[1] == "grab":
        grab(argv[2], int(argv[3]), float(argv[4]), *map(int, argv[5:9]))
    elif len(argv) >= 3 and argv[1] == "compare":
        compare(argv[2:])
    elif len(argv) >= 4 and argv[1] == "sheet":
        sheet(argv[2], argv[3:])
    elif len(argv) == 3 and argv[1] == "gif":
        gif(argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
