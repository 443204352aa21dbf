#!/usr/bin/python3
"""Bare WebKitGTK views walking along the strip, the baselines for walker_cpu.sh.

One transparent, undecorated, keep-above window of the strip's size over the top panel
(712 x 26 at 8, 0, as the program's strip on the bench's desktop), and beside it a second view
related to the first (same web process, like the program's other windows), holding a static page
in a hidden window. Renders as the program does (composited, LP_NUM_THREADS=0,
WEBKIT_SKIA_ENABLE_CPU_RENDERING=1) unless those are set already. Prints "ready" once the walking
page has loaded. What the page draws (--page):

  box     an 18 px yellow box walking back and forth along the strip in plain CSS (a CSS
          animation of translateX, 26 px/s, forever)
  walker  the strip page's own drawing, without the program: the mascot's sprite at the walker's
          size, moved on every animation frame by writing "translateX(..px) scaleX(..)" to its
          element, waddling (rotate -7..7 deg, 0.34 s) while it walks and bobbing (1 px, 2.4 s)
          while it idles, hopping at 16-36 px/s between random points of the program's walk range
          (the strip's right half, as the program gets it on the bench's desktop) with idles of
          0.9-4.2 s and glances, as the program's walker does

  bare_walker_view.py [--page box|walker] [--hash OPTIONS] [--x X --y Y --width W --height H]

BARE_POLICY=never|always (default always) and BARE_FEATURES=Name,-Name (engine features on or off)
are for trying the engine's settings.
"""
import argparse
import os

from bare_webkit import transparent_view  # sets the GTK and WebKit versions first
from gi.repository import Gdk, Gtk, WebKit2

BOX_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>walk</title>
<style>
html, body { margin: 0; width: 100%%; height: 100%%; overflow: hidden; background: transparent; }
.box { position: absolute; left: 0; bottom: 4px; width: 18px; height: 18px; background: #f9d64a;
       border-radius: 4px; animation: walk %.1fs linear infinite alternate; will-change: transform; }
@keyframes walk { from { transform: translateX(0); } to { transform: translateX(%dpx); } }
</style></head><body><div class="box"></div></body></html>
"""

# The strip page's styles and key frames as the program has them, and its walk in plain script.
WALKER_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>walker</title>
<style>
html, body { background: transparent; width: 100%; height: 100%; margin: 0; overflow: hidden; }
.track { pointer-events: none; position: fixed; inset: 0; overflow: hidden; }
.walker { transform-origin: 50% 100%; will-change: transform; position: absolute; bottom: 0; left: 0; }
.body { transform-origin: 50% 100%; }
.sprite { transform-origin: 50% 100%; -webkit-user-drag: none; display: block; }
.sprite--pixel { image-rendering: auto; object-fit: contain; }
.sprite--waddle { animation: roam-waddle 0.34s ease-in-out infinite alternate; }
.sprite--idle { animation: roam-bob 2.4s ease-in-out infinite; }
@keyframes roam-waddle {
  0% { transform: rotate(-7deg) translateY(0); }
  50% { transform: rotate(0deg) translateY(-1.5px); }
  100% { transform: rotate(7deg) translateY(0); }
}
@keyframes roam-bob { 0%, 100% { transform: translateY(0); } 50% { transform: translateY(-1px); } }
</style></head><body>
<div class="track"><div class="walker" id="walker"><div class="body">
<img id="sprite" class="sprite sprite--pixel" alt="" draggable="false" src="zibo-yellow.png"></div></div></div>
<script>
const IDLE_FRAMES = !location.hash.includes("no-idle-frames");
const WALK_ONLY = location.hash.includes("walk-only"), IDLE_ONLY = location.hash.includes("idle-only");
const w = innerWidth, h = innerHeight;
const size = Math.max(8, Math.min(22, h - 6));
const lo = w / 2, hi = Math.max(lo, w - size);
const el = document.getElementById("walker"), sprite = document.getElementById("sprite");
sprite.width = sprite.height = size;
sprite.style.width = sprite.style.height = size + "px";
el.style.bottom = Math.floor((h - size) / 2) + "px";
let x = w - size, target = x, speed = 26, dir = -1, phase = "idle", idleUntil = 0, glanceAt = 0, last = 0;
const apply = () => { el.style.transform = `translateX(${x}px) scaleX(${dir})`; };
const set_phase = (p) => {
  phase = p;
  sprite.className = "sprite sprite--pixel" + (p === "walk" ? " sprite--waddle" : " sprite--idle");
};
const walk_to = (t) => {
  target = t; speed = 26 + (Math.random() * 20 - 10);
  dir = t >= x ? 1 : -1; apply(); set_phase("walk");
};
const hop = () => {
  const least = Math.max(36, (hi - lo) * 0.3);
  let t = lo + Math.random() * (hi - lo);
  if (Math.abs(t - x) < least) t = x < (lo + hi) / 2 ? hi : lo;
  walk_to(t);
};
const idle = () => {
  const now = performance.now(), n = WALK_ONLY ? 0 : IDLE_ONLY ? 1e12 : 900 + Math.random() * 3300;
  idleUntil = now + n;
  glanceAt = Math.random() < 0.35 ? now + 300 + Math.random() * (n - 600) : 0;
  set_phase("idle");
};
const step = (now) => {
  const dt = last === 0 ? 0 : Math.min(50, now - last) / 1000;
  last = now;
  if (phase === "walk") {
    const d = target - x, s = speed * dt;
    if (Math.abs(d) <= s) { x = target; apply(); idle(); } else { x += Math.sign(d) * s; apply(); }
  } else {
    if (glanceAt !== 0 && now >= glanceAt) { glanceAt = 0; dir = -dir; apply(); }
    if (now >= idleUntil) hop();
  }
  if (phase === "walk" || IDLE_FRAMES) requestAnimationFrame(step);
  else setTimeout(() => requestAnimationFrame(step), Math.max(0, (glanceAt || idleUntil) - performance.now()));
};
apply();
setTimeout(IDLE_ONLY ? idle : hop, 520);
requestAnimationFrame(step);
</script></body></html>
"""

SPRITES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "public")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--page", choices=("box", "walker"), default="box")
    ap.add_argument("--hash", default="",
                    help="walker page options after #: walk-only (no idles), idle-only (never walks), "
                    "no-idle-frames (no animation frames while idle, a timer wakes it)")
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
    view = transparent_view(win, os.environ.get("BARE_POLICY", "always"))
    view.set_size_request(args.width, args.height)
    features = WebKit2.Settings.get_all_features()
    for name in filter(None, os.environ.get("BARE_FEATURES", "").split(",")):
        for i in range(features.get_length()):
            if features.get(i).get_identifier() == name.lstrip("-"):
                view.get_settings().set_feature_enabled(features.get(i), not name.startswith("-"))
    if args.page == "box":
        span = args.width - 18
        view.load_html(BOX_PAGE % (span / 26.0, span), "about:blank")
    else:
        view.load_html(WALKER_PAGE, "file://" + os.path.realpath(SPRITES) + "/" + args.hash)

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
