#!/usr/bin/python3
"""The program's accessibility tree over AT-SPI, for the end-to-end checks.

Needs the accessibility bus of the private desktop (session.sh starts it) and a
program started with the bridge on (lib.sh: `atspi_on` before `rz_start`).

A node is picked by where it lives and what it is:
  --pid PID        the application with that process id (default: any application
                   named by --app)
  --app NAME       the application's accessible name (default "ruvelozibo")
  --window NAME    only under the top-level windows (frames) with that accessible name,
                   the window's title, e.g. "Ruvelo Zibo"
  --label LABEL    only under the program's window with that label (its X11 WM_WINDOW_ROLE):
                   the frame whose place on screen is that window's ("app", "zibo", ...)
  --role ROLE      the node's role, as AT-SPI names it ("document web", "push button",
                   "entry", "heading", "check box", ...)
  --name NAME      its accessible name, exactly (--name-re PATTERN: a regular
                   expression that must match the whole name)
  --index N        the Nth match in document order (default 0)
  --showing        only nodes whose states include "showing"
  --timeout S      keep looking this long (default 10); the lookup fails after it

Commands (each prints a short answer and exits 1 when the node is not found):
  atspi.py find  SELECT...          the node's role, name and path of child indexes
  atspi.py count SELECT...          how many nodes match (waits for none; prints 0)
  atspi.py press SELECT... [--action NAME]
                                    does the node's action ("click", "press",
                                    "activate", "jump" are tried in that order)
  atspi.py type  SELECT... --text TEXT [--replace]
                                    puts TEXT into a field: through EditableText when
                                    the node has it, else focus + `xdotool type`
  atspi.py text  SELECT...          the node's text (Text interface, else its name)
  atspi.py states SELECT...         its states, space separated ("focused showing ...")
  atspi.py extents SELECT...        "x y w h" of the node on the screen (to click it as a
                                    person would, with xdotool)
  atspi.py tree [--pid PID | --app NAME] [--depth N]
                                    the tree as indented "role 'name'" lines (to write
                                    a check against)
"""
import argparse
import os
import re
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwin  # noqa: E402

ACTIONS = ("click", "press", "activate", "jump")


def applications(args):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is None:
                continue
            if args.pid is not None:
                if app.get_process_id() != args.pid:
                    continue
            elif app.name != args.app:
                continue
            yield app
        except Exception:  # an application that went away while we asked
            continue


def walk(node, path=(), depth=0, limit=60):
    """Every node below `node` in document order, with its path of child indexes."""
    yield node, path
    if depth >= limit:
        return
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child, path + (i,), depth + 1, limit)


