// The timer badge on a real X server with openbox: the program's own builder (commands, window
// events) and its real pages, without the setup hook's status item and threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "app/startup.h"
#include "gtk_test_support.h"
#include "windows/badge.h"
#include "windows/geometry.h"
#include "windows/zibo_state.h"
#include "windows/zibo_window.h"

// After the program's headers: Xlib defines macros such as Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace rz::test {
namespace {

// How many rectangles make up the window's bounding shape (one for an unshaped window).
int shaped_rectangles(GtkApp& app, const std::string& label) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(app.gtk_window(label)));
  int count = 0, ordering = 0;
  XRectangle* rects =
      XShapeGetRectangles(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), ShapeBounding, &count, &ordering);
  if (rects) XFree(rects);
  return count;
}

::Window xid(GtkApp& app, const std::string& label) {
  return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(app.gtk_window(label))));
}

// The window the window manager calls active (_NET_ACTIVE_WINDOW), or None.
::Window active_window() {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ::Window active = None;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1,
                         False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data && count == 1)
    active = *reinterpret_cast<::Window*>(data);
  if (data) XFree(data);
  return active;
}

// The client windows from bottom to top, as the window manager stacks them.
std::vector<::Window> stacking() {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<::Window> order;
  if (XGetWindowProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False), 0, 1024, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    auto* windows = reinterpret_cast<::Window*>(data);
    order.assign(windows, windows + count);
  }
  if (data) XFree(data);
  return order;
}


// What a script gives in the page of `label`, as text.
std::string page_eval(GtkApp& app, const std::string& label, const std::string& script) {
  struct Out {
    bool done = false;
    std::string text;
  } out;
  webkit_web_view_evaluate_javascript(
      app.web_view(label), script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& o = *static_cast<Out*>(data);
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
          char* text = jsc_value_to_string(value);
          o.text = text ? text : "";
          g_free(text);
          g_object_unref(value);
        } else {
          o.text = error ? error->message : "no result";
          g_clear_error(&error);
        }
        o.done = true;
      },
      &out);
  pump_until([&] { return out.done; }, 5s);
  return out.text;
}

// The atoms of a window's _NET_WM_STATE, by name.
std::vector<std::string> wm_state(GtkApp& app, const std::string& label) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> names;
  if (XGetWindowProperty(display, xid(app, label), XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                         &type, &format, &count, &after, &data) == Success &&
      data) {
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
      names.emplace_back(name);
      XFree(name);
    }
  }
  if (data) XFree(data);
  return names;
}

// Where the badge belongs beside the mascot's frame as the X server has it.
bool badge_centred_above(GtkApp& app) {
  const GdkRectangle z = server_frame(app, "zibo"), b = server_frame(app, "badge");
  const BadgeSize size = badge_size(app);
  return b.width == std::lround(size.width) && b.height == std::lround(size.height) &&
         b.x == std::lround(z.x + (z.width - size.width) * 0.5) && b.y == std::lround(z.y - size.height - kBadgeGap);
}

