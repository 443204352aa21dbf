// What the status item's entries do, chosen from its menu on the headless desktop.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "roam_fixture.h"
#include "tray/tray.h"
#include "tray/tray_actions.h"
#include "windows/menu_bar_mode.h"
#include "windows/roam_state.h"
#include "windows/tray_checks.h"
#include "windows/tray_picture.h"

namespace {

using rz::HeadlessApp;
using rz::Json;
using rz::testing::started_desktop;

// Starts the headless desktop and builds the tray. This uses EXPECT rather than ASSERT, so a
// failed build still returns the app and the later checks in the test report the failure.
std::unique_ptr<HeadlessApp> desktop_with_tray() {
  auto app = started_desktop();
  EXPECT_TRUE(rz::build_tray(*app));
  return app;
}

// The checked states of the tray's desktop and menu-bar entries. The defaulted equality lets
// EXPECT_EQ compare two Marks directly.
struct Marks {
  bool desktop, menu_bar;
  bool operator==(const Marks&) const = default;
};

// Reads the marks by position: items 2 and 3 of the "main" tray. Reordering the tray menu changes
// which entries these are.
Marks marks(const HeadlessApp& app) {
  auto tray = app.tray("main");
  return {tray->items[2]->checked.load(), tray->items[3]->checked.load()};
}

// Writes the marks directly, usually to put them out of step so a test can see the action set them
// again. An ASSERT here only returns from this helper, and the calling test goes on.
void set_marks(HeadlessApp& app, Marks to) {
  auto tray = app.tray("main");
  ASSERT_TRUE(rz::menu_item_set_checked(tray->items[2], to.desktop));
  ASSERT_TRUE(rz::menu_item_set_checked(tray->items[3], to.menu_bar));
}

// Event names in the order they were recorded, for comparing a whole sequence at once.
std::vector<std::string> event_names(const HeadlessApp& app) {
  std::vector<std::string> names;
  for (const auto& event : app.events()) names.push_back(event.name);
  return names;
}

// Chooses the entry `id` and returns what was logged meanwhile.
std::string choose(HeadlessApp& app, const std::string& id) {
  // Failures are logged to stderr with the program's prefix. An empty capture therefore means the
  // action reported nothing.
  testing::internal::CaptureStderr();
  app.choose_tray_item(id);
  return testing::internal::GetCapturedStderr();
}

// Each id gets a fresh app, so the event count starts from zero. The main window must end up shown
// and focused, with exactly two events: "app:opened", then "app:section" carrying the id and
// addressed to the "app" window.
TEST(OnTrayMenu, SectionEntriesOpenTheMainWindowThere) {
  for (const char* id : {"timer", "settings", "reminders"}) {
    SCOPED_TRACE(id);
    auto app = desktop_with_tray();
    EXPECT_EQ(choose(*app, id), "");
    auto window = app->window("app");
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(window->focused);
    auto events = app->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "app:opened");
    EXPECT_EQ(events[1].name, "app:section");
    EXPECT_EQ(events[1].payload, Json(id));
    EXPECT_EQ(events[1].target, std::optional<std::string>("app"));
  }
}

// With the main window gone, a section entry logs exactly one line and records no event.
TEST(OnTrayMenu, SectionEntryWithoutTheMainWindowLogsOneLine) {
  auto app = desktop_with_tray();
  app->remove_window("app");
  EXPECT_EQ(choose(*app, "settings"), "[ruvelozibo] tray action failed: window 'app' does not exist\n");
  EXPECT_TRUE(app->events().empty());
}