def role_of(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def name_of(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def states_of(node):
    try:
        states = node.getState().getStates()
    except Exception:
        return []
    return sorted(pyatspi.stateToString(s) for s in states)


def matches(node, args):
    if args.role and role_of(node) != args.role:
        return False
    name = name_of(node)
    if args.name is not None and name != args.name:
        return False
    if args.name_re is not None and not re.fullmatch(args.name_re, name):
        return False
    if args.showing and "showing" not in states_of(node):
        return False
    return True


def extents(node):
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (box.x, box.y, box.width, box.height)
    except Exception:
        return None


def labelled_rects(label, pid):
    """Client and frame rectangles of the mapped X windows with that role."""
    dpy = xwin.Display()
    rects = []
    for win, role in dpy.with_roles():
        if role != label:
            continue
        info = dpy.info(win)
        if info is None or info["state"] != "viewable" or (pid is not None and info["pid"] not in (0, pid)):
            continue
        rects += [tuple(info["rect"]), tuple(info["frame"])]
    return rects


def frames(app):
    for i in range(app.childCount):
        try:
            frame = app.getChildAtIndex(i)
        except Exception:
            continue
        if frame is not None:
            yield frame


def roots(args):
    rects = labelled_rects(args.label, args.pid) if args.label else None
    for app in applications(args):
        if args.window is None and rects is None:
            yield app
            continue
        for frame in frames(app):
            if args.window is not None and name_of(frame) != args.window:
                continue
            if rects is not None and extents(frame) not in rects:
                continue
            yield frame


def all_matches(args):
    found = []
    for root in roots(args):
        for node, path in walk(root):
            if matches(node, args):
                found.append((node, path))
    return found


def lookup(args):
    deadline = time.monotonic() + args.timeout
    while True:
        found = all_matches(args)
        if len(found) > args.index:
            return found[args.index]
        if time.monotonic() >= deadline:
            what = " ".join(f"{k}={v!r}" for k, v in (("role", args.role), ("name", args.name),
                                                       ("name_re", args.name_re), ("window", args.window),
                                                       ("label", args.label))
                            if v is not None)
            sys.exit(f"atspi: no node {what} (index {args.index}) within {args.timeout}s; "
                     f"{len(found)} matched")
        time.sleep(0.2)


def describe(node, path):
    return f"{role_of(node)}\t{name_of(node)}\t{'.'.join(map(str, path)) or '-'}"


def do_action(node, wanted):
    try:
        action = node.queryAction()
    except NotImplementedError:
        sys.exit(f"atspi: the {role_of(node)} '{name_of(node)}' has no actions")
    names = [action.getName(i) for i in range(action.nActions)]
    order = [wanted] if wanted else list(ACTIONS)
    for want in order:
        if want in names:
            if not action.doAction(names.index(want)):
                sys.exit(f"atspi: the action {want} was refused")
            return want
    if not wanted and names:
        action.doAction(0)
        return names[0]
    sys.exit(f"atspi: the {role_of(node)} '{name_of(node)}' has no action {wanted or '/'.join(ACTIONS)} "
             f"(it has {names})")


def focus(node):
    try:
        if node.queryComponent().grabFocus():
            return True
    except NotImplementedError:
        pass
    return False


def type_into(node, text, replace):
    try:
        editable = node.queryEditableText()
    except NotImplementedError:
        editable = None
    if editable is not None:
        if replace:
            done = editable.setTextContents(text)
        else:
            done = editable.insertText(node.queryText().characterCount, text, len(text))
        if done:
            return "editable-text"
    if not focus(node):
        do_action(node, None)  # a click focuses a field too
    if replace:
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"], check=True)
    subprocess.run(["xdotool", "type", "--delay", "20", "--", text], check=True)
    return "keyboard"


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, -1)
    except NotImplementedError:
        return name_of(node)


def print_tree(args):
    for app in applications(args):
        for node, path in walk(app, limit=args.depth):
            box = extents(node) if len(path) == 1 else None
            print("  " * len(path) + f"{role_of(node)} {name_of(node)!r} [{' '.join(states_of(node))}]"
                  + (f" at {box}" if box else ""))


def main(argv):
    parser = argparse.ArgumentParser(description="AT-SPI lookups for the end-to-end checks")
    parser.add_argument("command", choices=["find", "count", "press", "type", "text", "states", "extents", "tree"])
    parser.add_argument("--pid", type=int)
    parser.add_argument("--app", default="ruvelozibo")
    parser.add_argument("--window")
    parser.add_argument("--label")
    parser.add_argument("--role")
    parser.add_argument("--name")
    parser.add_argument("--name-re")
    parser.add_argument("--index", type=int, default=0)
    parser.add_argument("--showing", action="store_true")
    parser.add_argument("--timeout", type=float, default=10.0)
    parser.add_argument("--action")
    parser.add_argument("--text")
    parser.add_argument("--replace", action="store_true")
    parser.add_argument("--depth", type=int, default=60)
    args = parser.parse_args(argv)

    if args.command == "tree":
        print_tree(args)
        return 0
    if args.command == "count":
        print(len(all_matches(args)))
        return 0
    node, path = lookup(args)
    if args.command == "find":
        print(describe(node, path))
    elif args.command == "press":
        print(do_action(node, args.action))
    elif args.command == "type":
        if args.text is None:
            sys.exit("atspi: type needs --text")
        print(type_into(node, args.text, args.replace))
    elif args.command == "text":
        print(text_of(node))
    elif args.command == "states":
        print(" ".join(states_of(node)))
    elif args.command == "extents":
        box = extents(node)
        if box is None:
            sys.exit(f"atspi: the {role_of(node)} '{name_of(node)}' has no place on the screen")
        print("%d %d %d %d" % box)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
