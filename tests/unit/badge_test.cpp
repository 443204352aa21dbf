// The timer badge: created hidden on the first show_badge, sized by its page, placed centred
// above the mascot (below when there is no room), following the mascot's moves and visibility.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core_fixture.h"
#include "windows/badge.h"
#include "windows/followers.h"
#include "windows/geometry.h"
#include "windows/zibo_window.h"

namespace {

using rz::HeadlessApp;
using rz::Json;
using rz::Result;
using rz::testing::started_desktop;

// The recording desktop, also writing down the queries place_badge makes and able to refuse one.
class QueryRecordingDesktop : public rz::testing::RecordingDesktop {
 public:
  // Each query override hands a name qualified by the window label to query, so ops lists the
  // reads place_badge makes, in order, next to the moves the base desktop records.
  Result<rz::PhysicalPosition> window_outer_position_impl(const std::string& label) override {
    return query("outer position " + label, [&] { return RecordingDesktop::window_outer_position_impl(label); });
  }
  Result<rz::PhysicalSize> window_outer_size_impl(const std::string& label) override {
    return query("outer size " + label, [&] { return RecordingDesktop::window_outer_size_impl(label); });
  }
  Result<double> window_scale_factor_impl(const std::string& label) override {
    return query("scale " + label, [&] { return RecordingDesktop::window_scale_factor_impl(label); });
  }
  Result<std::optional<rz::DisplayInfo>> window_current_monitor_impl(const std::string& label) override {
    return query("monitor " + label, [&] { return RecordingDesktop::window_current_monitor_impl(label); });
  }
  Result<std::vector<rz::DisplayInfo>> available_monitors_impl() override {
    return query("monitors", [&] { return RecordingDesktop::available_monitors_impl(); });
  }

