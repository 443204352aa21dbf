// The mascot window: first placement, the watchdog, size, visibility and the visibility event.
#include <gtest/gtest.h>

#include <thread>

#include "core_fixture.h"
#include "windows/geometry.h"
#include "windows/zibo_state.h"
#include "windows/zibo_window.h"

namespace {

using rz::DisplayInfo;
using rz::HeadlessApp;
using rz::Json;
using rz::testing::main_monitor;
using rz::testing::monitor;
using rz::testing::started_desktop;

// Reads the shared placed flag that a successful place_zibo or watchdog fallback sets; the state
// holds it through a pointer, so the flag can be handed to another thread.
bool placed(const HeadlessApp& app) { return app.states().get<rz::ZiboPlaced>().placed->load(); }

// Copies out every recorded event with the given name, in emission order, so one kind can be
// checked without the others.
std::vector<rz::HeadlessEvent> events_named(const HeadlessApp& app, const std::string& name) {
  std::vector<rz::HeadlessEvent> found;
  for (auto& event : app.events())
    if (event.name == name) found.push_back(event);
  return found;
}

// Each case starts a fresh one-monitor desktop with the pointer at (100, 100), so the default
// place is worked out on that monitor.
TEST(PlaceZibo, FiguresOnOneMonitor) {
  const DisplayInfo docked = monitor("main", 0, 0, 1440, 900, 0, 25, 1440, 805);
  const DisplayInfo tiny = monitor("tiny", 0, 0, 200, 225, 0, 25, 200, 200);
  struct Case {
    const char* name;
    DisplayInfo screen;
    Json args;
    double want_x, want_y, want_side;
  };
  // Default place is 100 points in from the work area's right and bottom edges: 1440 - 126 - 100 =
  // 1214, and on the docked screen 830 - 126 - 100 = 604. Saved places are clamped to those
  // margins, so x -50 becomes 100 and (1300, 800) at size 180 becomes (1160, 620). The tiny area
  // cannot hold the margins, so the mascot is centred: (200 - 126) / 2 = 37, and 25 + 37 = 62. A
  // mascot bigger than the area goes to its origin.
  const Case cases[] = {
      {"default place", main_monitor(), {{"x", nullptr}, {"y", nullptr}, {"size", 126}, {"visible", true}}, 1214, 674,
       126},
      {"with a 70-point Dock", docked, {{"size", 126}, {"visible", true}}, 1214, 604, 126},
      {"left of every monitor: primary", main_monitor(), {{"x", -50}, {"y", 300}, {"size", 126}, {"visible", true}},
       100, 300, 126},
      {"x without y: default place", main_monitor(), {{"x", 500}, {"y", nullptr}, {"size", 126}, {"visible", true}},
       1214, 674, 126},
      {"saved place clamped for a larger mascot", main_monitor(),
       {{"x", 1300}, {"y", 800}, {"size", 180}, {"visible", true}}, 1160, 620, 180},
      {"small work area centres", tiny, {{"x", 150}, {"y", 30}, {"size", 126}, {"visible", true}}, 37, 62, 126},
      {"small work area, default place", tiny, {{"size", 126}, {"visible", true}}, 37, 62, 126},
      {"mascot larger than the work area", tiny, {{"x", 150}, {"y", 30}, {"size", 300}, {"visible", true}}, 0, 25,
       300},
      {"no size keeps the current side", main_monitor(), {{"visible", true}}, 1214, 674, 126},
  };
  for (const Case& c : cases) {
    auto app = started_desktop({c.screen});
    app->set_cursor(100, 100);
    auto reply = app->call("zibo", "place_zibo", c.args);
    ASSERT_TRUE(reply) << c.name << ": " << reply.error();
    EXPECT_EQ(*reply, Json(nullptr)) << c.name;
    auto zibo = app->window("zibo");
    ASSERT_TRUE(zibo) << c.name;
    EXPECT_DOUBLE_EQ(zibo->x, c.want_x) << c.name;
    EXPECT_DOUBLE_EQ(zibo->y, c.want_y) << c.name;
    EXPECT_DOUBLE_EQ(zibo->width, c.want_side) << c.name;
    EXPECT_DOUBLE_EQ(zibo->height, c.want_side) << c.name;
    EXPECT_TRUE(zibo->visible) << c.name;
    EXPECT_TRUE(placed(*app)) << c.name;
    // place_zibo shows the window without sending the visibility event; only show_zibo_on_desktop
    // and emit_zibo_visibility send it.
    EXPECT_TRUE(events_named(*app, "zibo:visibility").empty()) << c.name;
  }
}

TEST(PlaceZibo, DefaultPlaceIsOnTheMonitorUnderThePointer) {
  const DisplayInfo left = main_monitor();
  const DisplayInfo right = monitor("right", 1440, 0, 1920, 1080, 1440, 0, 1920, 1040);
  struct Case {
    const char* name;
    double cursor_x, cursor_y;
    std::optional<size_t> primary;
    double want_x, want_y;
  };
  // The right monitor's default is its own right and bottom edges less 126 + 100: 3360 - 226 and
  // 1040 - 226. The third case has the pointer on no monitor and marks the right one as primary,
  // so that monitor is used.
  const Case cases[] = {
      {"pointer on the left", 700, 400, 0, 1214, 674},
      {"pointer on the right", 2000, 400, 0, 1440 + 1920 - 226, 1040 - 226},
      {"pointer off every monitor: primary", 9000, 9000, 1, 1440 + 1920 - 226, 1040 - 226},
  };
  for (const Case& c : cases) {
    auto app = started_desktop({left, right}, c.primary);
    app->set_cursor(c.cursor_x, c.cursor_y);
    ASSERT_TRUE(app->call("zibo", "place_zibo", {{"size", 126}, {"visible", true}})) << c.name;
    EXPECT_DOUBLE_EQ(app->window("zibo")->x, c.want_x) << c.name;
    EXPECT_DOUBLE_EQ(app->window("zibo")->y, c.want_y) << c.name;
  }
}

// Passing no primary while the pointer is off every monitor leaves nothing to place on, and the
// window stays hidden and unplaced.
TEST(PlaceZibo, NoMonitorAtAll) {
  auto app = started_desktop({main_monitor()}, std::nullopt);
  app->set_cursor(9000, 9000);
  EXPECT_EQ(app->call("zibo", "place_zibo", {{"visible", true}}).error(), "no monitor available");
  EXPECT_FALSE(placed(*app));
  EXPECT_FALSE(app->window("zibo")->visible);
}

// The cursor is given in physical pixels and maps to (1000, 600) points on the main-sized screen,
// so the default place matches the 1440 x 900 case. The physical position and size are then the
// point values doubled: 1214 * 2 = 2428, and 126 * 2 = 252.
TEST(PlaceZibo, ScaleFactorTwoPlacesInPoints) {
  // 2880 x 1800 pixels at scale 2 are the usual 1440 x 900 points.
  auto app = started_desktop({monitor("retina", 0, 0, 2880, 1800, 0, 50, 2880, 1750, 2.0)});
  app->set_cursor(2000, 1200);  // physical pixels
  ASSERT_TRUE(app->call("zibo", "place_zibo", {{"size", 126}, {"visible", true}}));
  auto zibo = rz::window_by_label(*app, "zibo");
  ASSERT_TRUE(zibo);
  EXPECT_EQ(*rz::logical_outer_rect(*zibo), (rz::LogicalRect{1214, 674, 126, 126}));
  EXPECT_EQ(*rz::shell_window_outer_position(*zibo), (rz::PhysicalPosition{2428, 1348}));
  EXPECT_EQ(*rz::shell_window_outer_size(*zibo), (rz::PhysicalSize{252, 252}));
}

TEST(PlaceZibo, VisibleFalseHidesAndStillMarksPlaced) {
  auto app = started_desktop();
  ASSERT_TRUE(app->call("zibo", "place_zibo", {{"size", 126}, {"visible", true}}));
  // The x and y are both given, so they are used as the saved place even though the window ends up
  // hidden.
  ASSERT_TRUE(app->call("zibo", "place_zibo", {{"x", 400}, {"y", 300}, {"visible", false}}));
  auto zibo = app->window("zibo");
  EXPECT_FALSE(zibo->visible);
  EXPECT_DOUBLE_EQ(zibo->x, 400);
  EXPECT_TRUE(placed(*app));

  // A first call that hides the mascot still counts as placed, so the watchdog leaves it alone.
  auto hidden_from_start = started_desktop();
  ASSERT_TRUE(hidden_from_start->call("zibo", "place_zibo", {{"visible", false}}));
  EXPECT_FALSE(hidden_from_start->window("zibo")->visible);
  EXPECT_TRUE(placed(*hidden_from_start));
}

// The steps run as size, then position, then show, and the flag is set only after all three.
// Refusing one step leaves the earlier steps applied: a refused size keeps side 126 at x 0, and a
// refused move keeps side 180 at x 0. A refused show leaves it at x 400, hidden.
TEST(PlaceZibo, AFailedStepLeavesEarlierStepsDoneAndTheFlagClear) {
  struct Case {
    const char* refuse;
    double side, x;
    bool visible;
  };
  const Case cases[] = {
      {"size zibo", 126, 0, false},
      // After a failed move the window keeps its new size.
      {"position zibo", 180, 0, false},
      // After a failed show it sits at its new place, hidden.
      {"show zibo", 180, 400, false},
  };
  for (const Case& c : cases) {
    // The recording desktop fails whichever step is named in refuse, with "<step> refused".
    auto app = rz::testing::started_recording_desktop();
    app->refuse = c.refuse;
    auto placed_now = app->call("zibo", "place_zibo", {{"x", 400}, {"y", 300}, {"size", 180}, {"visible", true}});
    EXPECT_EQ(placed_now.error(), std::string(c.refuse) + " refused");
    auto zibo = app->window("zibo");
    EXPECT_DOUBLE_EQ(zibo->width, c.side) << c.refuse;
    EXPECT_DOUBLE_EQ(zibo->x, c.x) << c.refuse;
    EXPECT_EQ(zibo->visible, c.visible) << c.refuse;
    EXPECT_FALSE(placed(*app)) << c.refuse;
  }

  auto gone = started_desktop();
  gone->remove_window("zibo");
  EXPECT_EQ(gone->call("app", "place_zibo", {{"visible", true}}).error(), "window 'zibo' does not exist");
  EXPECT_FALSE(placed(*gone));

  auto failing = started_desktop();
  // Every window operation on the mascot fails with this text, and place_zibo passes it back
  // unchanged.
  failing->fail_window_ops("zibo", "no window server");
  EXPECT_EQ(failing->call("zibo", "place_zibo", {{"visible", true}}).error(), "no window server");
  EXPECT_FALSE(placed(*failing));
}

// A zero delay makes the watchdog check the flag at once on this thread. Since it is already set,
// nothing is logged and the window is not moved.
TEST(PlacementWatchdog, SilentWhenPlacedInTime) {
  auto app = started_desktop();
  ASSERT_TRUE(app->call("zibo", "place_zibo", {{"x", 300}, {"y", 300}, {"visible", true}}));
  ::testing::internal::CaptureStderr();
  rz::placement_watchdog(*app, app->states().get<rz::ZiboPlaced>().placed, std::chrono::milliseconds(0));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_DOUBLE_EQ(app->window("zibo")->x, 300);
}

// With the flag never set, the fallback logs a hint, shows the mascot at the default place at its
// current side and sets the flag.
TEST(PlacementWatchdog, ShowsTheMascotAtTheDefaultPlaceWhenNeverPlaced) {
  auto app = started_desktop();
  ::testing::internal::CaptureStderr();
  rz::placement_watchdog(*app, app->states().get<rz::ZiboPlaced>().placed, std::chrono::milliseconds(0));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ruvelozibo] zibo frontend never called place_zibo; showing it at the default position. Check the zibo "
            "window's devtools.\n");
  auto zibo = app->window("zibo");
  EXPECT_TRUE(zibo->visible);
  EXPECT_DOUBLE_EQ(zibo->x, 1214);
  EXPECT_DOUBLE_EQ(zibo->y, 674);
  EXPECT_DOUBLE_EQ(zibo->width, 126);  // its current size
  EXPECT_TRUE(placed(*app));
}

