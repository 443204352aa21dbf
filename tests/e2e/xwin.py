#!/usr/bin/python3
"""X11 window lookups for the end-to-end harness, straight from libX11.

Windows are found by their WM_WINDOW_ROLE (the program sets it to the window
label), whether they are mapped or not. Polling happens inside one process so
waits are cheap and their timings precise.

  xwin.py list                         every window that has a role
  xwin.py find ROLE                    ids of the windows with that role
  xwin.py info ID                      state, client rectangle, frame rectangle
  xwin.py wait [--timeout S] [--state exists|viewable|unmapped] [--since EPOCH] [--pid PID]
               ROLE...                 prints the seconds it took (from EPOCH when given)
                                       and the first id of each role; gives up early when
                                       process PID has ended
  xwin.py active                       id of _NET_ACTIVE_WINDOW (0x0 for none)
  xwin.py above ID OTHER               exit 0 when ID (its frame) is stacked above OTHER
  xwin.py shot X Y W H FILE            what the screen shows in that rectangle, as a binary PPM
  xwin.py composited                   exit 0 when a compositing manager runs on screen 0
  xwin.py menus                        the shown pop-up menus (override-redirect windows of a
                                       menu's type): "id x y w h", one a line
  xwin.py grab-key [MOD+...]KEY        takes a global key combination (e.g. alt+n) as another
                                       program would, for every CapsLock/NumLock state; prints
                                       "grabbed" (or the X error and exits 1), then "press" for
                                       every press it receives, until it is ended

Ids are printed as 0x-hex. Rectangles are root coordinates: "x y w h".
States: unmapped, unviewable, viewable.
"""
import ctypes
import ctypes.util
import sys
import time

_lib = ctypes.util.find_library("X11") or "libX11.so.6"
X = ctypes.CDLL(_lib)

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", Window),
        ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = Window
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XInternAtom.restype = Atom
X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
X.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                         ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
X.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
    ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
X.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
X.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                    ctypes.POINTER(Window)]
X.XFree.argtypes = [ctypes.c_void_p]
X.XGetImage.restype = ctypes.c_void_p
X.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
        ("obdata", ctypes.c_void_p),
        # struct funcs: create_image, destroy_image, get_pixel, put_pixel, sub_image, add_pixel
        ("create_image", ctypes.c_void_p),
        ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)),
    ]
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

# Windows come and go while we walk the tree: ignore BadWindow and friends.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
X.XSetErrorHandler(_ERROR_HANDLER)

STATES = {0: "unmapped", 1: "unviewable", 2: "viewable"}


