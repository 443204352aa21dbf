// Where the menu-bar strip lies, the strip window's placement, the walk bounds and their payloads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>

#include "roam_fixture.h"
#include "windows/strip_geometry.h"

namespace {

using rz::DisplayInfo;
using rz::HeadlessApp;
using rz::Json;
using rz::MenuBarEntry;
using rz::RoamBounds;
using rz::RoamTrack;
using rz::ScreenWindow;
using rz::StripRect;
using rz::TrayRect;
using namespace rz::testing;

// Non-finite numbers feed the payload cases, where each must be written as null.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
using Home = std::optional<std::pair<double, double>>;

TEST(StripGeometry, PanelBandsIconsAndTheFallback) {
  // Its work area starts 30 below its top, so its menu-bar band is 30 high, as the shared-edge
  // case expects.
  const DisplayInfo right_of_main = monitor("right", 1440, 0, 1920, 1080, 1440, 30, 1920, 1050);
  // A 2x monitor whose menu bar is 22 points, over the same place as a 1x one with 25.
  const DisplayInfo retina = monitor("retina", 0, 0, 2880, 1800, 0, 44, 2880, 1756, 2.0);
  // A case with no want expects failure with the given error; home is the icon's span measured
  // from the strip's left edge.
  struct Case {
    const char* name;
    std::vector<DisplayInfo> monitors;
    std::optional<TrayRect> icon;  // none: the status item gives no rectangle
    std::optional<StripRect> want;
    Home home;
    std::string error;
  };
  // Worked case: icon {1000,0,22,25} on the main monitor gives a strip from 8 to the icon's right
  // edge, width 1000+22-8=1014, and home 1000-8=992 to 1022-8=1014; without an icon, the fallback
  // strip is 712 wide from 8.
  const Case cases[] = {
      {"no rectangle: left half of the mascot's monitor", {main_monitor()}, std::nullopt, StripRect{8, 0, 712, 25},
       std::nullopt, ""},
      {"a top panel of exactly 16 points", {paneled(16, 0)}, std::nullopt, StripRect{8, 0, 712, 16}, std::nullopt, ""},
      {"a top panel of 15 points and none at the bottom", {paneled(15, 0)}, std::nullopt, std::nullopt, std::nullopt,
       "the menu bar is hidden on this screen"},
      {"only a bottom panel", {paneled(0, 40)}, std::nullopt, StripRect{8, 860, 712, 40}, std::nullopt, ""},
      {"a thin top panel and a 16-point bottom one", {paneled(15, 16)}, std::nullopt, StripRect{8, 884, 712, 16},
       std::nullopt, ""},
      {"a top panel wins over a bottom one", {paneled(24, 40)}, std::nullopt, StripRect{8, 0, 712, 24}, std::nullopt,
       ""},
      {"no panel at all", {paneled(0, 0)}, std::nullopt, std::nullopt, std::nullopt,
       "the menu bar is hidden on this screen"},
      {"two thin panels", {paneled(15, 15)}, std::nullopt, std::nullopt, std::nullopt,
       "the menu bar is hidden on this screen"},
      {"logical icon rectangle", {main_monitor()}, TrayRect{1000, 0, 22, 25, false}, StripRect{8, 0, 1014, 25},
       Home{{992, 1014}}, ""},
      {"physical icon rectangle on a 2x monitor", {paneled(25, 0, 2.0)}, TrayRect{2000, 0, 44, 50, true},
       StripRect{8, 0, 1014, 25}, Home{{992, 1014}}, ""},
      {"icon in a bottom panel", {paneled(0, 30)}, TrayRect{1300, 870, 24, 30, false}, StripRect{8, 870, 1316, 30},
       Home{{1292, 1316}}, ""},
      {"icon near the left edge: 160 wide at least", {main_monitor()}, TrayRect{20, 0, 22, 25, false},
       StripRect{8, 0, 160, 25}, Home{{12, 34}}, ""},
      {"centre on the shared edge belongs to the right monitor", {main_monitor(), right_of_main},
       TrayRect{1430, 0, 20, 30, false}, StripRect{1448, 0, 160, 30}, Home{{-18, 2}}, ""},
      {"centre on the right edge of the only monitor: fallback", {main_monitor()}, TrayRect{1430, 0, 20, 25, false},
       StripRect{8, 0, 712, 25}, std::nullopt, ""},
      {"centre on the bottom edge: fallback", {main_monitor()}, TrayRect{100, 890, 20, 20, false},
       StripRect{8, 0, 712, 25}, std::nullopt, ""},
      {"two monitors hold the centre: the one whose band fits the icon", {main_monitor(), retina},
       TrayRect{1000, 0, 44, 44, true}, StripRect{8, 0, 514, 22}, Home{{492, 514}}, ""},
      {"two monitors hold the centre, neither fits: the first", {main_monitor(), retina},
       TrayRect{1000, 0, 60, 60, true}, StripRect{8, 0, 1052, 25}, Home{{992, 1052}}, ""},
      {"icon in a hidden menu bar", {paneled(10, 0)}, TrayRect{1000, 0, 22, 10, false}, std::nullopt, std::nullopt,
       "the menu bar is hidden on this screen"},
  };
  // The 2x case halves {2000,0,44,50} to {1000,0,22,25} and gets the same strip; on the shared
  // edge the centre x 1440 lies on the right monitor, so the strip starts at 1448, is raised to
  // 160 wide, and home is 1430-1448=-18 to 1450-1448=2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The desktop is rebuilt for each case, so no earlier tray rectangle or monitor list carries
    // over.
    auto app = roam_desktop(c.monitors);
    // std::nullopt stands for a status item that reports no rectangle.
    app->set_tray_rect("main", c.icon);
    auto geometry = rz::strip_geometry(*app);
    if (!c.want) {
      EXPECT_FALSE(geometry);
      if (!geometry) {
        EXPECT_EQ(geometry.error(), c.error);
      }
      continue;
    }
    ASSERT_TRUE(geometry) << geometry.error();
    EXPECT_EQ(geometry->rect, *c.want);
    // The track repeats the strip's width and height and adds the home span, which is empty
    // whenever the fallback was used.
    EXPECT_EQ(geometry->track, (RoamTrack{c.want->width, c.want->height, c.home}));
  }
}

