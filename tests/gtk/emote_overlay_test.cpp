// The emote overlay on a real X server with a window manager, driven by the program's own core:
// clicks pass through it from its first map, it never takes the focus, stays out of task bars and
// pagers, and stacks above other windows and below the mascot, also when the mascot is clicked.
#include <gtest/gtest.h>

#include <set>

#include "app/startup.h"
#include "gtk_test_support.h"
#include "windows/emote.h"
#include "windows/zibo_state.h"

// After gtest and our headers: Xlib's macros (None, Status, Bool) clash with both.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#undef Status

namespace rz::test {
namespace {

Display* xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
::Window xid(GtkApp& app, const std::string& label) {
  return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(app.gtk_window(label))));
}

// The child of the root window that holds `client` (the window manager's frame, or the window itself).
::Window top_of(::Window client) {
  ::Window at = client;
  for (;;) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(xdisplay(), at, &root, &parent, &children, &count)) return at;
    if (children) XFree(children);
    if (parent == root || parent == 0) return at;
    at = parent;
  }
}

// Position of the window's frame in the server's stacking order, bottom first.
int stacking_index(GtkApp& app, const std::string& label) {
  const ::Window frame = top_of(xid(app, label));
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(xdisplay(), DefaultRootWindow(xdisplay()), &root, &parent, &children, &count);
  int index = -1;
  for (unsigned i = 0; i < count; ++i)
    if (children[i] == frame) index = static_cast<int>(i);
  if (children) XFree(children);
  return index;
}

::Window active_window() {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  ::Window active = 0;
  if (XGetWindowProperty(xdisplay(), DefaultRootWindow(xdisplay()), XInternAtom(xdisplay(), "_NET_ACTIVE_WINDOW", False),
                         0, 1, False, XA_WINDOW, &type, &format, &items, &left, &data) == Success &&
      data && items == 1)
    active = *reinterpret_cast<::Window*>(data);
  if (data) XFree(data);
  return active;
}

std::set<std::string> net_wm_state(::Window window) {
  std::set<std::string> names;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(xdisplay(), window, XInternAtom(xdisplay(), "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                         &type, &format, &items, &left, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < items; ++i) {
      char* name = XGetAtomName(xdisplay(), atoms[i]);
      names.insert(name);
      XFree(name);
    }
  }
  if (data) XFree(data);
  return names;
}

unsigned long net_wm_desktop(::Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, left = 0, desktop = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(xdisplay(), window, XInternAtom(xdisplay(), "_NET_WM_DESKTOP", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &items, &left, &data) == Success &&
      data && items == 1)
    desktop = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul;  // 32-bit items come in longs
  if (data) XFree(data);
  return desktop;
}

TEST(EmoteOverlay, ClicksPassThroughAndTheFocusStaysWhereItWas) {
  gchar* xdotool = g_find_program_in_path("xdotool");
  if (!xdotool) GTEST_SKIP() << "xdotool is not installed";
  g_free(xdotool);
  GtkApp& app = program_app();
  // The mascot page places the mascot first; then it goes where this test wants it.
  ASSERT_TRUE(pump_until([&] { return app.states().get<ZiboPlaced>().placed->load() && mapped(app, "zibo"); }, 30s));
  ASSERT_TRUE(shell_set_window_position(Window(app, "zibo"), 1000, 700));

  // An ordinary window beneath where the overlay will be, away from the mascot.
  WindowBuilder builder = shell_window_builder_new(app, "beneath", "badge.html");
  builder.attrs.visible = false;
  builder.attrs.decorations = false;
  builder.attrs.resizable = false;
  builder.attrs.width = 300;
  builder.attrs.height = 300;
  builder.attrs.x = 900;
  builder.attrs.y = 200;
  ASSERT_TRUE(shell_window_builder_build(std::move(builder)));
  install_recorder(app, "beneath");
  ASSERT_TRUE(pump_until([&] { return app.page_ready("beneath"); }, 20s));
  ASSERT_TRUE(shell_show_window(Window(app, "beneath")));
  ASSERT_TRUE(pump_until([&] { return mapped(app, "beneath"); }));
  pump_for(300ms);
  ASSERT_TRUE(click_at(1050, 250));  // focuses it, as a user would
  ASSERT_TRUE(pump_until([&] { return clicks(app, "beneath") == 1 && active_window() == xid(app, "beneath"); }, 5s));

  auto started = start_emote(app, StartEmoteArgs{60000, "💧", std::nullopt, std::nullopt});
  ASSERT_TRUE(started) << started.error();
  // Created hidden; its page says it is ready, and then the overlay shows and the run plays.
  ASSERT_TRUE(pump_until([&] { return mapped(app, "emote"); }, 20s)) << "the page called emote_ready";
  EXPECT_TRUE(app.states().get<Emote>().ready.load());
  pump_for(300ms);

  GdkRectangle frame{};
  gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(app.gtk_window("emote"))), &frame);
  EXPECT_EQ(frame.x, 936);
  EXPECT_EQ(frame.y, 0);
  EXPECT_EQ(frame.width, 254);
  EXPECT_EQ(frame.height, 826);

  // The first map already lets clicks through (no hide and show needed).
  ASSERT_TRUE(click_at(1050, 450));
  EXPECT_TRUE(pump_until([&] { return clicks(app, "beneath") == 2; }, 5s)) << "the click reached the window beneath";
  pump_for(200ms);
  EXPECT_EQ(active_window(), xid(app, "beneath")) << "the overlay took the focus";
  EXPECT_FALSE(gtk_window_is_active(app.gtk_window("emote")));

  const std::set<std::string> state = net_wm_state(xid(app, "emote"));
  for (const char* want : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"})
    EXPECT_TRUE(state.contains(want)) << want;
  EXPECT_EQ(net_wm_desktop(xid(app, "emote")), 0xFFFFFFFFul) << "on every workspace";

  // The mascot stands over the particles, which fly over other programs' windows; clicking the
  // mascot raises it and keeps that order.
  EXPECT_LT(stacking_index(app, "emote"), stacking_index(app, "zibo"));
  EXPECT_GT(stacking_index(app, "emote"), stacking_index(app, "beneath"));
  ASSERT_TRUE(click_at(1063, 790));
  ASSERT_TRUE(pump_until([&] { return active_window() == xid(app, "zibo"); }, 5s)) << "the click reached the mascot";
  pump_for(300ms);
  EXPECT_LT(stacking_index(app, "emote"), stacking_index(app, "zibo")) << "the overlay stays below the mascot";
  EXPECT_GT(stacking_index(app, "emote"), stacking_index(app, "beneath")) << "the overlay stays above other windows";
  EXPECT_FALSE(gtk_window_is_active(app.gtk_window("emote")));

  ASSERT_TRUE(stop_emote(app));
  EXPECT_TRUE(pump_until([&] { return !mapped(app, "emote"); }));
}

}  // namespace
}  // namespace rz::test
