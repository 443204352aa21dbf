// Windows on a real X server with a window manager: placement, events, queries from other threads,
// close requests, levels and click-through.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "gtk_test_support.h"
#include "shell/menu_bar.h"
// Xlib after gtest: its macros (None, Bool, Status) would hide names there and of our own.
#include <gdk/gdkx.h>
#undef Status

namespace rz::test {
namespace {

// A borderless window of our own for these tests.
Window probe() {
  GtkApp& shared = app();
  if (!shared.web_view("probe")) {
    WindowBuilder builder = shell_window_builder_new(shared, "probe", "badge.html");
    shell_window_builder_title(builder, "probe");
    builder.attrs.visible = false;
    builder.attrs.decorations = false;
    builder.attrs.resizable = false;
    builder.attrs.width = 120;
    builder.attrs.height = 90;
    auto built = shell_window_builder_build(std::move(builder));
    EXPECT_TRUE(built) << built.error();
    install_recorder("probe");
    EXPECT_TRUE(pump_until([&] { return shared.page_ready("probe"); }));
  }
  return Window(shared, "probe");
}

bool moved_to(const std::string& label, PhysicalPosition position) {
  for (const SeenWindowEvent& e : window_events())
    if (e.label == label && e.kind == WindowEventKind::Moved && e.position == position) return true;
  return false;
}

std::optional<PhysicalPosition> last_move(const std::string& label) {
  std::optional<PhysicalPosition> last;
  for (const SeenWindowEvent& e : window_events())
    if (e.label == label && e.kind == WindowEventKind::Moved) last = e.position;
  return last;
}

GtkWidget* probe_widget() { return GTK_WIDGET(app().gtk_window("probe")); }
Display* probe_display() { return GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(probe_widget())); }
::Window probe_xid() { return GDK_WINDOW_XID(gtk_widget_get_window(probe_widget())); }

// The probe hears of a configure event as from the X server, whatever it then reads there.
void send_probe_configure_event() {
  GdkEvent* configure = gdk_event_new(GDK_CONFIGURE);
  configure->configure.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(probe_widget())));
  gboolean handled = FALSE;
  g_signal_emit_by_name(probe_widget(), "configure-event", configure, &handled);
  gdk_event_free(configure);
}

// What the X server says of the probe's own window.
bool probe_seen(const std::function<bool(const XWindowAttributes&)>& test) {
  XWindowAttributes seen{};
  return XGetWindowAttributes(probe_display(), probe_xid(), &seen) && test(seen);
}

// A window manager takes a new window into a frame made at 0,0 and moves the frame to the window's
// place afterwards; when the window's place does not change by that, no event tells the window. A
// configure-event seen in between must not remain the window's last reported place.
TEST(Windows, PlaceSeenWhileTheWindowManagerFramesItIsReadAgainAtMap) {
  Window window = probe();
  Display* xdisplay = probe_display();
  const ::Window client = probe_xid();
  ASSERT_TRUE(shell_set_window_position(window, 300, 200));

  // The grab holds the window manager back until the stand-in frame is gone again.
  XGrabServer(xdisplay);
  ASSERT_TRUE(shell_show_window(window));
  XSync(xdisplay, False);
  const ::Window frame = XCreateSimpleWindow(xdisplay, DefaultRootWindow(xdisplay), 0, 0, 120, 90, 0, 0, 0);
  XReparentWindow(xdisplay, client, frame, 0, 0);
  send_probe_configure_event();
  EXPECT_EQ(last_move("probe"), (PhysicalPosition{0, 0}));
  XReparentWindow(xdisplay, client, DefaultRootWindow(xdisplay), 300, 200);
  XDestroyWindow(xdisplay, frame);
  XUngrabServer(xdisplay);
  XSync(xdisplay, False);

  ASSERT_TRUE(pump_until([] { return mapped("probe") && server_frame("probe").x == 300; }));
  pump_for(300ms);
  EXPECT_EQ(last_move("probe"), (PhysicalPosition{300, 200}));
}

