// Menu-bar mode on a real X server: the strip over a panel at the top or the bottom, above it in
// the stacking order (also after the panel is raised), the walker walking, and the walker leaving.
// The program's own application (its dispatcher, so the strip page's commands arrive), not the
// shared one of the other windowed tests.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/startup.h"
#include "gtk_test_support.h"
#include "windows/menu_bar_mode.h"
#include "windows/roam_state.h"
#include "windows/strip_geometry.h"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#undef Status

namespace rz::test {
namespace {

Display* xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// The child of the root window (the window manager's frame) that holds `window`.
::Window toplevel_of(::Window window) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  for (;;) {
    if (!XQueryTree(xdisplay(), window, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

// Where a top-level window lies in the server's stacking order, bottom 0; -1 when not found.
int stacking_index(::Window window) {
  const ::Window top = toplevel_of(window);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  int index = -1;
  if (XQueryTree(xdisplay(), DefaultRootWindow(xdisplay()), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i)
      if (children[i] == top) index = static_cast<int>(i);
    XFree(children);
  }
  return index;
}

// The client window of the panel: the one dock the window manager lists.
::Window panel_window() {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ::Window found = 0;
  Display* d = xdisplay();
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST", False), 0, 1024, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success && data) {
    const auto* clients = reinterpret_cast<const ::Window*>(data);
    const Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    for (unsigned long i = 0; i < count && !found; ++i) {
      unsigned char* types = nullptr;
      unsigned long n = 0;
      if (XGetWindowProperty(d, clients[i], XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), 0, 8, False, XA_ATOM, &type,
                             &format, &n, &after, &types) == Success && types) {
        for (unsigned long j = 0; j < n; ++j)
          if (reinterpret_cast<const Atom*>(types)[j] == dock) found = clients[i];
        XFree(types);
      }
    }
    XFree(data);
  }
  return found;
}

::Window strip_xid() { return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(program_app().gtk_window("roam")))); }

bool strip_mapped() {
  GtkWindow* strip = program_app().gtk_window("roam");
  return strip && gtk_widget_get_mapped(GTK_WIDGET(strip));
}

GdkRectangle strip_frame() {
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(program_app().gtk_window("roam"))), &frame);
  return frame;
}

// The walker's x on the strip, from its transform; none while it is not drawn.
std::optional<double> walker_x() {
  auto got = run_js(program_app(), "roam",
                    "const w = document.querySelector('.walker');"
                    "const m = w && /translateX\\(([-0-9.e]+)px\\)/.exec(w.style.transform);"
                    "return m ? Number(m[1]) : null;");
  if (!got || !got->is_number()) return std::nullopt;
  return got->get<double>();
}

bool feature_on(WebKitWebView* view, const char* identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool on = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0)
      on = webkit_settings_get_feature_enabled(webkit_web_view_get_settings(view), feature);
  }
  webkit_feature_list_unref(features);
  return on;
}

// The strip's frames redraw only what changed: what shows of the strip is the walker where it
// stands now, and nothing is left behind where it was a frame before.
void only_the_walker_shows() {
  GtkApp& app = program_app();
  EXPECT_TRUE(feature_on(app.web_view("roam"), "UseDamagingInformationForCompositing"));
  EXPECT_FALSE(feature_on(app.web_view("zibo"), "UseDamagingInformationForCompositing"))
      << "only the strip's page draws that way";
  GtkWindowEntry* strip = app.entry("roam");
  ASSERT_TRUE(strip && strip->shape);
  auto size = run_js(app, "roam", "return document.querySelector('.sprite')?.width ?? null;");
  ASSERT_TRUE(size && size->is_number());
  const double side = size->get<double>();
  // A frame or two behind the page's transform, rotated by the waddle: a few pixels either way.
  constexpr double kSlack = 8;
  int seen = 0;
  for (int i = 0; i < 20; ++i) {
    pump_for(100ms);
    auto x = walker_x();
    const std::vector<ShapeRect>& mask = strip->shape->mask();
    if (!x || mask.empty()) continue;
    ++seen;
    int left = mask.front().x, right = mask.front().x + mask.front().width;
    for (const ShapeRect& r : mask) {
      left = std::min<int>(left, r.x);
      right = std::max<int>(right, r.x + r.width);
    }
    EXPECT_GE(left, *x - kSlack) << "drawn pixels left of the walker at " << *x;
    EXPECT_LE(right, *x + side + kSlack) << "drawn pixels right of the walker at " << *x;
  }
  EXPECT_GT(seen, 10) << "frames of the walker";
}

// A panel of 28 pixels across the screen's top or bottom edge, reserving its band.
class Panel {
 public:
  explicit Panel(const char* edge) {
    gchar* argv[] = {g_strdup("trayer"), g_strdup("--edge"), g_strdup(edge), g_strdup("--SetPartialStrut"),
                     g_strdup("true"), g_strdup("--SetDockType"), g_strdup("true"), g_strdup("--widthtype"),
                     g_strdup("percent"), g_strdup("--width"), g_strdup("100"), g_strdup("--height"),
                     g_strdup("28"), g_strdup("--tint"), g_strdup("0x3355aa"), g_strdup("--transparent"),
                     g_strdup("true"), g_strdup("--alpha"), g_strdup("0"), nullptr};
    started_ = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid_, nullptr);
    for (gchar* arg : argv) g_free(arg);
  }
  ~Panel() {
    if (started_) kill(pid_, SIGTERM);
    if (started_) g_spawn_close_pid(pid_);
  }
  bool started() const { return started_; }

 private:
  GPid pid_ = 0;
  bool started_ = false;
};