class Display:
    def __init__(self):
        self.d = X.XOpenDisplay(None)
        if not self.d:
            sys.exit("xwin: cannot open display")
        self.root = X.XDefaultRootWindow(self.d)
        self.role_atom = X.XInternAtom(self.d, b"WM_WINDOW_ROLE", 0)
        self.active_atom = X.XInternAtom(self.d, b"_NET_ACTIVE_WINDOW", 0)
        self.pid_atom = X.XInternAtom(self.d, b"_NET_WM_PID", 0)

    def children(self, win):
        root, parent = Window(), Window()
        kids = ctypes.POINTER(Window)()
        n = ctypes.c_uint()
        if not X.XQueryTree(self.d, win, ctypes.byref(root), ctypes.byref(parent),
                            ctypes.byref(kids), ctypes.byref(n)):
            return [], 0
        out = [kids[i] for i in range(n.value)]
        if kids:
            X.XFree(kids)
        return out, parent.value

    def parent(self, win):
        return self.children(win)[1]

    def prop(self, win, atom, fmt_long=False):
        actual_type, actual_format = Atom(), ctypes.c_int()
        nitems, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        status = X.XGetWindowProperty(self.d, win, atom, 0, 1024, 0, 0, ctypes.byref(actual_type),
                                      ctypes.byref(actual_format), ctypes.byref(nitems),
                                      ctypes.byref(after), ctypes.byref(data))
        if status != 0 or not data.value:
            return None
        try:
            if actual_format.value == 32:
                arr = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))
                return [arr[i] for i in range(nitems.value)]
            if actual_format.value == 8:
                return ctypes.string_at(data, nitems.value)
            return None
        finally:
            X.XFree(data)

    def role(self, win):
        raw = self.prop(win, self.role_atom)
        if isinstance(raw, bytes):
            return raw.rstrip(b"\0").decode("utf-8", "replace")
        return None

    def all_windows(self):
        out, stack = [], [self.root]
        while stack:
            kids, _ = self.children(stack.pop())
            out.extend(kids)
            stack.extend(kids)
        return out

    def with_roles(self):
        found = []
        for w in self.all_windows():
            r = self.role(w)
            if r is not None:
                found.append((w, r))
        return found

    def attrs(self, win):
        a = XWindowAttributes()
        if not X.XGetWindowAttributes(self.d, win, ctypes.byref(a)):
            return None
        return a

    def abs_origin(self, win):
        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
        if not X.XTranslateCoordinates(self.d, win, self.root, 0, 0, ctypes.byref(x),
                                       ctypes.byref(y), ctypes.byref(child)):
            return None
        return x.value, y.value

    def frame(self, win):
        # The ancestor that is a direct child of the root: the window manager's frame,
        # or the client itself when it is not reparented.
        cur = win
        for _ in range(32):
            p = self.parent(cur)
            if p == 0 or p == self.root:
                return cur
            cur = p
        return cur

    def info(self, win):
        a = self.attrs(win)
        if a is None:
            return None
        origin = self.abs_origin(win) or (a.x, a.y)
        fr = self.frame(win)
        fa = self.attrs(fr) if fr != win else a
        forigin = self.abs_origin(fr) if fr != win else origin
        if fa is None or forigin is None:
            fa, forigin = a, origin
        pid = self.prop(win, self.pid_atom)
        return {
            "state": STATES.get(a.map_state, str(a.map_state)),
            "rect": (origin[0], origin[1], a.width, a.height),
            "frame": (forigin[0], forigin[1], fa.width, fa.height),
            "pid": pid[0] if isinstance(pid, list) and pid else 0,
        }

    def active(self):
        v = self.prop(self.root, self.active_atom)
        return v[0] if isinstance(v, list) and v else 0


def hexid(w):
    return "0x%x" % w


def cmd_list(dpy, _args):
    for w, r in dpy.with_roles():
        i = dpy.info(w)
        if i:
            print(hexid(w), r, i["state"], *i["rect"], *i["frame"][:2], i["pid"])


def cmd_find(dpy, args):
    if len(args) != 1:
        sys.exit("usage: xwin.py find ROLE")
    ids = [w for w, r in dpy.with_roles() if r == args[0]]
    for w in ids:
        print(hexid(w))
    return 0 if ids else 1


def cmd_info(dpy, args):
    if len(args) != 1:
        sys.exit("usage: xwin.py info ID")
    i = dpy.info(int(args[0], 0))
    if i is None:
        print("xwin: no window %s" % args[0], file=sys.stderr)
        return 1
    print(i["state"], *i["rect"], *i["frame"])
    return 0


def _role_ok(dpy, wins, state):
    if not wins:
        return False
    if state == "exists":
        return True
    states = [(dpy.info(w) or {}).get("state") for w in wins]
    if state == "viewable":
        return "viewable" in states
    return all(s == "unmapped" for s in states)