// Desktops whose panels are known (docks with their struts, as on X11): the band is the panel's
// own, on the mascot's own monitor, as far along the edge as the panel reaches.
TEST(StripGeometry, ThePanelOnTheMascotsMonitor) {
  using rz::PanelEdge;
  using rz::ScreenPanel;
  // Two heads side by side; only the first has a work area that leaves room (the screen-wide one).
  const DisplayInfo first = monitor("first", 0, 0, 1440, 900, 0, 40, 1440, 860);
  // The second head in logical points, then the same head given in physical pixels at 2x.
  const DisplayInfo second = monitor("second", 1440, 0, 1440, 900, 1440, 0, 1440, 900);
  const DisplayInfo second_2x = monitor("second", 2880, 0, 2880, 1800, 2880, 0, 2880, 1800, 2.0);
  // ScreenPanel holds its edge, then x, y, width and height.
  const ScreenPanel top_of_first{PanelEdge::Top, 0, 0, 1440, 26};
  const ScreenPanel top_of_second{PanelEdge::Top, 1440, 0, 1440, 40};
  struct Case {
    const char* name;
    std::vector<DisplayInfo> monitors;
    std::vector<ScreenPanel> panels;
    // The mascot's x decides which monitor's panel is used; its y is fixed at 400 below.
    double mascot_x;  // the mascot's left edge, logical
    std::optional<StripRect> want;
  };
  // Worked cases: a dock from 760 to 1440 is 680 wide, so its left half is 340 and the strip runs
  // from 768 for 340-8=332; a 300 dock gives 142, raised to 160; a 160 dock cannot hold 160 after
  // the 8 inset, so there is no strip.
  const Case cases[] = {
      {"a panel on the second monitor only, the mascot on the first", {first, second}, {top_of_second}, 100,
       std::nullopt},
      {"a panel on the second monitor only, the mascot under it", {first, second}, {top_of_second}, 2000,
       StripRect{1448, 0, 712, 40}},
      {"panels of two heights: the first monitor's own", {first, second}, {top_of_first, top_of_second}, 100,
       StripRect{8, 0, 712, 26}},
      {"panels of two heights: the second monitor's own", {first, second}, {top_of_second, top_of_first}, 2000,
       StripRect{1448, 0, 712, 40}},
      {"a 680 px dock at the top right: the left half of the dock", {first}, {{PanelEdge::Top, 760, 0, 680, 26}},
       100, StripRect{768, 0, 332, 26}},
      {"a 300 px dock: the least strip, within the dock", {first}, {{PanelEdge::Top, 1000, 0, 300, 26}}, 100,
       StripRect{1008, 0, 160, 26}},
      {"a dock too short for the least strip", {first}, {{PanelEdge::Top, 1000, 0, 160, 26}}, 100, std::nullopt},
      {"the widest of two top panels", {first}, {{PanelEdge::Top, 0, 0, 400, 30}, {PanelEdge::Top, 500, 0, 940, 24}},
       100, StripRect{508, 0, 462, 24}},
      {"a thin top panel and a bottom one", {first}, {{PanelEdge::Top, 0, 0, 1440, 10}, {PanelEdge::Bottom, 0, 870, 1440, 30}},
       100, StripRect{8, 870, 712, 30}},
      {"a panel across both heads, cut to the mascot's", {first, second}, {{PanelEdge::Top, 0, 0, 2880, 26}}, 2000,
       StripRect{1448, 0, 712, 26}},
      {"a panel on a 2x head, in its points", {first, second_2x}, {{PanelEdge::Top, 2880, 0, 2880, 52}}, 2000,
       StripRect{1448, 0, 712, 26}},
      {"side panels are no menu bar", {first}, {{PanelEdge::Left, 0, 0, 48, 900}}, 100, std::nullopt},
      {"no panel at all, whatever the work area says", {first}, {}, 100, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = roam_desktop(c.monitors);
    app->set_screen_panels(c.panels);
    // Moving "zibo" as the user would places its left edge at mascot_x, y 400.
    app->user_move("zibo", c.mascot_x, 400);
    auto geometry = rz::strip_geometry(*app);
    if (!c.want) {
      ASSERT_FALSE(geometry);
      EXPECT_EQ(geometry.error(), "the menu bar is hidden on this screen");
      continue;
    }
    ASSERT_TRUE(geometry) << geometry.error();
    EXPECT_EQ(geometry->rect, *c.want);
    // A strip found from a panel carries no home span.
    EXPECT_EQ(geometry->track, (RoamTrack{c.want->width, c.want->height, std::nullopt}));
  }
}

TEST(StripGeometry, EachMonitorsWorkAreaLeavesItsOwnPanels) {
  using rz::PanelEdge;
  using rz::ScreenPanel;
  // The screen-wide work area, as the desktop gives it to the first monitor, must not matter.
  const DisplayInfo first = monitor("first", 0, 0, 1440, 900, 0, 40, 1440, 860);
  const DisplayInfo second = monitor("second", 1440, 0, 1440, 900, 1440, 0, 1440, 900);
  struct Case {
    const char* name;
    DisplayInfo monitor;
    std::vector<ScreenPanel> panels;
    DisplayInfo want;  // only the work area differs from the monitor
  };
  // Worked case: the deepest top panel ends at 26+30=56, the bottom panel starts at 870, so the
  // height is 870-56=814; the left panel takes 48, and the right one starts at 1400, leaving
  // 1400-48=1352.
  const Case cases[] = {
      {"no panel: the whole monitor", first, {}, monitor("first", 0, 0, 1440, 900, 0, 0, 1440, 900)},
      {"a panel on the other monitor only", first, {{PanelEdge::Top, 1440, 0, 1440, 40}},
       monitor("first", 0, 0, 1440, 900, 0, 0, 1440, 900)},
      {"that panel on its own monitor", second, {{PanelEdge::Top, 1440, 0, 1440, 40}},
       monitor("second", 1440, 0, 1440, 900, 1440, 40, 1440, 860)},
      {"a partial top dock still reserves the band", second, {{PanelEdge::Top, 2200, 0, 680, 26}},
       monitor("second", 1440, 0, 1440, 900, 1440, 26, 1440, 874)},
      {"all four edges, the deepest of two at the top", first,
       {{PanelEdge::Top, 0, 0, 1440, 26}, {PanelEdge::Top, 0, 26, 1440, 30}, {PanelEdge::Bottom, 0, 870, 1440, 30},
        {PanelEdge::Left, 0, 56, 48, 814}, {PanelEdge::Right, 1400, 56, 40, 814}},
       monitor("first", 0, 0, 1440, 900, 48, 56, 1352, 814)},
      {"a panel across both heads cuts both", first, {{PanelEdge::Top, 0, 0, 2880, 26}},
       monitor("first", 0, 0, 1440, 900, 0, 26, 1440, 874)},
      {"a panel that would leave nothing keeps the monitor's own", second, {{PanelEdge::Left, 1440, 0, 1440, 900}},
       second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the work area may differ; a panel that would leave no room at all keeps the monitor's
    // own work area.
    EXPECT_EQ(rz::with_work_area_of_panels(c.monitor, c.panels), c.want);
  }
}

TEST(StripGeometry, FallbackErrors) {
  {
    auto app = roam_desktop();
    // Without the "zibo" window no strip can be found.
    app->remove_window("zibo");
    EXPECT_EQ(rz::strip_geometry(*app).error(), "window 'zibo' does not exist");
  }
  {
    auto app = roam_desktop();
    // An empty monitor list gives its own error.
    app->set_monitors({}, std::nullopt);
    EXPECT_EQ(rz::strip_geometry(*app).error(), "no monitor available");
  }
  {
    // Without a status item at all the fallback applies as well.
    auto app = started_desktop();
    auto geometry = rz::strip_geometry(*app);
    ASSERT_TRUE(geometry) << geometry.error();
    EXPECT_EQ(geometry->rect, (StripRect{8, 0, 712, 25}));
  }
}

TEST(StripGeometry, TheRectangleIsReadOnTheMainThread) {
  auto app = roam_desktop();
  app->set_tray_rect("main", TrayRect{1000, 0, 22, 25, false});
  // In this test main-thread work waits until run_main_until runs it, so the answer from the other
  // thread can only arrive while the loop below is running.
  app->queue_main_thread();
  std::optional<rz::Result<rz::StripGeometry>> answer;
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    answer.emplace(rz::strip_geometry(*app));
    done = true;
  });
  // The main loop runs until the answer is in, for at most 5 seconds.
  EXPECT_TRUE(app->run_main_until([&] { return done.load(); }, 5s));
  watcher.join();
  ASSERT_TRUE(*answer) << answer->error();
  // The home span 992..1014 shows the tray rectangle was read and used.
  EXPECT_EQ((*answer)->track.home, (Home{{992, 1014}}));
}