// openbox moves a window the program placed over a panel out of the panel's band when it maps it;
// the shell asks for its place again at map. That holds when the main thread reads the window
// manager's answer late (busy drawing, a loaded machine), past the time it trusts a request, and
// when the window manager takes the window in late, after the server has already reported it at
// the place asked for.
class PlaceOverAPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = probe();
    ASSERT_TRUE(shell_hide_window(window_));
    ASSERT_TRUE(pump_until([] { return !mapped("probe"); }));
    ASSERT_TRUE(top_.started());
    ASSERT_TRUE(pump_until([] {
      auto panels = shell_screen_panels(app());
      return panels && *panels && !(*panels)->empty();
    }, 5s)) << "the dock did not come up";
  }
  void TearDown() override {
    ASSERT_TRUE(shell_hide_window(window_));
    top_.stop();
    pump_until([] {
      auto panels = shell_screen_panels(app());
      return panels && *panels && (*panels)->empty();
    }, 5s);
  }
  // Once the window manager has taken the window in and shown it, it is at its place again.
  void expect_held() {
    ASSERT_TRUE(pump_until([] { return probe_seen([](auto& seen) { return seen.map_state == IsViewable; }); }, 5s))
        << "the window manager did not show the window";
    EXPECT_TRUE(pump_until([] { return server_frame("probe").y == 0; }, 3s))
        << "the window stayed at " << server_frame("probe").x << "," << server_frame("probe").y;
    EXPECT_EQ(shell_window_outer_position(window_), (PhysicalPosition{300, 0}));
  }

  Window window_{app(), "probe"};
  Dock top_{"top", 0, 1440, 26};
};