def _alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def cmd_wait(dpy, args):
    timeout, state, roles, since, pid = 10.0, "exists", [], None, None
    it = iter(args)
    for a in it:
        if a == "--timeout":
            timeout = float(next(it))
        elif a == "--state":
            state = next(it)
        elif a == "--since":
            since = float(next(it))
        elif a == "--pid":
            pid = int(next(it))
        else:
            roles.append(a)
    if not roles or state not in ("exists", "viewable", "unmapped"):
        sys.exit("usage: xwin.py wait [--timeout S] [--state exists|viewable|unmapped] "
                 "[--since EPOCH] [--pid PID] ROLE...")
    start = time.monotonic()
    while True:
        found = {}
        for w, r in dpy.with_roles():
            if r in roles:
                found.setdefault(r, []).append(w)
        if all(_role_ok(dpy, found.get(r, []), state) for r in roles):
            ids = [hexid(found[r][0]) for r in roles]
            took = time.time() - since if since is not None else time.monotonic() - start
            print("%.3f" % took, *ids)
            return 0
        if pid is not None and not _alive(pid):
            print("xwin: process %d ended while waiting for %s %s" % (pid, state, " ".join(roles)),
                  file=sys.stderr)
            return 3
        if time.monotonic() - start > timeout:
            have = ", ".join("%s=%s" % (r, [(hexid(w), (dpy.info(w) or {}).get("state"))
                                            for w in found.get(r, [])]) for r in roles)
            print("xwin: timed out after %.1fs waiting for %s %s (have: %s)"
                  % (timeout, state, " ".join(roles), have), file=sys.stderr)
            return 1
        time.sleep(0.01)


def _channel(pixel, mask):
    if not mask:
        return 0
    shift = (mask & -mask).bit_length() - 1
    return ((pixel & mask) >> shift) * 255 // (mask >> shift)


def cmd_shot(dpy, args):
    if len(args) != 5:
        sys.exit("usage: xwin.py shot X Y W H FILE")
    x, y, w, h = (int(a) for a in args[:4])
    ptr = X.XGetImage(dpy.d, dpy.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
    if not ptr:
        print("xwin: could not read the screen at %d,%d %dx%d" % (x, y, w, h), file=sys.stderr)
        return 1
    img = ctypes.cast(ptr, ctypes.POINTER(XImage)).contents
    try:
        bpp, bpl = img.bits_per_pixel, img.bytes_per_line
        if bpp not in (24, 32):
            print("xwin: %d bits per pixel are not handled" % bpp, file=sys.stderr)
            return 1
        raw = ctypes.string_at(img.data, bpl * img.height)
        step, big = bpp // 8, img.byte_order == 1
        out = bytearray()
        for row in range(img.height):
            base = row * bpl
            for col in range(img.width):
                px = int.from_bytes(raw[base + col * step:base + col * step + step], "big" if big else "little")
                out += bytes((_channel(px, img.red_mask), _channel(px, img.green_mask),
                              _channel(px, img.blue_mask)))
        with open(args[4], "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (img.width, img.height))
            f.write(out)
    finally:
        img.destroy_image(ptr)
    return 0


class XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p), ("resourceid", ctypes.c_ulong),
                ("serial", ctypes.c_ulong), ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


class XModifierKeymap(ctypes.Structure):
    _fields_ = [("max_keypermod", ctypes.c_int), ("modifiermap", ctypes.POINTER(ctypes.c_ubyte))]


_MODIFIERS = {"shift": 1, "ctrl": 4, "control": 4, "alt": 8, "super": 64}
_KEY_PRESS = 2


def _numlock_mask(dpy):
    X.XKeysymToKeycode.restype = ctypes.c_ubyte
    X.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    numlock = X.XKeysymToKeycode(dpy.d, 0xff7f)  # XK_Num_Lock
    if not numlock:
        return 0
    X.XGetModifierMapping.restype = ctypes.POINTER(XModifierKeymap)
    X.XGetModifierMapping.argtypes = [ctypes.c_void_p]
    X.XFreeModifiermap.argtypes = [ctypes.POINTER(XModifierKeymap)]
    mapping = X.XGetModifierMapping(dpy.d)
    try:
        per = mapping.contents.max_keypermod
        for mod in range(8):
            if any(mapping.contents.modifiermap[mod * per + k] == numlock for k in range(per)):
                return 1 << mod
        return 0
    finally:
        X.XFreeModifiermap(mapping)


def cmd_grab_key(dpy, args):
    if len(args) != 1:
        sys.exit("usage: xwin.py grab-key [MOD+...]KEY")
    *mods, key = args[0].split("+")
    mask = 0
    for m in mods:
        if m.lower() not in _MODIFIERS:
            sys.exit("xwin: unknown modifier %s" % m)
        mask |= _MODIFIERS[m.lower()]
    X.XStringToKeysym.restype = ctypes.c_ulong
    X.XStringToKeysym.argtypes = [ctypes.c_char_p]
    keysym = X.XStringToKeysym(key.encode())
    X.XKeysymToKeycode.restype = ctypes.c_ubyte
    X.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    keycode = X.XKeysymToKeycode(dpy.d, keysym) if keysym else 0
    if not keycode:
        sys.exit("xwin: no key %s on this keyboard" % key)

    errors = []
    handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(XErrorEvent))(
        lambda d, e: errors.append(e.contents.error_code) or 0)
    X.XSetErrorHandler(handler)
    X.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, Window, ctypes.c_int,
                           ctypes.c_int, ctypes.c_int]
    numlock = _numlock_mask(dpy)
    for lock in sorted({0, 2, numlock, numlock | 2}):  # LockMask is CapsLock
        X.XGrabKey(dpy.d, keycode, mask | lock, dpy.root, 0, 1, 1)  # GrabModeAsync
    X.XSync(dpy.d, 0)
    if errors:
        # 10 is BadAccess: someone else holds the combination already.
        print("xwin: could not grab %s (X error %s)" % (args[0], errors[0]), flush=True)
        return 1
    print("grabbed", flush=True)
    X.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    event = (ctypes.c_long * 24)()
    while True:
        X.XNextEvent(dpy.d, event)
        if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] == _KEY_PRESS:
            print("press", flush=True)