TEST(StripPlacement, SizesMovesAndRemembersTheStrip) {
  auto app = roam_desktop();
  // Placing fails while the "roam" window is missing.
  EXPECT_EQ(rz::place_roam_window(*app).error(), "window 'roam' does not exist");
  add_strip_window(*app);
  app->set_tray_rect("main", TrayRect{1000, 0, 22, 25, false});
  auto track = rz::place_roam_window(*app);
  ASSERT_TRUE(track) << track.error();
  EXPECT_EQ(*track, (RoamTrack{1014, 25, Home{{992, 1014}}}));
  auto strip = app->window("roam");
  // The window is moved and sized to the strip, and the strip is kept in the Roam state's cache.
  EXPECT_EQ((rz::LogicalRect{strip->x, strip->y, strip->width, strip->height}), (rz::LogicalRect{8, 0, 1014, 25}));
  auto& cache = app->states().get<rz::Roam>().strip_rect;
  EXPECT_EQ(**cache.lock(), (StripRect{8, 0, 1014, 25}));

  // A failing step leaves the cache as it was.
  app->set_tray_rect("main", TrayRect{500, 0, 22, 25, false});
  // A failing window step, and below a menu bar only 12 high, each return an error and leave the
  // cached strip as it was.
  app->fail_window_ops("roam", "the strip is stuck");
  EXPECT_EQ(rz::place_roam_window(*app).error(), "the strip is stuck");
  app->clear_failures();
  EXPECT_EQ(**cache.lock(), (StripRect{8, 0, 1014, 25}));
  app->set_monitors({paneled(12, 0)});
  EXPECT_EQ(rz::place_roam_window(*app).error(), "the menu bar is hidden on this screen");
  EXPECT_EQ(**cache.lock(), (StripRect{8, 0, 1014, 25}));

  // Once the cache lock is poisoned, placing fails with the poisoned-lock error.
  poison(cache);
  app->set_monitors({main_monitor()});
  EXPECT_EQ(rz::place_roam_window(*app).error(), "poisoned lock: another task failed inside");
}

