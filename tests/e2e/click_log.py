#!/usr/bin/python3
"""A plain window that logs the clicks it gets, to sit beneath the program's windows.

  click_log.py X Y W H [COLOUR]

Undecorated, at X,Y with size W x H, filled with COLOUR (default #22aa44), role
"beneath". Prints "ready" once mapped, then "click X Y" (root coordinates) for every
press of the first button, flushed at once.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    x, y, w, h = (int(a) for a in sys.argv[1:5])
    colour = sys.argv[5] if len(sys.argv) == 6 else "#22aa44"
    css = Gtk.CssProvider()
    css.load_from_data(b"window { background-color: %s; }" % colour.encode())
    Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css,
                                             Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)

    win = Gtk.Window(title="beneath")
    win.set_role("beneath")
    win.set_decorated(False)
    win.set_default_size(w, h)
    win.move(x, y)
    win.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)

    def press(_w, event):
        if event.button == 1 and event.type == Gdk.EventType.BUTTON_PRESS:
            print("click %d %d" % (event.x_root, event.y_root), flush=True)
        return False

    def mapped(_w, _e):
        print("ready", flush=True)
        return False

    win.connect("button-press-event", press)
    win.connect("map-event", mapped)
    win.connect("destroy", Gtk.main_quit)
    win.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