TEST(BadgeWindow, AppearsAboveTheMascotFollowsItAndNeverTakesTheFocus) {
  GtkApp& app = program_app();
  ASSERT_TRUE(pump_until([&] { return app.page_ready("zibo") && app.page_ready("app"); }, 20s));
  // The mascot page places the mascot at its start; place it here when it has not.
  if (!pump_until([&] { return app.states().get<ZiboPlaced>().placed->load(); }, 5s)) {
    ASSERT_TRUE(place_zibo_window(app, std::nullopt, std::nullopt, 126, true));
  }
  ASSERT_TRUE(pump_until([&] { return mapped(app, "zibo"); }));

  // The main window has the focus; nothing the badge does may take it away.
  const Window main_window(app, "app");
  ASSERT_TRUE(shell_show_window(main_window));
  ASSERT_TRUE(shell_focus_window(main_window));
  ASSERT_TRUE(pump_until([&] { return mapped(app, "app") && active_window() == xid(app, "app"); }));

  // A running timer in the store gives the badge page something to show: it measures and reports.
  const double now = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  const Json timer{{"id", "t1"},          {"label", "Tea"},    {"durationMs", 300000}, {"startedAt", now},
                   {"pausedAccumulatedMs", 0}, {"pausedAt", nullptr}, {"firedAt", nullptr}};
  // As the Timer section does it: the list in the store, then announced to every page (the
  // mascot page has read the store already, so a file written behind its back would go unseen).
  const Json list = Json::array({timer});
  shell_handle_page_message(app, "app",
                            Json{{"cmd", "plugin:store|set"},
                                 {"args", {{"path", "timers.json"}, {"key", "timers"}, {"value", list}}}}
                                .dump(),
                            Reply([](Result<Json>) {}));
  ASSERT_TRUE(shell_emit(app, "timers:changed", list));

  ASSERT_TRUE(show_badge(app));
  ASSERT_TRUE(app.gtk_window("badge"));
  EXPECT_EQ(gtk_window_get_transient_for(app.gtk_window("badge")), app.gtk_window("zibo"));
  EXPECT_FALSE(mapped(app, "badge")) << "shown before its page reported its size";
  Badge& badge = app.states().get<Badge>();
  ASSERT_TRUE(pump_until([&] { return badge.sized.load(); }, 20s));
  const BadgeSize reported = badge_size(app);
  EXPECT_GT(reported.width, 20);
  EXPECT_GT(reported.height, 10);
  ASSERT_TRUE(pump_until([&] { return mapped(app, "badge") && badge_centred_above(app); }))
      << "badge at " << server_frame(app, "badge").x << "," << server_frame(app, "badge").y << " "
      << server_frame(app, "badge").width << "x" << server_frame(app, "badge").height << ", mascot at "
      << server_frame(app, "zibo").x << "," << server_frame(app, "zibo").y;
  pump_for(300ms);
  EXPECT_EQ(active_window(), xid(app, "app")) << "the badge took the focus when it showed";
  EXPECT_FALSE(gtk_window_has_toplevel_focus(app.gtk_window("badge")));
  const auto order = stacking();
  const auto at = [&](::Window w) { return std::ranges::find(order, w) - order.begin(); };
  EXPECT_GT(at(xid(app, "badge")), at(xid(app, "zibo"))) << "the badge is stacked under the mascot";

  for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
  {
    const auto states = wm_state(app, "badge");
    EXPECT_NE(std::ranges::find(states, std::string(state)), states.end()) << state;
  }

  // A click on the badge reaches its page (it pauses the timer) and leaves the focus where it was.
  // Without a compositor the badge takes clicks only where its page has drawn, and a page shown
  // a moment ago may not have drawn yet.
  ASSERT_TRUE(pump_until([&] { return shaped_rectangles(app, "badge") > 0; }, 5s));
  const GdkRectangle at_badge = server_frame(app, "badge");
  const std::string click = fmt::format("xdotool mousemove {} {} click 1", at_badge.x + at_badge.width / 2,
                                        at_badge.y + at_badge.height / 2);
  ASSERT_EQ(std::system(click.c_str()), 0);
  EXPECT_TRUE(pump_until(
      [&] { return page_eval(app, "badge", "document.querySelector('.badge')?.dataset.state") == "paused"; }, 5s));
  pump_for(200ms);
  EXPECT_EQ(active_window(), xid(app, "app")) << "a click on the badge took the focus";

  // The mascot moves: the window events bring the badge along.
  const Window zibo(app, "zibo");
  ASSERT_TRUE(shell_set_window_position(zibo, 500, 400));
  ASSERT_TRUE(pump_until([&] { return server_frame(app, "zibo").x == 500 && badge_centred_above(app); }))
      << "badge at " << server_frame(app, "badge").x << "," << server_frame(app, "badge").y;
  EXPECT_EQ(active_window(), xid(app, "app")) << "the badge took the focus when it moved";

  // Hidden, its page knows it is: the countdown then keeps no tick until the badge shows again.
  EXPECT_EQ(page_eval(app, "badge", "document.visibilityState"), "visible");
  ASSERT_TRUE(hide_badge(app));
  EXPECT_TRUE(pump_until([&] { return page_eval(app, "badge", "document.visibilityState") == "hidden"; }, 5s))
      << "the hidden badge's page reads '" << page_eval(app, "badge", "document.visibilityState") << "'";
  ASSERT_TRUE(show_badge(app));
  EXPECT_TRUE(pump_until([&] { return page_eval(app, "badge", "document.visibilityState") == "visible"; }, 5s));

  if (const char* shot = std::getenv("RZ_BADGE_SHOT")) {
    pump_for(500ms);
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    ASSERT_TRUE(pixels);
    EXPECT_TRUE(gdk_pixbuf_save(pixels, shot, "png", nullptr, nullptr));
    g_object_unref(pixels);
  }
}

}  // namespace
}  // namespace rz::test