// Fields in order are layer, pid, x, y, width and height; the defaults make a 22-wide window at
// layer 25 owned by another process, which counts as another status item.
ScreenWindow status_item(double x, double y = 0, double height = 25, std::optional<int64_t> pid = 4242,
                         std::optional<int64_t> layer = 25) {
  return ScreenWindow{layer, pid, x, y, 22, height};
}

// A strip from x 100 to 1276 on the top of a monitor.
std::unique_ptr<HeadlessApp> desktop_with_strip() {
  auto app = roam_desktop();
  add_strip_window(*app);
  **app->states().get<rz::Roam>().strip_rect.lock() = StripRect{100, 0, 1176, 25};
  return app;
}

TEST(RoamBounds, OtherStatusItemsAndTheFrontMenus) {
  // This process's pid, for the status item that is our own.
  const int64_t own = getpid();
  using Windows = std::optional<std::vector<ScreenWindow>>;
  using Menus = std::optional<std::vector<MenuBarEntry>>;
  const auto windows = [](std::vector<ScreenWindow> list) { return Windows(std::move(list)); };
  const auto menus = [](std::vector<MenuBarEntry> list) { return Menus(std::move(list)); };
  struct Case {
    const char* name;
    Windows windows;
    bool trusted;
    Menus menus;
    double left, right;
  };
  // Worked cases: the right bound is the other item's x minus 100 minus 6, so 1000 gives 894 and
  // the left bound half of it, 447; trusted menus end at 150+200=350, so left is 350-100+6=256;
  // when that passes the right bound (256 > 194) left falls back to half, 97; an item at 92 gives
  // 92-106, below 0, and the test expects 0..0.
  const Case cases[] = {
      {"nothing known: half of the strip", std::nullopt, false, std::nullopt, 588, 1176},
      {"an empty window list", windows({}), false, std::nullopt, 588, 1176},
      {"another status item", windows({status_item(1000)}), false, std::nullopt, 447, 894},
      {"the leftmost of two", windows({status_item(1100), status_item(900)}), false, std::nullopt, 397, 794},
      {"our own status item never counts", windows({status_item(900, 0, 25, own)}), false, std::nullopt, 588, 1176},
      {"a window without an owner counts", windows({status_item(1000, 0, 25, std::nullopt)}), false, std::nullopt,
       447, 894},
      {"another level", windows({status_item(1000, 0, 25, 4242, 24)}), false, std::nullopt, 588, 1176},
      {"no level", windows({status_item(1000, 0, 25, 4242, std::nullopt)}), false, std::nullopt, 588, 1176},
      {"no bounds", windows({ScreenWindow{25, 4242, std::nullopt, 0, 22, 25}}), false, std::nullopt, 588, 1176},
      {"one point off the strip's top", windows({status_item(1000, 1)}), false, std::nullopt, 447, 894},
      {"more than a point off", windows({status_item(1000, 1.5)}), false, std::nullopt, 588, 1176},
      {"two points taller", windows({status_item(1000, 0, 27)}), false, std::nullopt, 447, 894},
      {"more than two points taller", windows({status_item(1000, 0, 27.5)}), false, std::nullopt, 588, 1176},
      {"at the monitor's left edge: nothing to walk", windows({status_item(92)}), false, std::nullopt, 0, 0},
      {"left of the monitor", windows({status_item(91)}), false, std::nullopt, 588, 1176},
      {"at the strip's right end", windows({status_item(1276)}), false, std::nullopt, 588, 1176},
      {"trusted: after the front menus", std::nullopt, true, menus({{100, 50}, {150, 200}}), 256, 1176},
      {"menus beyond the free span", windows({status_item(300)}), true, menus({{150, 200}}), 97, 194},
      {"entries without a width or of width 0", std::nullopt, true,
       menus({{150, std::nullopt}, {std::nullopt, 30}, {400, 0}, {100, 20}}), 26, 1176},
      {"no menus readable", std::nullopt, true, std::nullopt, 588, 1176},
      {"menus are not read untrusted", std::nullopt, false, menus({{150, 200}}), 588, 1176},
  };
  // Windows only count within a point of the strip's top, at most two points taller than it, at
  // layer 25, with bounds, and not owned by this process.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = desktop_with_strip();
    app->set_screen_windows(c.windows);
    app->set_accessibility_trusted(c.trusted);
    app->set_front_menu_bar(c.menus);
    // Not forced; each fresh app sends its first bounds anyway.
    ASSERT_TRUE(rz::update_roam_bounds(*app, false));
    auto events = roam_events(*app);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "roam:bounds");
    EXPECT_EQ(events[0].target, "roam");
    EXPECT_EQ(events[0].payload, (Json{{"left", c.left}, {"right", c.right}}));
    // Computing bounds must not raise the accessibility prompt.
    EXPECT_EQ(app->accessibility_prompts(), 0) << "an update never asks the user";
  }
}

