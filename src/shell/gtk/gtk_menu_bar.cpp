// The menu bar beyond the monitors on X11: other programs' status items live inside the panel's
// tray and the front program's menus live inside its own window, and neither can be read from
// outside, so the desktop gives no window list, no menus and never trusts the program for them.
// The panels are the docks that reserve an edge of the screen (a strut): GDK's work area is the
// screen-wide _NET_WORKAREA, given to the primary monitor only, so it cannot tell which monitor
// a panel lies on, nor how far along the edge it reaches.
#include "shell/gtk/gtk_app.h"

#include <array>

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
// Xlib's macro would hide our own Status type.
#undef Status

namespace rz {
namespace {

// Up to `count` CARDINALs (or windows) of a 32-bit property; empty when it is missing.
std::vector<unsigned long> cardinals(Display* xdisplay, ::Window window, const char* name, Atom type, long count) {
  std::vector<unsigned long> values;
  Atom actual = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(xdisplay, window, XInternAtom(xdisplay, name, False), 0, count, False, type, &actual, &format,
                         &n, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    values.assign(longs, longs + n);
  }
  if (data != nullptr) XFree(data);
  return values;
}

// The windows that may be panels: the window manager's clients, or without one the root's children.
std::vector<::Window> candidates(Display* xdisplay, ::Window root) {
  std::vector<unsigned long> listed = cardinals(xdisplay, root, "_NET_CLIENT_LIST", XA_WINDOW, 65536);
  if (!listed.empty()) return {listed.begin(), listed.end()};
  std::vector<::Window> children;
  ::Window parent = 0, root_back = 0, *kids = nullptr;
  unsigned int n = 0;
  if (XQueryTree(xdisplay, root, &root_back, &parent, &kids, &n) && kids != nullptr) children.assign(kids, kids + n);
  if (kids != nullptr) XFree(kids);
  return children;
}

// The edge a window reserves: _NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT (left, right, top, bottom
// first in both); the largest reservation when it names several. None without a strut.
std::optional<PanelEdge> strut_edge(Display* xdisplay, ::Window window) {
  std::vector<unsigned long> strut = cardinals(xdisplay, window, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL, 12);
  if (strut.size() < 4) strut = cardinals(xdisplay, window, "_NET_WM_STRUT", XA_CARDINAL, 4);
  if (strut.size() < 4) return std::nullopt;
  constexpr std::array edges{PanelEdge::Left, PanelEdge::Right, PanelEdge::Top, PanelEdge::Bottom};
  size_t widest = 0;
  for (size_t i = 1; i < 4; ++i)
    if (strut[i] > strut[widest]) widest = i;
  if (strut[widest] == 0) return std::nullopt;
  return edges[widest];
}

}  // namespace

std::optional<std::vector<ScreenWindow>> GtkApp::on_screen_windows_impl() { return std::nullopt; }

bool GtkApp::accessibility_trusted_impl(bool /*prompt*/) { return false; }

std::optional<std::vector<MenuBarEntry>> GtkApp::front_menu_bar_impl() { return std::nullopt; }

std::optional<std::vector<ScreenPanel>> GtkApp::screen_panels_impl() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const ::Window root = DefaultRootWindow(xdisplay);
  std::vector<ScreenPanel> panels;
  // A panel may go away while it is read.
  gdk_x11_display_error_trap_push(display);
  for (::Window window : candidates(xdisplay, root)) {
    const std::optional<PanelEdge> edge = strut_edge(xdisplay, window);
    if (!edge) continue;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(xdisplay, window, &attrs) || attrs.map_state != IsViewable) continue;
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(xdisplay, window, root, 0, 0, &x, &y, &child)) continue;
    panels.push_back(ScreenPanel{*edge, x, y, static_cast<uint32_t>(std::max(0, attrs.width)),
                                 static_cast<uint32_t>(std::max(0, attrs.height))});
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return panels;
}

}  // namespace rz