TEST_F(PlaceOverAPanel, HoldsWhenTheMapIsSeenLate) {
  ASSERT_TRUE(shell_set_window_position(window_, 300, 0));
  ASSERT_TRUE(shell_show_window(window_));
  gdk_display_flush(gdk_display_get_default());
  g_usleep(900'000);  // the window manager maps and moves the window meanwhile
  expect_held();
}

TEST_F(PlaceOverAPanel, HoldsWhenTheWindowManagerTakesTheWindowInLate) {
  Display* xdisplay = probe_display();
  // The hidden window already lies at its place, as after the window manager passed on the
  // program's configure request before it took the window in.
  XMoveWindow(xdisplay, probe_xid(), 300, 0);
  XSync(xdisplay, False);
  ASSERT_TRUE(pump_until([] { return probe_seen([](auto& seen) { return seen.x == 300 && seen.y == 0; }); }));
  ASSERT_TRUE(shell_set_window_position(window_, 300, 0));
  // The grab holds the window manager back while the shell hears of the window at 300,0.
  XGrabServer(xdisplay);
  ASSERT_TRUE(shell_show_window(window_));
  XSync(xdisplay, False);
  send_probe_configure_event();
  XUngrabServer(xdisplay);
  XSync(xdisplay, False);
  expect_held();
}

TEST(Windows, PlacementIsReportedAndReadBack) {
  Window window = probe();
  ASSERT_TRUE(shell_set_window_size(window, 200, 150));
  ASSERT_TRUE(shell_set_window_position(window, 300, 200));
  // Read back at once, before the window manager has answered.
  EXPECT_EQ(shell_window_outer_position(window), (PhysicalPosition{300, 200}));
  EXPECT_EQ(shell_window_outer_size(window), (PhysicalSize{200, 150}));
  ASSERT_TRUE(shell_show_window(window));
  ASSERT_TRUE(pump_until([] { return mapped("probe") && moved_to("probe", {300, 200}); }));
  EXPECT_EQ(shell_window_is_visible(window), true);
  EXPECT_EQ(shell_window_scale_factor(window), 1.0);

  ASSERT_TRUE(shell_set_window_position(window, 520, 340));
  ASSERT_TRUE(shell_set_window_size(window, 126, 126));
  ASSERT_TRUE(pump_until([] { return moved_to("probe", {520, 340}); }));
  ASSERT_TRUE(pump_until([] {
    const GdkRectangle frame = server_frame("probe");
    return frame.x == 520 && frame.y == 340 && frame.width == 126 && frame.height == 126;
  })) << "a window that users cannot resize is still resized by the program: " << server_frame("probe").x << ","
         << server_frame("probe").y << " " << server_frame("probe").width << "x" << server_frame("probe").height;
  EXPECT_EQ(shell_window_outer_size(window), (PhysicalSize{126, 126}));
  EXPECT_EQ(shell_window_outer_position(window), (PhysicalPosition{520, 340}));
  // The window's own pages follow its moves.
  ASSERT_TRUE(pump_until([] { return recorded("probe", "window:moved").size() >= 2; }));
  EXPECT_PRED2(same_json, recorded("probe", "window:moved").back(), Json::array({"window:moved", {{"x", 520}, {"y", 340}}}));

  auto monitor = shell_window_current_monitor(window);
  ASSERT_TRUE(monitor && *monitor);
  EXPECT_EQ((*monitor)->size, (PhysicalSize{1440, 900}));

  ASSERT_TRUE(shell_hide_window(window));
  EXPECT_EQ(shell_window_is_visible(window), false);
}

TEST(Windows, TheDeclaredWindowsHaveTheirConfiguredShape) {
  Window app_window(app(), "app");
  ASSERT_TRUE(shell_show_window(app_window));
  ASSERT_TRUE(pump_until([] { return mapped("app"); }));
  ASSERT_TRUE(pump_until([&] {
    auto size = shell_window_outer_size(app_window);
    return size && size->width > 880;  // the frame adds to the content
  }));
  auto position = shell_window_outer_position(app_window);
  auto size = shell_window_outer_size(app_window);
  ASSERT_TRUE(position && size);
  EXPECT_NEAR(position->x + size->width / 2.0, 720, 2) << "centred";
  // Not smaller than its minimum size.
  ASSERT_TRUE(shell_set_window_size(app_window, 300, 200));
  pump_for(300ms);
  int width = 0, height = 0;
  gtk_window_get_size(app().gtk_window("app"), &width, &height);
  EXPECT_EQ(width, 680);
  EXPECT_EQ(height, 480);
  ASSERT_TRUE(shell_hide_window(app_window));

  Window zibo(app(), "zibo");
  ASSERT_TRUE(shell_show_window(zibo));
  ASSERT_TRUE(pump_until([] { return mapped("zibo"); }));
  ASSERT_TRUE(pump_until([] {
    GdkWindowState state = gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(app().gtk_window("zibo"))));
    return (state & GDK_WINDOW_STATE_ABOVE) && (state & GDK_WINDOW_STATE_STICKY);
  })) << "always on top, on every workspace";
  // The window manager may map the window before it has taken its size.
  pump_until([] { return server_frame("zibo").width == 126; }, 15s);
  const GdkRectangle frame = server_frame("zibo");
  EXPECT_EQ(frame.width, 126) << "no frame around the mascot";
  EXPECT_EQ(frame.height, 126);
  GtkWindow* window = app().gtk_window("zibo");
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(window));
  EXPECT_EQ(gtk_window_get_role(window), std::string("zibo"));
  EXPECT_TRUE(gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window))) == nullptr ||
              gtk_widget_get_visual(GTK_WIDGET(window)) == gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window))))
      << "transparent windows use the RGBA visual";
  ASSERT_TRUE(shell_hide_window(zibo));
}

