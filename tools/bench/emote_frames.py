#!/usr/bin/python3
"""Frame work of the emote overlay at its 700-particle cap, in WebKitGTK.

Bundles tools/bench/emote_frames_entry.ts with the page's own particle code (Vite,
from web/), loads it in a transparent, undecorated 254 x 826 window (the overlay
over a 126-point mascot on a 900-point-high screen) and prints one JSON line: the
drawing time per frame (mean, p50, p95, max in ms) and the frame rate reached.

  emote_frames.py [--frames N] [--policy default|never|always|on-demand]
"""
import argparse
import json
import os
import subprocess
import sys

from bare_webkit import POLICIES, transparent_view  # sets the GTK and WebKit versions first
from gi.repository import GLib, Gtk, WebKit2

HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.path.join(HERE, "..", "..", "web")
ENTRY = os.path.join(HERE, "emote_frames_entry.ts")

BUNDLE = """
import { build } from "vite";
const [result] = [await build({
  root: process.cwd(), configFile: false, logLevel: "silent",
  build: { write: false, minify: false, lib: { entry: process.argv[1], formats: ["iife"], name: "bench" } },
})].flat();
process.stdout.write(result.output[0].code);
"""

PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>emote frames</title>
<style>html, body { margin: 0; width: 100%%; height: 100%%; overflow: hidden; background: transparent; }
canvas { position: fixed; inset: 0; width: 100%%; height: 100%%; display: block; }</style></head>
<body><canvas></canvas><script>%s</script></body></html>
"""


def bundle():
    return subprocess.run(["node", "--input-type=module", "-e", BUNDLE, ENTRY], cwd=WEB,
                          check=True, capture_output=True, text=True).stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--frames", type=int, default=600)
    ap.add_argument("--policy", default="default", choices=["default", *POLICIES])
    ap.add_argument("--timeout", type=int, default=120)
    args = ap.parse_args()
    script = bundle().replace("</script", "<\\/script")

    win = Gtk.Window(title="emote frames")
    win.set_decorated(False)
    win.set_keep_above(True)
    win.set_default_size(254, 826)
    view = transparent_view(win, args.policy)
    result = {}

    def on_title(v, _param):
        title = v.get_title() or ""
        if title.startswith("{"):
            result.update(json.loads(title))
            Gtk.main_quit()

    view.connect("notify::title", on_title)
    view.load_html(PAGE % script, "http://bench.invalid/?frames=%d" % args.frames)
    win.add(view)
    win.connect("destroy", Gtk.main_quit)
    win.show_all()
    GLib.timeout_add_seconds(args.timeout, lambda: (Gtk.main_quit(), False)[1])
    Gtk.main()
    if not result:
        print("no result within %d s" % args.timeout, file=sys.stderr)
        return 1
    result["policy"] = args.policy
    print(json.dumps(result), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