bool work_area_is(int top, int height) {
  auto monitors = shell_available_monitors(program_app());
  return monitors && !monitors->empty() && monitors->front().work_position.y == top &&
         static_cast<int>(monitors->front().work_size.height) == height;
}

void walks_over_the_panel(const char* edge, int strip_y) {
  gchar* trayer = g_find_program_in_path("trayer");
  if (!trayer) GTEST_SKIP() << "trayer is not installed";
  g_free(trayer);
  GtkApp& app = program_app();
  Panel panel(edge);
  ASSERT_TRUE(panel.started());
  ASSERT_TRUE(pump_until([&] { return work_area_is(strip_y == 0 ? 28 : 0, 872) && panel_window() != 0; }, 10s))
      << "the panel reserves its band";

  ASSERT_TRUE(start_roam(app));
  ASSERT_TRUE(pump_until([] { return strip_mapped(); }, 20s)) << "the page says it is ready and the strip shows";
  ASSERT_TRUE(pump_until([&] {
    const GdkRectangle f = strip_frame();
    return f.x == 8 && f.y == strip_y && f.width == 712 && f.height == 28;
  })) << "strip at " << strip_frame().x << "," << strip_frame().y << " " << strip_frame().width << "x"
      << strip_frame().height;
  EXPECT_TRUE(pump_until([&] { return stacking_index(strip_xid()) > stacking_index(panel_window()); }, 5s))
      << "the strip lies above the panel";
  EXPECT_FALSE(gtk_window_is_active(app.gtk_window("roam"))) << "the strip never takes the focus";

  // The panel raised over the strip (a click on it does that): the strip comes back on top.
  XRaiseWindow(xdisplay(), toplevel_of(panel_window()));
  XFlush(xdisplay());
  EXPECT_TRUE(pump_until([&] { return stacking_index(strip_xid()) > stacking_index(panel_window()); }, 5s))
      << "the strip is raised over the panel again";

  // The walker pops in and hops along the strip.
  std::optional<double> first;
  ASSERT_TRUE(pump_until([&] { return (first = walker_x()).has_value(); }, 10s)) << "the walker is drawn";
  EXPECT_TRUE(pump_until([&] {
    auto now = walker_x();
    return now && std::abs(*now - *first) > 5;
  }, 15s)) << "the walker walks";
  only_the_walker_shows();
  if (const char* shot = std::getenv("RZ_ROAM_SCREENSHOT")) {
    pump_for(300ms);
    const std::string command = std::string("import -window root ") + shot + "-" + edge + ".png";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  // Off: the walker walks home and pops out, and its page hides the strip before the core's own
  // delayed hide would.
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(stop_roam(app));
  EXPECT_TRUE(strip_mapped()) << "the walker leaves first";
  ASSERT_TRUE(pump_until([] { return !strip_mapped(); }, 8s));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 4500ms) << "hidden by the page's roam_hidden";
  EXPECT_FALSE(app.states().get<Roam>().roaming);
  // Let the watch thread see the mode off before the next start.
  pump_for(1600ms);
}

bool panels_are(std::vector<ScreenPanel> want) {
  auto panels = shell_screen_panels(program_app());
  if (!panels || !*panels) return false;
  std::vector<ScreenPanel> got = **panels;
  const auto order = [](const ScreenPanel& a, const ScreenPanel& b) { return a.y < b.y; };
  std::ranges::sort(got, order);
  std::ranges::sort(want, order);
  return got == want;
}

std::string described_panels() {
  auto panels = shell_screen_panels(program_app());
  if (!panels || !*panels) return "none";
  std::string text;
  for (const ScreenPanel& p : **panels)
    text += fmt::format("[{} {},{} {}x{}] ", static_cast<int>(p.edge), p.x, p.y, p.width, p.height);
  return text;
}

TEST(RoamStrip, ThePanelsAsTheDesktopShowsThem) {
  EXPECT_TRUE(panels_are({})) << "no panel on the bare desktop";
  Dock top("top", 760, 680, 26);
  ASSERT_TRUE(top.started());
  Dock bottom("bottom", 0, 1440, 31);
  ASSERT_TRUE(bottom.started());
  EXPECT_TRUE(pump_until([] {
    return panels_are({{PanelEdge::Top, 760, 0, 680, 26}, {PanelEdge::Bottom, 0, 869, 1440, 31}});
  }, 5s)) << described_panels();
  // The strip over the top dock's own stretch, not from the screen's left edge.
  auto geometry = strip_geometry(program_app());
  ASSERT_TRUE(geometry) << geometry.error();
  EXPECT_EQ(geometry->rect, (StripRect{768, 0, 332, 26}));
  top.stop();
  EXPECT_TRUE(pump_until([] { return panels_are({{PanelEdge::Bottom, 0, 869, 1440, 31}}); }, 5s)) << described_panels();
  geometry = strip_geometry(program_app());
  ASSERT_TRUE(geometry) << geometry.error();
  EXPECT_EQ(geometry->rect, (StripRect{8, 869, 712, 31}));
}

TEST(RoamStrip, WalksOverATopPanel) { walks_over_the_panel("top", 0); }

TEST(RoamStrip, WalksOverABottomPanel) { walks_over_the_panel("bottom", 872); }

}  // namespace
}  // namespace rz::test
