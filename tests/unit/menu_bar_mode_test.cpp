// Menu-bar mode: the strip window's life, showing it once its page is ready, the watch thread,
// leaving and hiding, and the mascot's way back to the desktop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "roam_fixture.h"
#include "windows/followers.h"
#include "windows/tray_checks.h"
#include "windows/tray_picture.h"
#include "windows/zibo_state.h"

namespace {

using rz::HeadlessApp;
using rz::Json;
using rz::Roam;
using rz::TrayRect;
using namespace rz::testing;

// Returned by reference, so tests can set the mode's flags directly.
Roam& roam_of(HeadlessApp& app) { return app.states().get<Roam>(); }
// The tray counts as dimmed when its icon equals tray_icon_image("yellow", true).
bool dimmed(const HeadlessApp& app) { return app.tray("main")->icon == *rz::tray_icon_image("yellow", true); }
bool strip_visible(const HeadlessApp& app) {
  auto strip = app.window("roam");
  return strip && strip->visible;
}
// Each matching name adds one, since the bool converts to 0 or 1.
int events_named(const HeadlessApp& app, const std::string& name) {
  int n = 0;
  for (auto& event : app.events()) n += event.name == name;
  return n;
}

// A desktop in menu-bar mode with the strip showing, as after the page said it is ready.
std::unique_ptr<HeadlessApp> showing(const rz::RoamTiming& timing = fast_timing()) {
  // The helper throws instead of asserting because gtest's ASSERT macros only work in functions
  // that return void.
  auto app = roam_desktop();
  if (auto started = rz::start_roam(*app, timing); !started) throw std::runtime_error(started.error());
  if (auto ready = app->call("roam", "roam_ready"); !ready) throw std::runtime_error(ready.error());
  // Cleared so a test sees only the events that follow.
  app->clear_events();
  return app;
}

TEST(MenuBarMode, TheFirstStartMakesTheStripHiddenAndTheReadyPageShowsIt) {
  auto app = roam_desktop();
  // The first start makes the strip hidden, sets roaming and watching, and marks the menu-bar
  // item. Nothing is emitted and the tray stays undimmed until the page is ready.
  ASSERT_TRUE(rz::start_roam(*app, fast_timing()));
  auto strip = app->window("roam");
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->attrs.page, "roam.html");
  EXPECT_EQ(strip->attrs.title, "Ruvelo Zibo — Menu Bar");
  EXPECT_TRUE(strip->attrs.transparent);
  EXPECT_FALSE(strip->attrs.decorations || strip->attrs.shadow || strip->attrs.resizable || strip->attrs.closable ||
               strip->attrs.minimizable || strip->attrs.maximizable);
  EXPECT_FALSE(strip->attrs.focused || strip->attrs.focusable || strip->attrs.webview_focus ||
               strip->attrs.always_on_top);
  EXPECT_TRUE(strip->attrs.visible_on_all_workspaces);
  EXPECT_TRUE(strip->ignore_cursor_events);
  EXPECT_EQ(strip->level, 25);
  EXPECT_FALSE(strip->visible);
  // On the fixture's screen the strip sits at (8, 0) and is 712x25 pt.
  EXPECT_EQ((rz::LogicalRect{strip->x, strip->y, strip->width, strip->height}), (rz::LogicalRect{8, 0, 712, 25}));
  EXPECT_TRUE(roam_of(*app).roaming && roam_of(*app).watching);
  EXPECT_TRUE(roam_events(*app).empty());
  EXPECT_FALSE(dimmed(*app));
  EXPECT_FALSE(rz::menu_bar_mode_showing(*app));
  EXPECT_TRUE(app->states().get<rz::TrayChecks>().menu_bar->checked);
  // The watch thread starts on its own, so the test waits up to 2 s for it.
  EXPECT_TRUE(app->run_main_until([] { return rz::menu_bar_watches_running() == 1; }, 2s));

  ::testing::internal::CaptureStderr();
  // Readiness shows the strip, dims the tray and logs the geometry. The mascot may walk the right
  // half: 712 / 2 = 356, so 356..712.
  ASSERT_EQ(app->call("roam", "roam_ready"), Json(nullptr));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ruvelozibo] menu bar strip ready at (8, 0), 712x25 pt, tray icon at None\n"
            "[ruvelozibo] zibo may walk 356..712 of the 712 pt strip\n");
  EXPECT_TRUE(strip_visible(*app));
  EXPECT_TRUE(dimmed(*app));
  EXPECT_TRUE(rz::menu_bar_mode_showing(*app));
  auto events = roam_events(*app);
  ASSERT_EQ(names_of(events), (std::vector<std::string>{"roam:track", "roam:bounds"}));
  // Track carries the strip's size with home null, and bounds repeats the logged walk range.
  EXPECT_EQ(events[0].payload, (Json{{"w", 712}, {"h", 25}, {"home", nullptr}}));
  EXPECT_EQ(events[1].payload, (Json{{"left", 356}, {"right", 712}}));
  let_threads_end(*app);
}