// Calls on_tray_menu directly. The empty id, "quit", a wrongly cased "Timer" and the bare "zibo"
// are all ignored: no log, no event, no window shown and no quit requested.
TEST(OnTrayMenu, UnknownIdsDoNothing) {
  auto app = desktop_with_tray();
  for (const char* id : {"", "quit", "Timer", "zibo"}) {
    SCOPED_TRACE(id);
    testing::internal::CaptureStderr();
    rz::on_tray_menu(*app, id);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  EXPECT_TRUE(app->events().empty());
  EXPECT_FALSE(app->window("app")->visible);
  EXPECT_FALSE(app->quit_requested());
}

// The mascot is already shown on the desktop, so the entry only corrects the marks from {false,
// true} to {true, false}. No visibility event is recorded.
TEST(OnTrayMenu, ZiboOnDesktopWhileOnTheDesktopOnlySetsTheMarks) {
  auto app = desktop_with_tray();
  ASSERT_TRUE(app->call("zibo", "place_zibo", {{"x", 300}, {"y", 300}, {"size", 126}, {"visible", true}}));
  app->clear_events();
  set_marks(*app, {false, true});
  EXPECT_EQ(choose(*app, "zibo_desktop"), "");
  EXPECT_EQ(marks(*app), (Marks{true, false}));
  EXPECT_TRUE(app->window("zibo")->visible);
  EXPECT_TRUE(app->events().empty());
}

// A hidden mascot starts with both marks off. Choosing the desktop entry shows it, records one
// "zibo:visibility" event with payload true, and turns on the desktop mark.
TEST(OnTrayMenu, ZiboOnDesktopShowsAHiddenMascot) {
  auto app = desktop_with_tray();
  ASSERT_TRUE(app->call("zibo", "place_zibo", {{"x", 300}, {"y", 300}, {"size", 126}, {"visible", false}}));
  app->clear_events();
  EXPECT_EQ(marks(*app), (Marks{false, false}));
  EXPECT_EQ(choose(*app, "zibo_desktop"), "");
  EXPECT_TRUE(app->window("zibo")->visible);
  EXPECT_EQ(event_names(*app), std::vector<std::string>{"zibo:visibility"});
  EXPECT_EQ(app->events()[0].payload, Json(true));
  EXPECT_EQ(marks(*app), (Marks{true, false}));
}

// Without the mascot window, both mascot entries log one line. The menu-bar mode is never started,
// so roaming stays false.
TEST(OnTrayMenu, MascotEntriesWithoutTheMascotWindowLogOneLine) {
  for (const char* id : {"zibo_desktop", "zibo_menubar"}) {
    SCOPED_TRACE(id);
    auto app = desktop_with_tray();
    app->remove_window("zibo");
    EXPECT_EQ(choose(*app, id), "[ruvelozibo] tray action failed: window 'zibo' does not exist\n");
    EXPECT_FALSE(app->states().get<rz::Roam>().roaming.load());
  }
}

// Menu-bar mode as the entries see it: start sets `roaming` (and, when it succeeds, the marks),
// stop clears it; every call is recorded.
struct FakeMode {
  // Every start and stop, in call order.
  std::vector<std::string> calls;
  std::string start_error;  // empty: the start succeeds

  // Both lambdas capture this, so the FakeMode must outlive every use of the returned switch. act
  // uses it only during the call.
  rz::MenuBarSwitch as_switch() {
    return {[this](rz::App& app) -> rz::Status {
              calls.push_back("start");
              // Roaming is set before the error check. A failed start therefore leaves roaming
              // true, and the action must call stop to clear it, which
              // AFailedStartPutsEverythingBackAsItWas expects.
              app.states().get<rz::Roam>().roaming.store(true);
              if (!start_error.empty()) return rz::fail(start_error);
              // The marks are synced only on success. After a failed start, any marks the test
              // sees come from the action itself.
              rz::sync_tray_checks(app);
              return rz::ok();
            },
            [this](rz::App& app) -> rz::Status {
              calls.push_back("stop");
              app.states().get<rz::Roam>().roaming.store(false);
              return rz::ok();
            }};
  }
};

using Calls = std::vector<std::string>;
using Names = std::vector<std::string>;

// The mascot placed on the desktop, shown or hidden, with the marks in step and no events yet.
std::unique_ptr<HeadlessApp> mascot_desktop(bool visible) {
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. The
  // events are cleared so each test sees only what its action records.
  auto app = desktop_with_tray();
  EXPECT_TRUE(app->call("zibo", "place_zibo", {{"x", 300}, {"y", 300}, {"size", 126}, {"visible", visible}}));
  app->clear_events();
  return app;
}

// The walker shows in the menu bar: the strip is up and its page ready.
void walker_shows(HeadlessApp& app) {
  // A visible strip window labelled "roam" stands in for the walker in the menu bar.
  rz::WindowSpec strip;
  strip.label = "roam";
  strip.page = "roam.html";
  strip.visible = true;
  ASSERT_TRUE(rz::shell_window_builder_build({&app, strip}));
  auto& roam = app.states().get<rz::Roam>();
  // Roaming together with a ready page is the state in which the entries treat the walker as
  // showing.
  roam.roaming.store(true);
  roam.page_ready.store(true);
  // The mascot is hidden as it would be in menu-bar mode. The marks are then synced, and the
  // events from this setup are cleared.
  ASSERT_TRUE(rz::shell_hide_window(*rz::shell_get_window(app, "zibo")));
  rz::sync_tray_checks(app);
  app.clear_events();
}

// Drives tray_action with the fake's switch instead of going through the menu, and returns what
// was logged.
std::string act(HeadlessApp& app, const std::string& id, FakeMode& mode) {
  testing::internal::CaptureStderr();
  rz::tray_action(app, id, mode.as_switch());
  return testing::internal::GetCapturedStderr();
}

// From the desktop, the mascot is hidden first (one visibility event, payload false) and then the
// mode starts. The {false, true} marks come from the fake's sync after a successful start.
TEST(ZiboInMenuBar, FromTheDesktopHidesTheMascotThenStartsTheMode) {
  auto app = mascot_desktop(true);
  FakeMode mode;
  EXPECT_EQ(act(*app, "zibo_menubar", mode), "");
  EXPECT_EQ(mode.calls, Calls{"start"});
  EXPECT_FALSE(app->window("zibo")->visible);
  ASSERT_EQ(event_names(*app), Names{"zibo:visibility"});
  EXPECT_EQ(app->events()[0].payload, Json(false));
  EXPECT_EQ(marks(*app), (Marks{false, true}));
}

// An already hidden mascot needs no visibility event before the start.
TEST(ZiboInMenuBar, WhileHiddenStartsTheModeWithoutShowingTheMascot) {
  auto app = mascot_desktop(false);
  FakeMode mode;
  EXPECT_EQ(act(*app, "zibo_menubar", mode), "");
  EXPECT_EQ(mode.calls, Calls{"start"});
  EXPECT_FALSE(app->window("zibo")->visible);
  EXPECT_TRUE(app->events().empty());
  EXPECT_EQ(marks(*app), (Marks{false, true}));
}

// While the walker shows, the entry starts nothing and records no event. It only corrects the
// marks from {true, false} to {false, true}.
TEST(ZiboInMenuBar, WhileTheWalkerShowsOnlySetsTheMarksAgain) {
  auto app = mascot_desktop(true);
  walker_shows(*app);
  set_marks(*app, {true, false});
  FakeMode mode;
  EXPECT_EQ(act(*app, "zibo_menubar", mode), "");
  EXPECT_TRUE(mode.calls.empty());
  EXPECT_TRUE(app->events().empty());
  EXPECT_TRUE(app->window("roam")->visible);
  EXPECT_EQ(marks(*app), (Marks{false, true}));
}

// After a failed start, stop follows and roaming ends false. A shown mascot is hidden and then
// shown again, giving two visibility events that end in payload true and marks {true, false}. A
// hidden mascot stays hidden, with no events and both marks off.
TEST(ZiboInMenuBar, AFailedStartPutsEverythingBackAsItWas) {
  struct Case {
    const char* name;
    bool visible;
    Marks marks;
    Names events;
  };
  const Case cases[] = {
      {"from the desktop", true, {true, false}, {"zibo:visibility", "zibo:visibility"}},
      {"while hidden", false, {false, false}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = mascot_desktop(c.visible);
    FakeMode mode;
    mode.start_error = "the menu bar is hidden on this screen";
    EXPECT_EQ(act(*app, "zibo_menubar", mode),
              "[ruvelozibo] tray action failed: the menu bar is hidden on this screen\n");
    EXPECT_EQ(mode.calls, (Calls{"start", "stop"}));
    EXPECT_FALSE(app->states().get<rz::Roam>().roaming.load());
    EXPECT_EQ(app->window("zibo")->visible, c.visible);
    EXPECT_EQ(event_names(*app), c.events);
    if (c.visible) {
      EXPECT_EQ(app->events().back().payload, Json(true));
    }
    EXPECT_EQ(marks(*app), c.marks);
  }
}

// With the walker showing, the desktop entry only stops the mode and sets return_to_desktop. The
// mascot stays hidden, and the fake's stop emits nothing.
TEST(ZiboOnDesktop, WhileTheWalkerShowsLetsItLeaveFirst) {
  auto app = mascot_desktop(true);
  walker_shows(*app);
  FakeMode mode;
  EXPECT_EQ(act(*app, "zibo_desktop", mode), "");
  EXPECT_EQ(mode.calls, Calls{"stop"});
  EXPECT_TRUE(app->states().get<rz::Roam>().return_to_desktop.load());
  // Shown again only once the strip has hidden.
  EXPECT_FALSE(app->window("zibo")->visible);
  EXPECT_TRUE(app->events().empty());
}

// A stop that fails is logged with the same prefix as the other failures, carrying the stop's own
// message.
TEST(ZiboOnDesktop, AFailedStopIsLogged) {
  auto app = mascot_desktop(true);
  walker_shows(*app);
  rz::MenuBarSwitch mode{[](rz::App&) { return rz::ok(); },
                         [](rz::App&) -> rz::Status { return rz::fail("emit refused"); }};
  testing::internal::CaptureStderr();
  rz::tray_action(*app, "zibo_desktop", mode);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ruvelozibo] tray action failed: emit refused\n");
}

// The program's own menu-bar mode, paced for tests.
rz::MenuBarSwitch real_mode() {
  // Both directions use the same test timing from fast_timing.
  return {[](rz::App& app) { return rz::start_roam(app, rz::testing::fast_timing()); },
          [](rz::App& app) { return rz::stop_roam(app, rz::testing::fast_timing()); }};
}

// Taking a const reference lets the temporary from real_mode() bind here. The FakeMode overload
// takes a non-const FakeMode&, so the argument type picks between the two.
std::string act(HeadlessApp& app, const std::string& id, const rz::MenuBarSwitch& mode) {
  testing::internal::CaptureStderr();
  rz::tray_action(app, id, mode);
  return testing::internal::GetCapturedStderr();
}

// The tray counts as dimmed when its icon equals the image tray_icon_image returns for "yellow"
// with its flag set.
bool dimmed(const HeadlessApp& app) { return app.tray("main")->icon == *rz::tray_icon_image("yellow", true); }

TEST(MenuBarRows, IntoTheMenuBarAndBackWithTheProgramsMode) {
  auto app = mascot_desktop(true);
  EXPECT_EQ(act(*app, "zibo_menubar", real_mode()), "");
  EXPECT_FALSE(app->window("zibo")->visible);
  EXPECT_EQ(marks(*app), (Marks{false, true}));
  // The strip only shows, and the icon only dims, once the page reports roam_ready.
  ASSERT_TRUE(app->call("roam", "roam_ready"));
  EXPECT_TRUE(app->window("roam")->visible);
  EXPECT_TRUE(dimmed(*app));

  // Again while the walker shows: the marks only.
  app->clear_events();
  set_marks(*app, {true, false});
  EXPECT_EQ(act(*app, "zibo_menubar", real_mode()), "");
  EXPECT_TRUE(app->events().empty());
  EXPECT_EQ(marks(*app), (Marks{false, true}));

  // Going back emits "roam:leave". The mascot waits until the page reports roam_hidden, and only
  // then does it show, with the icon undimmed and the desktop mark on.
  EXPECT_EQ(act(*app, "zibo_desktop", real_mode()), "");
  EXPECT_EQ(event_names(*app), Names{"roam:leave"});
  EXPECT_FALSE(app->window("zibo")->visible) << "the walker leaves first";
  ASSERT_TRUE(app->call("roam", "roam_hidden"));
  EXPECT_FALSE(app->window("roam")->visible);
  EXPECT_TRUE(app->window("zibo")->visible);
  EXPECT_FALSE(dimmed(*app));
  EXPECT_EQ(marks(*app), (Marks{true, false}));
  // Lets the background threads started by the real mode end before the app is destroyed.
  rz::testing::let_threads_end(*app);
}

// With a monitor from paneled(0, 0), the start fails. The mascot's visibility, roaming, watching
// and the marks all stay as they were, and no strip shows. A second try with paneled(30, 0)
// succeeds, so the failure leaves nothing behind that blocks a retry.
TEST(MenuBarRows, WithNoBandForTheStripTheMascotStaysOnTheDesktop) {
  for (const bool visible : {true, false}) {
    SCOPED_TRACE(visible ? "shown" : "hidden");
    auto app = mascot_desktop(visible);
    app->set_monitors({rz::testing::paneled(0, 0)});
    const Marks before = marks(*app);
    EXPECT_EQ(act(*app, "zibo_menubar", real_mode()),
              "[ruvelozibo] tray action failed: the menu bar is hidden on this screen\n");
    EXPECT_EQ(app->window("zibo")->visible, visible);
    EXPECT_FALSE(app->states().get<rz::Roam>().roaming.load());
    EXPECT_FALSE(app->states().get<rz::Roam>().watching.load());
    EXPECT_EQ(marks(*app), before);
    EXPECT_FALSE(app->window("roam") && app->window("roam")->visible);
    EXPECT_FALSE(dimmed(*app));
    // The next try, with a panel, goes ahead.
    app->set_monitors({rz::testing::paneled(30, 0)});
    EXPECT_EQ(act(*app, "zibo_menubar", real_mode()), "");
    EXPECT_EQ(marks(*app), (Marks{false, true}));
    rz::testing::let_threads_end(*app);
  }
}

// Choosing from the menu gives the same failure message as the real mode, so the menu uses that
// mode and not a fake.
TEST(MenuBarRows, TheMenuUsesTheProgramsMode) {
  auto app = mascot_desktop(true);
  app->set_monitors({rz::testing::paneled(0, 0)});
  EXPECT_EQ(choose(*app, "zibo_menubar"), "[ruvelozibo] tray action failed: the menu bar is hidden on this screen\n");
  EXPECT_TRUE(app->window("zibo")->visible);
}


// Rows chosen while the strip page still loads or while the walker leaves, then the page's own
// calls in whatever order they come: the last choice wins, exactly one of the mascot and the
// walker shows once things settle, and the marks say which.
TEST(MenuBarRows, QuickChoicesEndWithTheLastOne) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;  // a row's id, or the page's "ready" and "hidden"
    bool mascot;                     // settled: the mascot on the desktop, else the walker
  };
  // Each case interleaves row choices with the page's calls. Cases ending in "ready" test choices
  // made while the page loads. Those with "hidden", or ending without it, test choices made while
  // the walker leaves.
  const Case cases[] = {
      {"desktop while the strip page loads", {"zibo_menubar", "zibo_desktop", "ready"}, true},
      {"menu bar twice while it loads", {"zibo_menubar", "zibo_menubar", "ready"}, false},
      {"desktop, menu bar, desktop while it loads", {"zibo_menubar", "zibo_desktop", "zibo_menubar", "zibo_desktop", "ready"}, true},
      {"desktop twice while the walker leaves", {"zibo_menubar", "ready", "zibo_desktop", "zibo_desktop", "hidden"}, true},
      {"desktop twice, the page never answers", {"zibo_menubar", "ready", "zibo_desktop", "zibo_desktop"}, true},
      {"menu bar while the walker leaves", {"zibo_menubar", "ready", "zibo_desktop", "zibo_menubar", "hidden"}, false},
      {"menu bar then desktop while it leaves", {"zibo_menubar", "ready", "zibo_desktop", "zibo_menubar", "zibo_desktop", "hidden"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = mascot_desktop(true);
    for (const std::string& step : c.steps) {
      // The page's calls must succeed. A row choice must log nothing containing "failed".
      if (step == "ready") ASSERT_TRUE(app->call("roam", "roam_ready"));
      else if (step == "hidden") ASSERT_TRUE(app->call("roam", "roam_hidden"));
      else EXPECT_EQ(act(*app, step, real_mode()).find("failed"), std::string::npos) << step;
      // While the walker still shows, the mascot never does.
      const auto strip = app->window("roam");
      EXPECT_FALSE(strip && strip->visible && app->window("zibo")->visible) << "after " << step;
    }
    // The predicate never becomes true, so the main loop runs the full 150 ms. That is well past
    // the 30 ms delayed hide.
    app->run_main_until([] { return false; }, std::chrono::milliseconds(150));  // the delayed hide is 30 ms
    const auto strip = app->window("roam");
    // Once things settle, exactly one of the mascot and the strip is visible. The marks and the
    // icon's dimming agree with which one it is.
    EXPECT_EQ(app->window("zibo")->visible, c.mascot);
    EXPECT_EQ(strip && strip->visible, !c.mascot);
    EXPECT_EQ(marks(*app), (Marks{c.mascot, !c.mascot}));
    EXPECT_EQ(dimmed(*app), !c.mascot);
    rz::testing::let_threads_end(*app);
  }
}

// While the walker leaves, both marks are off, because the mode has stopped but the mascot is not
// back. A second desktop choice changes nothing and emits nothing. The mascot returns, with one
// visibility event, only on roam_hidden.
TEST(MenuBarRows, WhileLeavingTheMarksFollowTheMode) {
  auto app = mascot_desktop(true);
  EXPECT_EQ(act(*app, "zibo_menubar", real_mode()), "");
  EXPECT_EQ(marks(*app), (Marks{false, true})) << "loading";
  ASSERT_TRUE(app->call("roam", "roam_ready"));
  EXPECT_EQ(act(*app, "zibo_desktop", real_mode()), "");
  EXPECT_EQ(marks(*app), (Marks{false, false})) << "leaving: the mode is off and the mascot not back yet";
  app->clear_events();
  EXPECT_EQ(act(*app, "zibo_desktop", real_mode()), "");
  EXPECT_EQ(marks(*app), (Marks{false, false})) << "a second choice while leaving";
  EXPECT_TRUE(app->events().empty()) << "no second leave, no mascot yet";
  ASSERT_TRUE(app->call("roam", "roam_hidden"));
  EXPECT_EQ(marks(*app), (Marks{true, false}));
  EXPECT_EQ(event_names(*app), Names{"zibo:visibility"});
  rz::testing::let_threads_end(*app);
}

}  // namespace
