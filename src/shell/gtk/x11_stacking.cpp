/*
 * Keeps chosen GTK windows stacked above the desktop's dock windows on X11. keep_over_panels marks
 * a window as a dock before it maps, records its label and, the first time, installs a filter on
 * the root window. Whenever the window manager rewrites its stacking list, the filter calls
 * restacked, which runs raise_over_panels for each recorded label the app still knows.
 * raise_over_panels reads the stacking list and raises the window when a dock lies above it.
 */
#include "shell/gtk/x11_stacking.h"

#include <vector>

#include "shell/gtk/gtk_app.h"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
// Xlib's macro would hide our own Status type.
#undef Status

namespace rz {
namespace {

GdkDisplay* x11_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return display;
}

// The window manager's client list, bottom to top.
std::vector<::Window> clients_by_stacking(Display* xdisplay) {
  std::vector<::Window> clients;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom atom = XInternAtom(xdisplay, "_NET_CLIENT_LIST_STACKING", False);
  // Xlib hands format 32 data over as an array of longs, so it can be read directly as Window
  // values; up to 65536 items are requested, and a failure or any other format gives an empty
  // list.
  if (XGetWindowProperty(xdisplay, DefaultRootWindow(xdisplay), atom, 0, 65536, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* windows = reinterpret_cast<const ::Window*>(data);
    clients.assign(windows, windows + count);
  }
  if (data != nullptr) XFree(data);
  return clients;
}

bool is_dock(Display* xdisplay, ::Window window) {
  const Atom type_atom = XInternAtom(xdisplay, "_NET_WM_WINDOW_TYPE", False);
  const Atom dock = XInternAtom(xdisplay, "_NET_WM_WINDOW_TYPE_DOCK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(xdisplay, window, type_atom, 0, 32, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && format == 32) {
    const auto* types = reinterpret_cast<const Atom*>(data);
    // A window may list several types; it counts as a dock if any of them is the dock type.
    for (unsigned long i = 0; i < count && !found; ++i) found = types[i] == dock;
  }
  if (data != nullptr) XFree(data);
  return found;
}

GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  const auto* event = static_cast<XEvent*>(xevent);
  if (event->type == PropertyNotify &&
      event->xproperty.atom == XInternAtom(event->xproperty.display, "_NET_CLIENT_LIST_STACKING", False))
    static_cast<X11Stacking*>(data)->restacked();
  // The event always continues so that GDK still handles root property changes itself.
  return GDK_FILTER_CONTINUE;
}

}  // namespace

X11Stacking& GtkApp::stacking() {
  // Created on first use, so the root filter is only installed once a window asks to be kept over
  // panels.
  if (!stacking_) stacking_ = std::make_unique<X11Stacking>(*this);
  return *stacking_;
}

X11Stacking::~X11Stacking() {
  if (root_ != nullptr) gdk_window_remove_filter(static_cast<GdkWindow*>(root_), on_root_event, this);
}

void X11Stacking::keep_over_panels(GtkWindowEntry& entry, bool keep) {
  const std::string& label = entry.attrs.label;
  if (!keep) {
    // Forgetting the label only stops future raises; the type hint and the root filter stay.
    labels_.erase(label);
    return;
  }
  // The window manager reads the type when it maps the window.
  if (!gtk_widget_get_mapped(GTK_WIDGET(entry.window))) gtk_window_set_type_hint(entry.window, GDK_WINDOW_TYPE_HINT_DOCK);
  labels_.insert(label);
  if (root_ != nullptr || x11_display() == nullptr) return;
  GdkWindow* root = gdk_get_default_root_window();
  // GDK already listens to the root window's properties; ask for them in case it does not.
  gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(root, on_root_event, this);
  root_ = root;
}

void X11Stacking::raise_over_panels(GtkWindowEntry& entry) {
  GdkDisplay* display = x11_display();
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(entry.window));
  if (display == nullptr || window == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(entry.window))) return;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const ::Window own = GDK_WINDOW_XID(window);
  // Listed windows can be destroyed between reading the list and reading their types; the trap
  // swallows the resulting errors.
  gdk_x11_display_error_trap_push(display);
  const std::vector<::Window> clients = clients_by_stacking(xdisplay);
  bool under_a_dock = false;
  bool seen_own = false;
  // The list runs bottom to top, so only docks after our own entry lie above it.
  for (::Window client : clients) {
    if (client == own) seen_own = true;
    else if (seen_own && is_dock(xdisplay, client)) under_a_dock = true;
  }
  // Not listed yet (just mapped): raise all the same; the list's update brings us here again.
  if (under_a_dock || !seen_own) gdk_window_raise(window);
  gdk_x11_display_error_trap_pop_ignored(display);
}

void X11Stacking::restacked() {
  // A raise changes the stacking list and brings another restacked call, but then no dock lies
  // above the window, so it is not raised again and the round ends. Labels with no entry in the
  // app are skipped.
  for (const std::string& label : labels_)
    if (GtkWindowEntry* entry = app_.entry(label)) raise_over_panels(*entry);
}

}  // namespace rz