TEST(MenuBarMode, TheReadyLineShowsTheStatusItemsSpan) {
  auto app = roam_desktop();
  // The icon span is given in strip coordinates. x 1000.5 minus the strip's x of 8 is 992.5, plus
  // the 22 pt width is 1014.5, and the strip then reaches 1014.5 pt.
  app->set_tray_rect("main", TrayRect{1000.5, 0, 22, 25, false});
  ASSERT_TRUE(rz::start_roam(*app, fast_timing()));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(app->call("roam", "roam_ready"));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log.starts_with("[ruvelozibo] menu bar strip ready at (8, 0), 1014.5x25 pt, tray icon at "
                              "Some([992.5, 1014.5])\n"))
      << log;
  let_threads_end(*app);
}

TEST(MenuBarMode, ReadyWhileOffOnlyRemembersThePage) {
  auto app = roam_desktop();
  // A strip window made without starting the mode lets readiness arrive while the mode is off: it
  // is only remembered.
  add_strip_window(*app);
  ASSERT_EQ(app->call("roam", "roam_ready"), Json(nullptr));
  EXPECT_TRUE(roam_of(*app).page_ready);
  EXPECT_FALSE(strip_visible(*app));
  EXPECT_TRUE(app->events().empty());
  // So a later start shows the strip at once.
  ASSERT_TRUE(rz::start_roam(*app, fast_timing()));
  EXPECT_TRUE(strip_visible(*app));
  EXPECT_EQ(names_of(roam_events(*app)), (std::vector<std::string>{"roam:track", "roam:bounds"}));
  let_threads_end(*app);
}

TEST(MenuBarMode, ASecondStartResendsTrackAndBoundsAndKeepsOneWatch) {
  auto app = showing();
  // A second start emits track and bounds again. The 100 ms wait gives any second watch time to
  // appear.
  ASSERT_TRUE(rz::start_roam(*app, fast_timing()));
  EXPECT_EQ(names_of(roam_events(*app)), (std::vector<std::string>{"roam:track", "roam:bounds"}));
  app->run_main_until([] { return false; }, 100ms);
  EXPECT_EQ(rz::menu_bar_watches_running(), 1);
  let_threads_end(*app);
}

// The prompt is asked once per run, so the run is a process of its own: the child's exit status
// tells how often the user was asked after the first start (tens) and after all of them (ones).
TEST(MenuBarMode, TheAccessibilityPromptIsShownOnTheFirstStartOnly) {
  // The threadsafe style runs the child as a fresh run of the test binary, which the fixture's
  // threads need.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto app = roam_desktop();
        (void)rz::start_roam(*app, fast_timing());
        const int first = app->accessibility_prompts();
        (void)app->call("roam", "roam_ready");
        (void)rz::stop_roam(*app, fast_timing());
        (void)rz::start_roam(*app, fast_timing());  // still not trusted
        (void)rz::start_roam(*app, fast_timing());
        std::_Exit(first * 10 + app->accessibility_prompts());
      },
      ::testing::ExitedWithCode(11), "");
}

TEST(MenuBarMode, StartFailuresLeaveTheModeOnWithoutAWatch) {
  struct Case {
    const char* name;
    std::function<void(HeadlessApp&)> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"a menu bar that hides itself", [](HeadlessApp& a) { a.set_monitors({paneled(0, 0)}); },
       "the menu bar is hidden on this screen"},
      {"the strip cannot be made", [](HeadlessApp& a) { a.fail_window_ops("roam", "no more windows"); },
       "no more windows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = roam_desktop();
    c.arrange(*app);
    auto started = rz::start_roam(*app, fast_timing());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), c.error);
    EXPECT_TRUE(roam_of(*app).roaming);
    EXPECT_FALSE(roam_of(*app).watching);
    EXPECT_FALSE(app->states().get<rz::TrayChecks>().menu_bar->checked) << "the marks are left alone";
    EXPECT_EQ(rz::menu_bar_watches_running(), 0);
  }
}