TEST(RoamBounds, TheMenusEdgeIsRemembered) {
  auto app = desktop_with_strip();
  auto& roam = app->states().get<rz::Roam>();
  app->set_accessibility_trusted(true);
  app->set_front_menu_bar(std::vector<MenuBarEntry>{{150, 200}});
  ASSERT_TRUE(rz::update_roam_bounds(*app, true));
  // The menus' right edge, 150+200=350, is kept in the Roam state.
  EXPECT_EQ(**roam.menus_edge.lock(), 350);
  // Trust withdrawn: the last edge still holds.
  app->set_accessibility_trusted(false);
  app->clear_events();
  ASSERT_TRUE(rz::update_roam_bounds(*app, true));
  // With trust withdrawn the kept edge still gives left 350-100+6=256.
  EXPECT_EQ(roam_events(*app).at(0).payload, (Json{{"left", 256}, {"right", 1176}}));

  // A poisoned edge lock: a fresh edge is used without being kept, and no edge otherwise.
  poison(roam.menus_edge);
  app->set_accessibility_trusted(true);
  app->set_front_menu_bar(std::vector<MenuBarEntry>{{100, 100}});
  app->clear_events();
  ASSERT_TRUE(rz::update_roam_bounds(*app, true));
  // A fresh edge of 100+100=200 gives left 106, but the poisoned lock keeps the old 350.
  EXPECT_EQ(roam_events(*app).at(0).payload, (Json{{"left", 106}, {"right", 1176}}));
  EXPECT_EQ(*roam.menus_edge.lock_ignoring_poison(), 350);
  app->set_accessibility_trusted(false);
  app->clear_events();
  ASSERT_TRUE(rz::update_roam_bounds(*app, true));
  // Untrusted with a poisoned edge lock: no edge is used, and left falls back to half the strip,
  // 588.
  EXPECT_EQ(roam_events(*app).at(0).payload, (Json{{"left", 588}, {"right", 1176}}));
}

