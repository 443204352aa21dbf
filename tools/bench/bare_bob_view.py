#!/usr/bin/python3
"""A bare WebKitGTK view running the mascot's bob, as the baseline for idle_cpu.sh.

One transparent, undecorated, keep-above 126 x 126 window (like the mascot window)
whose web view loads an HTML string: the sprite filling a stage that runs
`zibo-bob` (2.4 s, ease-in-out, forever; translateY 0 -> -3 % -> 0).
Prints "ready" on stdout once the page has finished loading.

It renders as the program does: composited (policy "always") with the program's
llvmpipe settings (LP_NUM_THREADS=0, WEBKIT_SKIA_ENABLE_CPU_RENDERING=1) unless
they are set already; --webkit-defaults leaves the environment alone.

--static leaves the stage at rest (an idle bare static view).

  bare_bob_view.py [--size N] [--x X --y Y] [--policy default|never|always|on-demand]
                   [--webkit-defaults] [--static] [--sprite PNG]
"""
import argparse
import base64
import os
import sys

from bare_webkit import POLICIES, transparent_view  # sets the GTK and WebKit versions first
from gi.repository import GLib, Gtk, WebKit2

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SPRITE = os.path.join(HERE, "..", "..", "web", "public", "zibo-yellow.png")

PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>bob</title>
<style>
html, body { margin: 0; padding: 0; width: 100%%; height: 100%%; overflow: hidden;
             background: transparent; }
.stage { position: fixed; inset: 0; animation: zibo-bob 2.4s ease-in-out infinite; }
.zibo { display: block; width: 100%%; height: 100%%; object-fit: contain;
        image-rendering: auto; transform-origin: 50%% 100%%; transition: transform .14s;
        user-select: none; -webkit-user-drag: none; }
.zibo--box { background: #f9d64a; border-radius: 22%%; }
@keyframes zibo-bob { 0%%, 100%% { transform: translateY(0); } 50%% { transform: translateY(-3%%); } }
</style></head>
<body><div class="stage">%s</div></body></html>
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size", type=int, default=126)
    ap.add_argument("--x", type=int, default=1214)
    ap.add_argument("--y", type=int, default=674)
    ap.add_argument("--policy", default="always", choices=["default", *POLICIES])
    ap.add_argument("--webkit-defaults", action="store_true")
    ap.add_argument("--static", action="store_true")
    ap.add_argument("--sprite", default=DEFAULT_SPRITE)
    args = ap.parse_args()
    if not args.webkit_defaults:
        # Read by the web process, which starts with the first view below.
        os.environ.setdefault("LP_NUM_THREADS", "0")
        os.environ.setdefault("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1")

    if os.path.isfile(args.sprite):
        with open(args.sprite, "rb") as f:
            url = "data:image/png;base64," + base64.b64encode(f.read()).decode()
        body = '<img class="zibo" src="%s" alt="" draggable="false">' % url
    else:
        body = '<div class="zibo zibo--box"></div>'

    win = Gtk.Window(title="bare bob")
    win.set_role("bare-bob")
    win.set_decorated(False)
    win.set_resizable(False)
    win.set_keep_above(True)
    win.stick()
    win.set_skip_taskbar_hint(True)
    win.set_default_size(args.size, args.size)
    win.move(args.x, args.y)
    view = transparent_view(win, args.policy)
    view.set_size_request(args.size, args.size)

    def on_load(_v, event):
        if event == WebKit2.LoadEvent.FINISHED:
            print("ready", flush=True)

    view.connect("load-changed", on_load)
    page = PAGE % body
    if args.static:
        page = page.replace("animation: zibo-bob", "animation: none; --unused: zibo-bob")
    view.load_html(page, "about:blank")
    win.add(view)
    win.connect("destroy", Gtk.main_quit)
    win.show_all()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, lambda: (Gtk.main_quit(), False)[1])
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