// When the strip is not shown, stop hides it at once with no "roam:leave". With return_to_desktop
// it shows the mascot, clears the flag and checks the desktop mark.
TEST(MenuBarMode, StopHidesAtOnceUnlessTheWalkerShows) {
  struct Case {
    const char* name;
    bool page_ready;
    bool strip_shown;
  };
  for (const Case& c : {Case{"page not ready", false, false}, Case{"strip not visible", true, false}}) {
    SCOPED_TRACE(c.name);
    auto app = roam_desktop();
    ASSERT_TRUE(rz::start_roam(*app, fast_timing()));
    roam_of(*app).page_ready = c.page_ready;
    roam_of(*app).return_to_desktop = true;
    ASSERT_TRUE(rz::stop_roam(*app, fast_timing()));
    EXPECT_FALSE(strip_visible(*app));
    EXPECT_EQ(events_named(*app, "roam:leave"), 0);
    EXPECT_TRUE(app->window("zibo")->visible) << "the mascot is back on the desktop";
    EXPECT_FALSE(roam_of(*app).return_to_desktop);
    EXPECT_TRUE(app->states().get<rz::TrayChecks>().desktop->checked);
    // A second stop does nothing at all.
    app->pump();
    app->clear_events();
    ASSERT_TRUE(app->call("zibo", "stop_roam"));
    EXPECT_TRUE(app->events().empty());
    let_threads_end(*app);
  }
  // Without the strip window only the flag is cleared.
  auto app = roam_desktop();
  roam_of(*app).roaming = true;
  ASSERT_TRUE(rz::stop_roam(*app, fast_timing()));
  EXPECT_FALSE(roam_of(*app).roaming);
}

TEST(MenuBarMode, LeavingThenHiddenBringsTheMascotBackOnce) {
  // The mascot returns either on the page's "roam_hidden" or on the delayed hide, and exactly one
  // "zibo:visibility" shows the return happens once.
  for (const bool page_answers : {true, false}) {
    SCOPED_TRACE(page_answers ? "the page says it is hidden" : "the page never answers");
    auto app = showing();
    ASSERT_TRUE(rz::shell_hide_window(*rz::shell_get_window(*app, "zibo")));
    roam_of(*app).return_to_desktop = true;  // "Zibo on Desktop"
    // While the strip is showing, stop sends "roam:leave" and keeps both the strip and the
    // mascot's hidden state until the strip hides.
    ASSERT_TRUE(rz::stop_roam(*app, fast_timing()));
    EXPECT_EQ(names_of(roam_events(*app)), std::vector<std::string>{"roam:leave"});
    EXPECT_EQ(roam_events(*app)[0].payload, Json(nullptr));
    EXPECT_TRUE(strip_visible(*app)) << "the walker is still walking home";
    EXPECT_FALSE(app->window("zibo")->visible) << "the mascot waits for the strip to hide";
    EXPECT_TRUE(app->states().get<rz::TrayChecks>().desktop->checked == false);
    if (page_answers) {
      ASSERT_EQ(app->call("roam", "roam_hidden"), Json(nullptr));
      EXPECT_FALSE(strip_visible(*app));
    }
    // Whichever comes first, the other changes nothing.
    EXPECT_TRUE(app->run_main_until([&] { return !strip_visible(*app); }, 2s));
    // The extra wait gives a second return time to show up if one happened.
    app->run_main_until([] { return false; }, 100ms);
    EXPECT_FALSE(dimmed(*app));
    EXPECT_TRUE(app->window("zibo")->visible);
    EXPECT_EQ(events_named(*app, "zibo:visibility"), 1);
    EXPECT_TRUE(app->states().get<rz::TrayChecks>().desktop->checked);
    let_threads_end(*app);
  }
}

// A start before the strip hides must outlast both the late "roam_hidden" and the delayed hide
// that stop scheduled.
TEST(MenuBarMode, AStartWhileLeavingKeepsTheStrip) {
  auto app = showing();
  ASSERT_TRUE(rz::stop_roam(*app, fast_timing()));
  ASSERT_TRUE(rz::start_roam(*app, fast_timing()));
  ASSERT_EQ(app->call("roam", "roam_hidden"), Json(nullptr));  // the overtaken exit
  app->run_main_until([] { return false; }, 150ms);          // the delayed hide has woken
  EXPECT_TRUE(strip_visible(*app));
  EXPECT_TRUE(dimmed(*app));
  EXPECT_TRUE(rz::menu_bar_mode_showing(*app));
  let_threads_end(*app);
}