// Placement is still tried after the hint is logged, and its error gets a second log line rather
// than being returned.
TEST(PlacementWatchdog, LogsAFailedFallback) {
  auto app = started_desktop();
  app->remove_window("zibo");
  ::testing::internal::CaptureStderr();
  rz::placement_watchdog(*app, app->states().get<rz::ZiboPlaced>().placed, std::chrono::milliseconds(0));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ruvelozibo] zibo frontend never called place_zibo; showing it at the default position. Check the zibo "
            "window's devtools.\n"
            "[ruvelozibo] fallback placement failed: window 'zibo' does not exist\n");
}

// The watchdog gets a copy of the shared flag pointer, so it can run on another thread and set the
// flag that the app state sees.
TEST(PlacementWatchdog, RunsFromAThreadOfItsOwn) {
  auto app = started_desktop();
  auto flag = app->states().get<rz::ZiboPlaced>().placed;
  ::testing::internal::CaptureStderr();
  std::thread watchdog([&] { rz::placement_watchdog(*app, flag, std::chrono::milliseconds(1)); });
  watchdog.join();
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(app->window("zibo")->visible);
  EXPECT_TRUE(flag->load());
}

// After the drag the mascot sits at x 1304, inside the right margin. Shrinking to 100 moves it
// back to 1440 - 100 - 100 = 1240. y 400 is already within the margins, so it stays.
TEST(SetZiboSize, ResizesAndComesBackFromTheEdge) {
  auto app = started_desktop();
  ASSERT_TRUE(app->call("zibo", "place_zibo", {{"size", 126}, {"visible", true}}));
  // The user drags the mascot to 10 points from the right edge.
  app->user_move("zibo", 1440 - 126 - 10, 400);
  ASSERT_TRUE(app->call("zibo", "set_zibo_size", {{"size", 100}}));
  auto zibo = app->window("zibo");
  EXPECT_DOUBLE_EQ(zibo->width, 100);
  EXPECT_DOUBLE_EQ(zibo->x, 1440 - 100 - 100);
  EXPECT_DOUBLE_EQ(zibo->y, 400);
  EXPECT_TRUE(zibo->visible);

  // Inside the margins nothing moves; size 0 is applied unchanged.
  ASSERT_TRUE(app->call("zibo", "set_zibo_size", {{"size", 0}}));
  EXPECT_DOUBLE_EQ(app->window("zibo")->width, 0);
  EXPECT_DOUBLE_EQ(app->window("zibo")->x, 1240);
}