TEST(Windows, CallsFromOtherThreadsAreCarriedOutOnTheMainThread) {
  Window window = probe();
  struct Answers {
    Result<std::vector<DisplayInfo>> monitors = fail("not asked");
    std::optional<DisplayInfo> primary;
    Result<std::optional<DisplayInfo>> at_point = fail("not asked");
    Result<std::optional<DisplayInfo>> outside = fail("not asked");
    Result<CursorPosition> cursor = fail("not asked");
    Status moved = fail("not asked");
    Result<bool> visible = fail("not asked");
    Status missing;
  } answers;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answers.monitors = shell_available_monitors(app());
    answers.primary = shell_primary_monitor(app());
    answers.at_point = shell_monitor_from_point(app(), 1439, 899);
    answers.outside = shell_monitor_from_point(app(), 1440, 10);
    answers.cursor = shell_cursor_position(app());
    answers.moved = shell_set_window_position(window, 40, 60);
    answers.visible = shell_window_is_visible(window);
    answers.missing = shell_show_window(Window(app(), "nobody"));
    done = true;
  });
  // The worker waits for the main thread, which keeps serving the loop here.
  EXPECT_TRUE(pump_until([&] { return done.load(); }));
  worker.join();

  ASSERT_TRUE(answers.monitors) << answers.monitors.error();
  ASSERT_EQ(answers.monitors->size(), 1u);
  const DisplayInfo& screen = answers.monitors->front();
  EXPECT_EQ(screen.position, (PhysicalPosition{0, 0}));
  EXPECT_EQ(screen.size, (PhysicalSize{1440, 900}));
  EXPECT_EQ(screen.scale_factor, 1.0);
  EXPECT_LE(screen.work_size.height, 900u);
  EXPECT_EQ(answers.primary, screen);
  ASSERT_TRUE(answers.at_point);
  EXPECT_EQ(*answers.at_point, screen);
  ASSERT_TRUE(answers.outside);
  EXPECT_FALSE(*answers.outside);  // the right edge belongs to the next monitor, and there is none
  ASSERT_TRUE(answers.cursor) << answers.cursor.error();
  EXPECT_GE(answers.cursor->x, 0);
  EXPECT_LT(answers.cursor->x, 1440);
  EXPECT_TRUE(answers.moved) << answers.moved.error();
  EXPECT_EQ(answers.visible, false);
  EXPECT_EQ(answers.missing, Status(fail("window 'nobody' does not exist")));
}

TEST(Windows, ACloseRequestGoesToTheCoreWhichKeepsTheWindow) {
  Window window = probe();
  ASSERT_TRUE(shell_show_window(window));
  ASSERT_TRUE(pump_until([] { return mapped("probe"); }));
  window_events().clear();
  gtk_window_close(app().gtk_window("probe"));
  ASSERT_TRUE(pump_until([] {
    for (const SeenWindowEvent& e : window_events())
      if (e.label == "probe" && e.kind == WindowEventKind::CloseRequested) return true;
    return false;
  }));
  EXPECT_TRUE(shell_get_window(app(), "probe"));
  EXPECT_EQ(shell_window_is_visible(window), false);
}

TEST(Windows, ClickThroughHoldsAcrossHidingAndShowing) {
  gchar* xdotool = g_find_program_in_path("xdotool");
  if (!xdotool) GTEST_SKIP() << "xdotool is not installed";
  g_free(xdotool);
  Window window = probe();
  ASSERT_TRUE(shell_set_window_size(window, 100, 100));
  ASSERT_TRUE(shell_set_window_position(window, 600, 400));
  ASSERT_TRUE(shell_set_window_level(window, 25));
  ASSERT_TRUE(shell_show_window(window));
  ASSERT_TRUE(pump_until([] { return mapped("probe") && moved_to("probe", {600, 400}); }));
  pump_for(200ms);
  const int before = clicks("probe");

  ASSERT_TRUE(click_at(650, 450));
  ASSERT_TRUE(pump_until([&] { return clicks("probe") == before + 1; }, 5s)) << "the window takes clicks";

  ASSERT_TRUE(shell_set_ignore_cursor_events(window, true));
  pump_for(200ms);
  ASSERT_TRUE(click_at(650, 450));
  pump_for(500ms);
  EXPECT_EQ(clicks("probe"), before + 1) << "clicks pass through";

  ASSERT_TRUE(shell_hide_window(window));
  ASSERT_TRUE(shell_show_window(window));
  ASSERT_TRUE(pump_until([] { return mapped("probe"); }));
  pump_for(300ms);
  ASSERT_TRUE(click_at(655, 455));
  pump_for(500ms);
  EXPECT_EQ(clicks("probe"), before + 1) << "clicks pass through after showing again";

  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(app().gtk_window("probe")));
  EXPECT_TRUE(gdk_window_get_state(native) & GDK_WINDOW_STATE_ABOVE) << "level 25 keeps it above";

  ASSERT_TRUE(shell_set_ignore_cursor_events(window, false));
  ASSERT_TRUE(shell_set_window_level(window, 0));
  ASSERT_TRUE(shell_hide_window(window));
}

}  // namespace
}  // namespace rz::test