TEST(MenuBarWatch, FollowsTheDisplaysAndLogsWhileTheGeometryFails) {
  auto app = showing();
  app->set_monitors({paneled(30, 0)});
  // A 30 pt panel makes the watch resize the strip and resend track with h 30.
  ASSERT_TRUE(app->run_main_until([&] { return app->window("roam")->height == 30; }, 2s));
  app->run_main_until([] { return false; }, 50ms);
  auto events = roam_events(*app);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].name, "roam:track");
  EXPECT_EQ(events[0].payload, (Json{{"w", 712}, {"h", 30}, {"home", nullptr}}));
  EXPECT_EQ(events[1].name, "roam:bounds");
  EXPECT_EQ(events.size(), 2u) << "an unchanged strip sends nothing more";

  // A menu bar that hides itself: the first failing pass logs, the next ones do not, and the
  // strip stays. Once the bar is back and gone again, that is a change to log again.
  ::testing::internal::CaptureStderr();
  app->set_monitors({paneled(0, 0)});
  // With fast timing about ten passes run here, and the strip keeps its last height of 30.
  app->run_main_until([] { return false; }, 100ms);  // about ten passes
  EXPECT_EQ(app->window("roam")->height, 30);
  EXPECT_TRUE(strip_visible(*app)) << "the watch never hides anything";
  app->set_monitors({paneled(26, 0)});
  ASSERT_TRUE(app->run_main_until([&] { return app->window("roam")->height == 26; }, 2s));
  app->set_monitors({paneled(0, 0)});
  app->run_main_until([] { return false; }, 100ms);
  let_threads_end(*app);
  const std::string line = "[ruvelozibo] menu bar watch: the menu bar is hidden on this screen\n";
  const std::string log = ::testing::internal::GetCapturedStderr();
  int logged = 0;
  // Counts every occurrence of the line: once for the first hiding, and once more after the bar
  // came back at 26 and hid again.
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++logged;
  EXPECT_EQ(logged, 2) << log;
  EXPECT_TRUE(log.starts_with(line)) << log;
}

TEST(MenuBarWatch, FollowsAPanelThatGoesAndComesBackElsewhere) {
  using rz::PanelEdge;
  auto app = roam_desktop();
  // A 26 pt top panel gives a strip 26 high at (8, 0).
  app->set_screen_panels(std::vector<rz::ScreenPanel>{{PanelEdge::Top, 0, 0, 1440, 26}});
  ASSERT_TRUE(rz::start_roam(*app, fast_timing()));
  ASSERT_TRUE(app->call("roam", "roam_ready"));
  EXPECT_EQ((rz::LogicalRect{app->window("roam")->x, app->window("roam")->y, app->window("roam")->width,
                             app->window("roam")->height}),
            (rz::LogicalRect{8, 0, 712, 26}));
  app->clear_events();

  // The panel is restarted: for a while there is none, then it is back at the bottom edge.
  ::testing::internal::CaptureStderr();
  app->set_screen_panels(std::vector<rz::ScreenPanel>{});
  app->run_main_until([] { return false; }, 100ms);
  // The panel returns at the bottom edge, 31 high at y 869, and the strip follows. The return logs
  // the walk range again as at readiness.
  app->set_screen_panels(std::vector<rz::ScreenPanel>{{PanelEdge::Bottom, 0, 869, 1440, 31}});
  EXPECT_TRUE(app->run_main_until([&] { return app->window("roam")->y == 869; }, 2s));
  app->run_main_until([] { return false; }, 50ms);
  let_threads_end(*app);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ruvelozibo] menu bar watch: the menu bar is hidden on this screen\n"
            "[ruvelozibo] zibo may walk 356..712 of the 712 pt strip\n");
  EXPECT_EQ(app->window("roam")->height, 31);
  auto events = roam_events(*app);
  ASSERT_EQ(names_of(events), (std::vector<std::string>{"roam:track", "roam:bounds"}));
  EXPECT_EQ(events[0].payload, (Json{{"w", 712}, {"h", 31}, {"home", nullptr}}));
  EXPECT_TRUE(strip_visible(*app));
}

TEST(MenuBarWatch, PutsBackAStripTheWindowManagerMoved) {
  auto app = showing();
  // The watch puts the moved strip back at y 0 and resends track and bounds.
  app->user_move("roam", 8, 40);  // as openbox does with a window grown towards a panel's band
  EXPECT_TRUE(app->run_main_until([&] { return app->window("roam")->y == 0; }, 2s));
  app->run_main_until([] { return false; }, 50ms);
  EXPECT_EQ(names_of(roam_events(*app)), (std::vector<std::string>{"roam:track", "roam:bounds"}));
  let_threads_end(*app);
}

