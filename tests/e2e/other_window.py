#!/usr/bin/python3
"""Another program's window, for checks of who has the keyboard focus.

  other_window.py TITLE    shows a plain window with that title and focuses it; prints
                           "window 0x..." (its X id) once it is mapped, then "key NAME" for
                           every key press it receives, until it is ended
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, GLib, Gtk  # noqa: E402,F401


def main():
    window = Gtk.Window(title=sys.argv[1] if len(sys.argv) > 1 else "Other")
    window.set_role("other")
    window.set_default_size(400, 300)
    window.move(100, 100)

    def mapped(widget, _event):
        print("window 0x%x" % widget.get_window().get_xid(), flush=True)
        return False

    def pressed(_widget, event):
        print("key", Gtk.accelerator_name(event.keyval, 0), flush=True)
        return False

    window.connect("map-event", mapped)
    window.connect("key-press-event", pressed)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    window.present()
    Gtk.main()


if __name__ == "__main__":
    main()