def cmd_composited(dpy, _args):
    X.XGetSelectionOwner.restype = Window
    X.XGetSelectionOwner.argtypes = [ctypes.c_void_p, Atom]
    return 0 if X.XGetSelectionOwner(dpy.d, X.XInternAtom(dpy.d, b"_NET_WM_CM_S0", 0)) else 1


def cmd_menus(dpy, _args):
    type_atom = X.XInternAtom(dpy.d, b"_NET_WM_WINDOW_TYPE", 0)
    menu_types = {X.XInternAtom(dpy.d, name, 0) for name in (
        b"_NET_WM_WINDOW_TYPE_POPUP_MENU", b"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", b"_NET_WM_WINDOW_TYPE_MENU")}
    order, _ = dpy.children(dpy.root)
    for w in order:
        a = dpy.attrs(w)
        if a is None or not a.override_redirect or a.map_state != 2:
            continue
        types = dpy.prop(w, type_atom) or []
        if isinstance(types, list) and menu_types.intersection(types):
            print(hexid(w), a.x, a.y, a.width, a.height)
    return 0


def cmd_above(dpy, args):
    if len(args) != 2:
        sys.exit("usage: xwin.py above ID OTHER")
    # The root's children come bottom first; a window is compared through its top-level frame.
    order, _ = dpy.children(dpy.root)
    top, other = dpy.frame(int(args[0], 0)), dpy.frame(int(args[1], 0))
    if top not in order or other not in order:
        print("xwin: a window is not on the screen", file=sys.stderr)
        return 1
    return 0 if order.index(top) > order.index(other) else 1


def cmd_active(dpy, _args):
    print(hexid(dpy.active()))
    return 0


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    cmds = {"list": cmd_list, "find": cmd_find, "info": cmd_info, "wait": cmd_wait,
            "active": cmd_active, "above": cmd_above, "shot": cmd_shot, "composited": cmd_composited, "menus": cmd_menus,
            "grab-key": cmd_grab_key}
    fn = cmds.get(sys.argv[1])
    if fn is None:
        sys.exit(__doc__)
    dpy = Display()
    sys.exit(fn(dpy, sys.argv[2:]) or 0)


if __name__ == "__main__":
    main()
