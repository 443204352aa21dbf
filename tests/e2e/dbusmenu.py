#!/usr/bin/python3
"""Reads and drives a program's status-item menu (com.canonical.dbusmenu) on the session bus.

  dbusmenu.py rows PID           one line per visible top-level row:
                                 label<TAB>type<TAB>toggle-type<TAB>toggle-state<TAB>enabled
                                 (a separator prints as "-" with type "separator")
  dbusmenu.py click PID LABEL    sends "clicked" to the top-level row with that label
  dbusmenu.py icon PID           the status item's IconName (org.kde.StatusNotifierItem), which
                                 for this program is the full path of its picture

The menu is found on the bus connections that belong to PID, at any object path that
implements com.canonical.dbusmenu (the status item library exports it under .../Menu).
"""
import sys
import time
import xml.etree.ElementTree as ET

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

IFACE = "com.canonical.dbusmenu"
ITEM_IFACE = "org.kde.StatusNotifierItem"


def bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(conn, dest, path, iface, method, args, reply):
    return conn.call_sync(dest, path, iface, method, args,
                          GLib.VariantType.new(reply) if reply else None,
                          Gio.DBusCallFlags.NONE, 5000, None)


def names_of_pid(conn, pid):
    names = call(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "ListNames", None, "(as)").unpack()[0]
    out = []
    for n in names:
        if not n.startswith(":"):
            continue
        try:
            p = call(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "GetConnectionUnixProcessID", GLib.Variant("(s)", (n,)), "(u)").unpack()[0]
        except GLib.Error:
            continue
        if p == pid:
            out.append(n)
    return out


def menu_paths(conn, name, path="/", depth=0, iface=IFACE):
    if depth > 12:
        return []
    try:
        xml = call(conn, name, path, "org.freedesktop.DBus.Introspectable", "Introspect",
                   None, "(s)").unpack()[0]
    except GLib.Error:
        return []
    root = ET.fromstring(xml)
    found = [path] if any(i.get("name") == iface for i in root.findall("interface")) else []
    for node in root.findall("node"):
        child = node.get("name")
        if child:
            found += menu_paths(conn, name, path.rstrip("/") + "/" + child, depth + 1, iface)
    return found


def find_menu(conn, pid, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        for name in names_of_pid(conn, pid):
            paths = menu_paths(conn, name)
            if paths:
                return name, paths[0]
        if time.monotonic() > deadline:
            sys.exit("dbusmenu: no %s object on the bus connections of pid %d" % (IFACE, pid))
        time.sleep(0.2)


def top_rows(conn, name, path):
    layout = call(conn, name, path, IFACE, "GetLayout",
                  GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))").unpack()
    _rev, (_id, _props, children) = layout
    rows = []
    for child in children:
        cid, props, _kids = child
        if not props.get("visible", True):
            continue
        rows.append((cid, props))
    return rows


def describe(props):
    kind = props.get("type", "standard")
    if kind == "separator":
        return "-\tseparator\t\t\t"
    return "\t".join([
        props.get("label", ""),
        kind,
        props.get("toggle-type", ""),
        str(props.get("toggle-state", "")),
        "1" if props.get("enabled", True) else "0",
    ])


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    cmd, pid = sys.argv[1], int(sys.argv[2])
    conn = bus()
    if cmd == "icon":
        for name in names_of_pid(conn, pid):
            for path in menu_paths(conn, name, iface=ITEM_IFACE):
                value = call(conn, name, path, "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", (ITEM_IFACE, "IconName")), "(v)").unpack()[0]
                print(value)
                return 0
        sys.exit("dbusmenu: no %s object on the bus connections of pid %d" % (ITEM_IFACE, pid))
    name, path = find_menu(conn, pid)
    rows = top_rows(conn, name, path)
    if cmd == "rows":
        for _cid, props in rows:
            print(describe(props))
        return 0
    if cmd == "click" and len(sys.argv) == 4:
        for cid, props in rows:
            if props.get("label") == sys.argv[3]:
                call(conn, name, path, IFACE, "Event",
                     GLib.Variant("(isvu)", (cid, "clicked", GLib.Variant("i", 0), 0)), None)
                return 0
        sys.exit("dbusmenu: no row labelled %r" % sys.argv[3])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