// Resizing alone leaves the window hidden and the placed flag clear, and it fails like the other
// commands when the window is gone.
TEST(SetZiboSize, DoesNotShowOrPlace) {
  auto app = started_desktop();
  ASSERT_TRUE(app->call("zibo", "set_zibo_size", {{"size", 140}}));
  EXPECT_FALSE(app->window("zibo")->visible);
  EXPECT_FALSE(placed(*app));
  app->remove_window("zibo");
  EXPECT_EQ(app->call("zibo", "set_zibo_size", {{"size", 140}}).error(), "window 'zibo' does not exist");
}

// show_zibo_on_desktop shows the window and sends the visibility event to every page.
// set_zibo_visible only changes the window and sends nothing. emit_zibo_visibility sends the given
// value whatever the window's state.
TEST(ZiboVisibility, SetVisibleQueryAndShowOnDesktop) {
  auto app = started_desktop();
  EXPECT_EQ(*app->call("zibo", "zibo_visible"), Json(false));

  ASSERT_TRUE(rz::show_zibo_on_desktop(*app));
  EXPECT_EQ(*app->call("zibo", "zibo_visible"), Json(true));
  auto sent = events_named(*app, "zibo:visibility");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, Json(true));
  EXPECT_FALSE(sent[0].target.has_value());

  app->clear_events();
  ASSERT_TRUE(app->call("zibo", "set_zibo_visible", {{"visible", false}}));
  EXPECT_FALSE(app->window("zibo")->visible);
  EXPECT_EQ(*app->call("zibo", "zibo_visible"), Json(false));
  EXPECT_TRUE(events_named(*app, "zibo:visibility").empty());

  ASSERT_TRUE(app->call("zibo", "set_zibo_visible", {{"visible", true}}));
  EXPECT_TRUE(app->window("zibo")->visible);
  EXPECT_TRUE(events_named(*app, "zibo:visibility").empty());

  ASSERT_TRUE(rz::emit_zibo_visibility(*app, false));
  ASSERT_EQ(events_named(*app, "zibo:visibility").size(), 1u);
  EXPECT_EQ(events_named(*app, "zibo:visibility")[0].payload, Json(false));
}

// Every path fails with the same message, and the show fails before any visibility event is sent.
TEST(ZiboVisibility, MissingWindow) {
  auto app = started_desktop();
  app->remove_window("zibo");
  const std::string missing = "window 'zibo' does not exist";
  EXPECT_EQ(app->call("app", "zibo_visible").error(), missing);
  EXPECT_EQ(app->call("app", "set_zibo_visible", {{"visible", true}}).error(), missing);
  EXPECT_EQ(rz::show_zibo_on_desktop(*app).error(), missing);
  EXPECT_TRUE(app->events().empty());
}

}  // namespace