 private:
  // The return type follows run, so the failure from rz::fail converts to whichever Result the
  // caller expects. The name is recorded before the refusal check, so a refused query still shows
  // in ops.
  template <class Op>
  auto query(std::string op, Op run) -> decltype(run()) {
    ops.push_back(op);
    if (op == refuse) return rz::fail(op + " refused");
    return run();
  }
};

// Unlike started_recording_desktop, this does not clear ops after the start; each test clears it
// before the part it checks.
std::unique_ptr<QueryRecordingDesktop> started_query_desktop() {
  auto app = std::make_unique<QueryRecordingDesktop>();
  app->set_monitors({rz::testing::main_monitor()}, 0);
  app->set_cursor(720, 450);
  if (auto started = app->start(rz::on_run_event); !started) throw std::runtime_error(started.error());
  rz::testing::mount_main_page(*app);
  return app;
}

// Collects the payload of each "badge:below" event and checks that each one was sent to the badge
// window alone.
std::vector<Json> below_events(const HeadlessApp& app) {
  std::vector<Json> found;
  for (const auto& event : app.events()) {
    if (event.name != "badge:below") continue;
    EXPECT_EQ(event.target, std::optional<std::string>("badge"));
    found.push_back(event.payload);
  }
  return found;
}

// The mascot at its default place (1214, 674), 126 points, on 1440 x 900 with a 25-point menu bar.
template <class Desktop>
void place_mascot(Desktop& app, bool visible = true) {
  // Given only size and visibility, the mascot lands at its default place; these asserts pin
  // (1214, 674), from which the badge positions in the tests are worked out.
  ASSERT_TRUE(app.call("zibo", "place_zibo", {{"size", 126}, {"visible", visible}}));
  ASSERT_EQ(app.window("zibo")->x, 1214);
  ASSERT_EQ(app.window("zibo")->y, 674);
}

// A mascot with its badge shown at the size the page reported.
std::unique_ptr<HeadlessApp> desktop_with_badge(double width = 74, double height = 24) {
  auto app = started_desktop();
  place_mascot(*app);
  EXPECT_EQ(app->call("zibo", "show_badge"), Result<Json>(nullptr));
  // 74 x 24 is also the size a new badge window has and the size read back after a set fails.
  EXPECT_EQ(app->call("badge", "set_badge_size", {{"width", width}, {"height", height}}), Result<Json>(nullptr));
  return app;
}

void expect_badge_at(const HeadlessApp& app, double x, double y) {
  auto badge = app.window("badge");
  ASSERT_TRUE(badge);
  EXPECT_DOUBLE_EQ(badge->x, x);
  EXPECT_DOUBLE_EQ(badge->y, y);
}

TEST(BadgePlace, FollowsTheMascotAboveOrBelow) {
  auto app = desktop_with_badge();
  // The expected positions fit x = mascot x + (126 - badge width) / 2 and a 6-point gap: 1214 +
  // (126 - 74) / 2 = 1240, and 674 - 24 - 6 = 644.
  expect_badge_at(*app, 1240, 644);
  EXPECT_TRUE(app->window("badge")->visible);
  EXPECT_TRUE(below_events(*app).empty()) << "a first placement above says nothing";

  struct Step {
    const char* name;
    double zibo_x, zibo_y;
    double want_x, want_y;
    std::vector<Json> below;  // "badge:below" sent by this move
  };
  // Below, the gap sits under the mascot: 30 + 126 + 6 = 162. At y 55 the badge top is 55 - 30 =
  // 25, exactly the work area's top, so it stays above; at 54 it would be 24, so it goes below to
  // 186. At x 1400 the centred 1426 would overrun 1440 and is clamped to 1440 - 74 = 1366; at -60
  // it would be -34 and becomes 0. A "badge:below" payload is sent only when the side changes.
  const Step steps[] = {
      {"no room above: below", 1214, 30, 1240, 162, {true}},
      {"still below: nothing said", 1000, 40, 1026, 172, {}},
      {"back above", 1214, 674, 1240, 644, {false}},
      {"top exactly on the work area's edge stays above", 1214, 55, 1240, 25, {}},
      {"one point higher goes below", 1214, 54, 1240, 186, {true}},
      {"beyond the right edge: clamped", 1400, 674, 1366, 644, {false}},
      {"beyond the left edge: clamped", -60, 674, 0, 644, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    app->clear_events();
    app->user_move("zibo", s.zibo_x, s.zibo_y);
    expect_badge_at(*app, s.want_x, s.want_y);
    EXPECT_EQ(below_events(*app), s.below);
  }
}

TEST(BadgePlace, AMoveInsideTheDeadBandCostsNoWindowOperation) {
  auto app = started_query_desktop();
  place_mascot(*app);
  ASSERT_TRUE(app->call("zibo", "show_badge"));
  ASSERT_TRUE(app->call("badge", "set_badge_size", {{"width", 74}, {"height", 24}}));
  // As if the desktop had carried the child window along already.
  app->user_move("badge", 1240.8, 643);
  app->ops.clear();
  app->clear_events();
  // The badge sits less than a point from its target (1240, 644), so place_badge reads both
  // rectangles and the monitor, issues no "position badge" and sends no event.
  ASSERT_TRUE(rz::place_badge(*app));
  const std::vector<std::string> want{
      "scale zibo", "outer position zibo", "outer size zibo",     // the mascot's rectangle
      "monitor zibo",                                              // the monitor under it
      "scale badge", "outer position badge", "outer size badge"};  // the badge's rectangle
  EXPECT_EQ(app->ops, want);
  expect_badge_at(*app, 1240.8, 643);
  EXPECT_TRUE(app->events().empty());

  // Half a point of mascot move stays inside the band too.
  app->user_move("badge", 1240, 644);
  app->ops.clear();
  // The target moves to (1240.5, 644.5), half a point from the badge, so again only the queries
  // follow the window:moved event.
  app->user_move("zibo", 1214.5, 674.5);
  std::vector<std::string> after_move{"emit window:moved"};  // the shell tells the mascot's page
  after_move.insert(after_move.end(), want.begin(), want.end());
  EXPECT_EQ(app->ops, after_move);
  expect_badge_at(*app, 1240, 644);
}

TEST(BadgePlace, ABadgeThatCannotBeAskedIsMovedAnyway) {
  auto app = started_query_desktop();
  place_mascot(*app);
  ASSERT_TRUE(app->call("zibo", "show_badge"));
  ASSERT_TRUE(app->call("badge", "set_badge_size", {{"width", 74}, {"height", 24}}));
  app->user_move("badge", 1240, 644);
  // Refusing the badge's own position read does not stop placement: the last operation is still
  // the move.
  app->refuse = "outer position badge";
  ASSERT_TRUE(rz::place_badge(*app));
  EXPECT_EQ(app->ops.back(), "position badge");
}

TEST(BadgePlace, ShellFailuresReachTheCallerOrTheLog) {
  struct Case {
    const char* refuse;
    std::string error;
  };
  // Each case needs a fresh desktop because refuse stays set. Refusing the mascot's position or
  // the badge's move fails place_badge with the refusal text; refusing the monitor query does not.
  const Case cases[] = {
      {"outer position zibo", "outer position zibo refused"},
      {"monitor zibo", ""},  // falls back to the monitor at the mascot's centre
      {"position badge", "position badge refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refuse);
    auto app = started_query_desktop();
    place_mascot(*app);
    ASSERT_TRUE(app->call("zibo", "show_badge"));
    ASSERT_TRUE(app->call("badge", "set_badge_size", {{"width", 74}, {"height", 30}}));
    app->user_move("badge", 0, 0);  // away from its place, so placing it moves it
    app->refuse = c.refuse;
    const rz::Status placed = rz::place_badge(*app);
    EXPECT_EQ(placed ? "" : placed.error(), c.error);
    // The window-event handler logs what place_badge returns.
    testing::internal::CaptureStderr();
    // Moving the mascot runs the same placement from the window-event handler, which writes any
    // error to stderr with its prefix and writes nothing when placement succeeds.
    app->user_move("zibo", 500, 500);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, c.error.empty() ? "" : "[ruvelozibo] could not place the timer badge: " + c.error + "\n");
  }
}

TEST(BadgeSize, ClampedStoredAndApplied) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double width, height;
    std::string error;
    double want_width, want_height;
  };
  // Finite sizes are clamped to 1..360 wide and 1..460 high: 500 x 600 becomes 360 x 460, and 0.4
  // x -3 becomes 1 x 1. A non-finite width or height is rejected, and the 74 x 24 from creation
  // stays.
  const Case cases[] = {
      {80, 30, "", 80, 30},
      {500, 600, "", 360, 460},
      {0.4, -3, "", 1, 1},
      {360, 460, "", 360, 460},
      {nan, 30, "badge size must be a finite number", 74, 24},
      {80, inf, "badge size must be a finite number", 74, 24},
      {-inf, 30, "badge size must be a finite number", 74, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    auto app = started_desktop();
    place_mascot(*app);
    ASSERT_TRUE(rz::show_badge(*app));
    const rz::Status set = rz::set_badge_size(*app, {c.width, c.height});
    EXPECT_EQ(set ? "" : set.error(), c.error);
    const rz::BadgeSize stored = rz::badge_size(*app);
    EXPECT_EQ(stored.width, c.want_width);
    EXPECT_EQ(stored.height, c.want_height);
    // sized turns true only when a size is accepted, and only then does the badge show, since the
    // mascot is visible and show_badge was called.
    EXPECT_EQ(app->states().get<rz::Badge>().sized.load(), c.error.empty());
    EXPECT_EQ(app->window("badge")->width, c.want_width);
    EXPECT_EQ(app->window("badge")->height, c.want_height);
    EXPECT_EQ(app->window("badge")->visible, c.error.empty());
  }
}

TEST(BadgeSize, APoisonedLockFailsTheCommandAndReadsAsTheSizeAtStart) {
  auto app = desktop_with_badge(100, 40);
  auto& badge = app->states().get<rz::Badge>();
  // sized is cleared first, so the check below shows that a failed set does not turn it back on.
  badge.sized.store(false);
  try {
    // Throwing while the guard is held poisons the lock, with a width of 5 written inside.
    auto held = badge.size.lock_ignoring_poison();
    held->width = 5;
    throw std::runtime_error("a holder failed halfway");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(app->call("badge", "set_badge_size", {{"width", 90}, {"height", 30}}).error(),
            "poisoned lock: another task failed inside");
  EXPECT_FALSE(badge.sized.load());
  // Under poison the size reads as 74 x 24, the size at start, and not the 100 x 40 set before or
  // the 5 written by the failed holder.
  EXPECT_EQ(rz::badge_size(*app).width, 74);
  EXPECT_EQ(rz::badge_size(*app).height, 24);
}

TEST(BadgeWindow, CreatedHiddenWithItsAttributes) {
  auto app = started_desktop();
  place_mascot(*app);
  EXPECT_EQ(app->call("zibo", "show_badge"), Result<Json>(nullptr));
  auto badge = app->window("badge");
  ASSERT_TRUE(badge);
  EXPECT_FALSE(badge->visible);
  EXPECT_FALSE(badge->focused);
  EXPECT_EQ(badge->width, 74);
  EXPECT_EQ(badge->height, 24);
  const rz::WindowSpec& a = badge->attrs;
  EXPECT_EQ(a.page, "badge.html");
  EXPECT_EQ(a.title, "Ruvelo Zibo — Timer");
  EXPECT_EQ(a.parent, std::optional<std::string>("zibo"));
  EXPECT_TRUE(a.transparent);
  EXPECT_FALSE(a.decorations || a.shadow || a.resizable || a.minimizable || a.maximizable || a.closable);
  EXPECT_TRUE(a.always_on_top);
  EXPECT_FALSE(a.always_on_bottom);
  EXPECT_FALSE(a.focused || a.focusable || a.webview_focus);
  EXPECT_TRUE(a.accept_first_mouse);
  EXPECT_TRUE(a.visible_on_all_workspaces);
  EXPECT_FALSE(a.maximized || a.content_protected);
  // A later show_badge does not build it again.
  EXPECT_EQ(app->call("zibo", "show_badge"), Result<Json>(nullptr));
  // Counting the labels shows that the second call reused the window and added none.
  EXPECT_EQ(std::ranges::count(app->window_labels(), "badge"), 1);
}

TEST(BadgeWindow, AMissingMascotIsReported) {
  auto app = started_desktop();
  app->remove_window("zibo");
  EXPECT_EQ(app->call("zibo", "show_badge").error(), "window 'zibo' does not exist");
  // The request stays recorded in wanted even though the call failed, and no badge window is made.
  EXPECT_TRUE(app->states().get<rz::Badge>().wanted.load());
  EXPECT_FALSE(app->window("badge"));
}

// The states none, loading, shown, parked and put away, and what leaves each.
TEST(BadgeStates, LoadingShownParkedPutAway) {
  auto app = started_desktop();
  place_mascot(*app);
  auto& flags = app->states().get<rz::Badge>();
  auto visible = [&] { return app->window("badge")->visible; };

  // hide_badge on a badge that does not exist replies null and creates nothing.
  EXPECT_EQ(app->call("zibo", "hide_badge"), Result<Json>(nullptr)) << "put away before it exists";
  EXPECT_FALSE(app->window("badge"));

  ASSERT_TRUE(app->call("zibo", "show_badge"));  // loading
  EXPECT_TRUE(flags.wanted.load());
  EXPECT_FALSE(flags.sized.load());
  EXPECT_FALSE(visible());

  ASSERT_TRUE(app->call("badge", "set_badge_size", {{"width", 74}, {"height", 24}}));  // shown
  EXPECT_TRUE(visible());
  expect_badge_at(*app, 1240, 644);

  ASSERT_TRUE(app->call("zibo", "set_zibo_visible", {{"visible", false}}));  // parked
  EXPECT_FALSE(visible());
  // A parked badge still takes a new size and is centred again: 1214 + (126 - 90) / 2 = 1232.
  ASSERT_TRUE(app->call("badge", "set_badge_size", {{"width", 90}, {"height", 24}}));
  EXPECT_FALSE(visible()) << "parked: resized but not shown";
  EXPECT_EQ(app->window("badge")->width, 90);
  expect_badge_at(*app, 1232, 644);
  ASSERT_TRUE(app->call("zibo", "show_badge"));
  EXPECT_FALSE(visible()) << "show_badge beside a hidden mascot";
  // Showing the mascot shows a parked badge, because wanted and sized are both still true.
  ASSERT_TRUE(rz::show_zibo_on_desktop(*app));  // shown
  EXPECT_TRUE(visible());

  ASSERT_TRUE(app->call("zibo", "hide_badge"));  // put away
  EXPECT_FALSE(visible());
  EXPECT_FALSE(flags.wanted.load());
  // Once hide_badge has cleared wanted, neither a new size nor the mascot showing brings the badge
  // back, yet it keeps following moves: at mascot y 30 it sits below at 162.
  ASSERT_TRUE(app->call("badge", "set_badge_size", {{"width", 74}, {"height", 24}}));
  EXPECT_FALSE(visible()) << "put away: resized but not shown";
  expect_badge_at(*app, 1240, 644);
  ASSERT_TRUE(rz::show_zibo_on_desktop(*app));
  EXPECT_FALSE(visible()) << "put away stays away when the mascot shows";
  app->user_move("zibo", 1214, 30);
  expect_badge_at(*app, 1240, 162);  // follows while hidden
  EXPECT_FALSE(visible());

  // sized is already true, so show_badge shows the badge at once, at the place it followed to.
  ASSERT_TRUE(app->call("zibo", "show_badge"));  // shown
  EXPECT_TRUE(visible());
  expect_badge_at(*app, 1240, 162);

  // A close request is refused: it stays, and so does `wanted`.
  app->user_close("badge");
  EXPECT_TRUE(app->window("badge"));
  EXPECT_TRUE(visible());
  EXPECT_TRUE(flags.wanted.load());
}

TEST(BadgeStates, PutAwayWhileLoadingStaysHiddenWhenThePageReports) {
  auto app = started_desktop();
  place_mascot(*app);
  ASSERT_TRUE(app->call("zibo", "show_badge"));
  ASSERT_TRUE(app->call("zibo", "hide_badge"));
  ASSERT_TRUE(app->call("badge", "set_badge_size", {{"width", 80}, {"height", 30}}));
  EXPECT_FALSE(app->window("badge")->visible);
  EXPECT_EQ(app->window("badge")->width, 80);
  // The report still sizes and places the badge: 1214 + (126 - 80) / 2 = 1237, and 674 - 30 - 6 =
  // 638.
  expect_badge_at(*app, 1237, 638);
}

TEST(BadgeStates, ShownBesideAHiddenMascotOnlyOnceTheMascotShows) {
  auto app = started_desktop();
  // The mascot is placed hidden, so a sized badge waits for show_zibo_on_desktop.
  place_mascot(*app, false);
  ASSERT_TRUE(app->call("zibo", "show_badge"));
  ASSERT_TRUE(app->call("badge", "set_badge_size", {{"width", 74}, {"height", 24}}));
  EXPECT_FALSE(app->window("badge")->visible);
  ASSERT_TRUE(rz::show_zibo_on_desktop(*app));
  EXPECT_TRUE(app->window("badge")->visible);
  expect_badge_at(*app, 1240, 644);
}

TEST(BadgeStates, AFailedFollowIsLogged) {
  auto app = desktop_with_badge();
  // Every badge window operation now fails; hiding the mascot still succeeds, and the badge
  // failure only reaches the log.
  app->fail_window_ops("badge", "the badge is gone");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(app->call("zibo", "set_zibo_visible", {{"visible", false}}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[ruvelozibo] could not follow the zibo with the badge: the badge is gone\n");
  EXPECT_FALSE(app->window("zibo")->visible);
}

}  // namespace