TEST(RoamBounds, SentOnlyWhenChangedOrForced) {
  auto app = desktop_with_strip();
  auto& roam = app->states().get<rz::Roam>();
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(rz::update_roam_bounds(*app, false));
  // The second unforced call computes the same bounds and sends nothing, and logs nothing either.
  ASSERT_TRUE(rz::update_roam_bounds(*app, false));
  EXPECT_EQ(roam_events(*app).size(), 1u) << "equal bounds are not sent again";
  ASSERT_TRUE(rz::update_roam_bounds(*app, true));
  EXPECT_EQ(roam_events(*app).size(), 2u) << "forced bounds are sent all the same";
  app->set_screen_windows(std::vector<ScreenWindow>{status_item(1000)});
  ASSERT_TRUE(rz::update_roam_bounds(*app, false));
  EXPECT_EQ(roam_events(*app).size(), 3u);
  // One log line for each bounds event sent, forced ones included.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ruvelozibo] zibo may walk 588..1176 of the 1176 pt strip\n"
            "[ruvelozibo] zibo may walk 588..1176 of the 1176 pt strip\n"
            "[ruvelozibo] zibo may walk 447..894 of the 1176 pt strip\n");
  // The last bounds sent are remembered, and they decide whether the next update sends.
  EXPECT_EQ(**roam.last_bounds.lock(), (RoamBounds{447, 894}));

  // Nothing is computed before the strip was ever placed.
  auto unplaced = roam_desktop();
  // Without a cached strip, even a forced update sends nothing and remembers no bounds.
  ASSERT_TRUE(rz::update_roam_bounds(*unplaced, true));
  EXPECT_TRUE(roam_events(*unplaced).empty());
  EXPECT_FALSE(**unplaced->states().get<rz::Roam>().last_bounds.lock());
}

