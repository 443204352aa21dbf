#!/usr/bin/python3
"""A bare WebKitGTK view walking a box in plain CSS, the baseline for walker_cpu.sh.

One transparent, undecorated, keep-above window of the strip's size over the top panel
(712 x 26 at 8, 0, as the program's strip on the bench's desktop) whose page walks an 18 px
yellow box back and forth along it (a CSS animation of translateX, 26 px/s, forever), and
beside it a second view related to the first (same web process, like the program's other
windows), holding a static page in a hidden window. Renders as the program does (composited,
LP_NUM_THREADS=0, WEBKIT_SKIA_ENABLE_CPU_RENDERING=1) unless those are set already.
Prints "ready" once the walking page has loaded.

  bare_walker_view.py [--x X --y Y --width W --height H]
"""
import argparse
import os

from bare_webkit import transparent_view  # sets the GTK and WebKit versions first
from gi.repository import Gdk, Gtk, WebKit2

PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>walk</title>
<style>
html, body { margin: 0; width: 100%%; height: 100%%; overflow: hidden; background: transparent; }
.box { position: absolute; left: 0; bottom: 4px; width: 18px; height: 18px; background: #f9d64a;
       border-radius: 4px; animation: walk %.1fs linear infinite alternate; will-change: transform; }
@keyframes walk { from { transform: translateX(0); } to { transform: translateX(%dpx); } }
</style></head><body><div class="box"></div></body></html>
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--x", type=int, default=8)
    ap.add_argument("--y", type=int, default=0)
    ap.add_argument("--width", type=int, default=712)
    ap.add_argument("--height", type=int, default=26)
    args = ap.parse_args()
    os.environ.setdefault("LP_NUM_THREADS", "0")
    os.environ.setdefault("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1")

    win = Gtk.Window(title="bare walker")
    win.set_role("bare-walker")
    win.set_decorated(False)
    win.set_resizable(False)
    win.set_keep_above(True)
    win.set_type_hint(Gdk.WindowTypeHint.DOCK)  # as the strip: over the panel
    win.set_default_size(args.width, args.height)
    win.move(args.x, args.y)
    view = transparent_view(win, "always")
    view.set_size_request(args.width, args.height)
    span = args.width - 18
    view.load_html(PAGE % (span / 26.0, span), "about:blank")

    other_win = Gtk.Window(title="bare related")
    other = WebKit2.WebView(related_view=view)
    other.load_html("<!doctype html><title>still</title><p>still</p>", "about:blank")
    other_win.add(other)  # never shown, like the program's hidden windows

    def on_load(_v, event):
        if event == WebKit2.LoadEvent.FINISHED:
            print("ready", flush=True)

    view.connect("load-changed", on_load)
    win.add(view)
    win.connect("destroy", Gtk.main_quit)
    win.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
