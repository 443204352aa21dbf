// Transparent windows draw their own edges: a compositor's shadow would lay a dark box around the
// mascot's sprite, the badge's pill and the whole emote overlay. Compositors of the compton line
// (picom) skip the shadow of a top-level window whose _COMPTON_SHADOW is 0. They read it from the
// window they composite, which under a reparenting window manager is the manager's frame: so it
// goes on the frame at each map (a new frame each time) as well as on the window itself.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
// Xlib's macro would hide our own Status type.
#undef Status

#include "shell/gtk/gtk_app.h"

namespace rz {
namespace {

void set_no_shadow(Display* xdisplay, ::Window window) {
  const long none = 0;
  XChangeProperty(xdisplay, window, XInternAtom(xdisplay, "_COMPTON_SHADOW", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&none), 1);
}

// The ancestor that is a child of the root: the window manager's frame, or the window itself.
::Window top_level_of(Display* xdisplay, ::Window window) {
  for (int depth = 0; depth < 16; ++depth) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(xdisplay, window, &root, &parent, &children, &count)) return window;
    if (children != nullptr) XFree(children);
    if (parent == 0 || parent == root) return window;
    window = parent;
  }
  return window;
}

void mark(GtkWidget* widget, bool frame_too) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return;
  GdkDisplay* display = gdk_window_get_display(window);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const ::Window own = GDK_WINDOW_XID(window);
  gdk_x11_display_error_trap_push(display);
  set_no_shadow(xdisplay, own);
  if (frame_too) {
    const ::Window frame = top_level_of(xdisplay, own);
    if (frame != own) set_no_shadow(xdisplay, frame);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
}

void on_realize(GtkWidget* widget, gpointer) { mark(widget, false); }

gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer) {
  mark(widget, true);
  return FALSE;
}

}  // namespace

void gtk_no_shadow_attach(GtkWindowEntry& entry) {
  gtk_connect(entry, entry.window, "realize", on_realize);
  gtk_connect(entry, entry.window, "map-event", on_map);
}

}  // namespace rz