TEST(RoamBounds, TheLogLinePrintsWholeNumbers) {
  auto app = roam_desktop();
  add_strip_window(*app);
  **app->states().get<rz::Roam>().strip_rect.lock() = StripRect{0, 0, 1176, 25};
  app->set_accessibility_trusted(true);
  app->set_front_menu_bar(std::vector<MenuBarEntry>{{0, 406.4}});
  app->set_screen_windows(std::vector<ScreenWindow>{status_item(879.6)});
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(rz::update_roam_bounds(*app, false));
  // Left is 0+406.4+6=412.4 and right 879.6-0-6=873.6; the log rounds them to 412 and 874, while
  // the payload keeps the fractions.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ruvelozibo] zibo may walk 412..874 of the 1176 pt strip\n");
  const Json sent = roam_events(*app).at(0).payload;
  EXPECT_NEAR(sent["left"].get<double>(), 412.4, 1e-9);
  EXPECT_NEAR(sent["right"].get<double>(), 873.6, 1e-9);
}

TEST(RoamBounds, PoisonedCaches) {
  // Each poisoned lock makes the update fail with the same error, before any event is sent.
  for (const bool strip_lock : {true, false}) {
    SCOPED_TRACE(strip_lock ? "strip_rect" : "last_bounds");
    auto app = desktop_with_strip();
    auto& roam = app->states().get<rz::Roam>();
    if (strip_lock) poison(roam.strip_rect);
    else poison(roam.last_bounds);
    auto updated = rz::update_roam_bounds(*app, true);
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error(), "poisoned lock: another task failed inside");
    EXPECT_TRUE(roam_events(*app).empty());
  }
}

TEST(RoamPayloads, JsonForms) {
  struct Case {
    RoamTrack track;
    const char* json;
  };
  // Width and height are written as floating-point numbers (712 as 712.0), and every non-finite
  // number as null.
  const Case cases[] = {
      {{712, 25, std::nullopt}, R"({"w":712.0,"h":25.0,"home":null})"},
      {{1014, 25, Home{{992, 1014.5}}}, R"({"w":1014.0,"h":25.0,"home":[992.0,1014.5]})"},
      {{kInf, kNaN, Home{{-kInf, 3}}}, R"({"w":null,"h":null,"home":[null,3.0]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(rz::write_roam_track(c.track), c.json);
  EXPECT_EQ(rz::write_roam_bounds({12.5, 894}), R"({"left":12.5,"right":894.0})");
  EXPECT_EQ(rz::write_roam_bounds({kNaN, kInf}), R"({"left":null,"right":null})");
}

TEST(RoamTrackEvent, GoesToTheStripOnly) {
  auto app = roam_desktop();
  // The track event goes only to the "roam" window.
  ASSERT_TRUE(rz::emit_roam_track(*app, {712, 25, std::nullopt}));
  auto events = roam_events(*app);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "roam");
  EXPECT_EQ(events[0].payload, (Json{{"w", 712}, {"h", 25}, {"home", nullptr}}));
}

// Without prompting nothing is asked; with prompting at most one prompt is counted, since an
// earlier test in the same process may already have used it.
TEST(RoamAccessibility, ThePromptIsAskedAtMostOncePerRun) {
  auto app = roam_desktop();
  app->set_accessibility_trusted(true);
  EXPECT_TRUE(rz::accessibility_trusted(*app, false));
  EXPECT_EQ(app->accessibility_prompts(), 0);
  EXPECT_TRUE(rz::accessibility_trusted(*app, true));
  EXPECT_TRUE(rz::accessibility_trusted(*app, true));
  app->set_accessibility_trusted(false);
  EXPECT_FALSE(rz::accessibility_trusted(*app, true));
  // The first call with a prompt in this process asked (an earlier test may have been first).
  EXPECT_LE(app->accessibility_prompts(), 1);
  const int asked = app->accessibility_prompts();
  EXPECT_FALSE(rz::accessibility_trusted(*app, true));
  // Once the prompt has been asked, further calls asking for it add none.
  EXPECT_EQ(app->accessibility_prompts(), asked);
}

}  // namespace