// Before readiness the watch neither resizes the strip nor emits anything.
TEST(MenuBarWatch, NothingHappensBeforeThePageIsReady) {
  auto app = roam_desktop();
  ASSERT_TRUE(rz::start_roam(*app, fast_timing()));
  app->set_monitors({paneled(30, 0)});
  app->run_main_until([] { return false; }, 100ms);
  EXPECT_EQ(app->window("roam")->height, 25);
  EXPECT_TRUE(roam_events(*app).empty());
  let_threads_end(*app);
}

TEST(MenuBarWatch, SwitchedOffAndOnQuicklyLeavesExactlyOneWatch) {
  auto app = showing();
  // Queuing makes the watch threads' main-thread calls wait for the short loop runs, so stops and
  // starts interleave with watches that are still ending.
  app->queue_main_thread();
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(rz::stop_roam(*app, fast_timing()));
    ASSERT_TRUE(rz::start_roam(*app, fast_timing()));
    if (i % 20 == 0) app->run_main_until([] { return false; }, 12ms);
  }
  app->run_main_until([] { return false; }, 100ms);
  EXPECT_EQ(rz::menu_bar_watches_running(), 1);
  EXPECT_TRUE(roam_of(*app).watching);
  let_threads_end(*app);
  EXPECT_FALSE(roam_of(*app).watching);
}

TEST(MenuBarWatch, AStartJustAsTheWatchEndsKeepsTheModeWatched) {
  auto app = roam_desktop();
  app->queue_main_thread();
  std::atomic<bool> ending{false}, go_on{false};
  rz::RoamTiming timing = fast_timing();
  // Only the first call blocks, because exchange lets later callers return at once. It holds the
  // ending watch until go_on.
  timing.before_watch_end = [&] {
    if (ending.exchange(true)) return;
    while (!go_on) std::this_thread::sleep_for(1ms);
  };
  ASSERT_TRUE(rz::start_roam(*app, timing));
  ASSERT_TRUE(rz::stop_roam(*app, timing));
  // The watch has found the mode off but not yet let go of watching: a start now starts no thread.
  ASSERT_TRUE(app->run_main_until([&] { return ending.load(); }, 2s));
  // The start comes while the old watch has seen the mode off but still holds watching. Afterwards
  // exactly one watch must run.
  ASSERT_TRUE(rz::start_roam(*app, timing));
  go_on = true;
  app->run_main_until([] { return false; }, 100ms);
  EXPECT_EQ(rz::menu_bar_watches_running(), 1) << "the mode is on, so one watch must run";
  EXPECT_TRUE(roam_of(*app).watching);
  let_threads_end(*app);
}

TEST(MenuBarMode, TheModesThreadsEndWithTheDesktop) {
  {
    // The program's own timings: the watch sleeps 1.5 s, the strip's hiding waits 5 s.
    auto app = roam_desktop();
    // These commands use the program's own timings rather than fast_timing.
    ASSERT_EQ(app->call("zibo", "start_roam"), Json(nullptr));
    ASSERT_EQ(app->call("roam", "roam_ready"), Json(nullptr));
    ASSERT_EQ(app->call("zibo", "stop_roam"), Json(nullptr));  // the walker leaves
    EXPECT_EQ(rz::menu_bar_watches_running(), 1);
    EXPECT_EQ(rz::owned_threads_running(), 2) << "the watch and the strip's hiding";
  }
  // Destroying the desktop ends both threads at once, without waiting out the 1.5 s sleep or the 5
  // s hide.
  EXPECT_EQ(rz::menu_bar_watches_running(), 0);
  EXPECT_EQ(rz::owned_threads_running(), 0) << "no thread of the mode outlives its desktop";
}

TEST(MenuBarMode, TheCommandsRunTheMode) {
  auto app = roam_desktop();
  ASSERT_EQ(app->call("zibo", "start_roam"), Json(nullptr));
  EXPECT_TRUE(roam_of(*app).roaming);
  ASSERT_EQ(app->call("zibo", "stop_roam"), Json(nullptr));
  EXPECT_FALSE(roam_of(*app).roaming);
  // The program's own watch wakes every 1.5 s.
  EXPECT_TRUE(app->run_main_until([] { return rz::menu_bar_watches_running() == 0; }, 5s));
}

}  // namespace
