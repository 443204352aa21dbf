// Opening the main window, and what window events do.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "windows/emote_state.h"
#include "windows/main_window.h"
#include "windows/window_events.h"

namespace {

using rz::HeadlessApp;
using rz::Json;
using rz::testing::started_desktop;

// Only kind is set, and the other fields keep their defaults.
rz::WindowEvent event_of(rz::WindowEventKind kind) {
  rz::WindowEvent event;
  event.kind = kind;
  return event;
}

std::vector<std::string> event_names(const HeadlessApp& app) {
  std::vector<std::string> names;
  for (const auto& event : app.events()) names.push_back(event.name);
  return names;
}

TEST(OpenApp, ShowsFocusesAndAnnouncesWithOrWithoutASection) {
  struct Case {
    const char* name;
    std::optional<std::string> section;
  };
  // A section the code does not know is passed on unchecked.
  const Case cases[] = {{"no section", std::nullopt}, {"timer", "timer"}, {"unknown section passes on", "garden"}};
  for (const Case& c : cases) {
    auto app = started_desktop();
    ASSERT_TRUE(rz::open_app(*app, c.section)) << c.name;
    auto window = app->window("app");
    EXPECT_TRUE(window->visible) << c.name;
    EXPECT_TRUE(window->focused) << c.name;
    EXPECT_FALSE(window->minimized) << c.name;
    auto events = app->events();
    // One event without a section, two with one. "app:opened" has no target, while "app:section"
    // targets the main window.
    ASSERT_EQ(events.size(), c.section ? 2u : 1u) << c.name;
    EXPECT_EQ(events[0].name, "app:opened");
    EXPECT_EQ(events[0].payload, Json(nullptr));
    EXPECT_FALSE(events[0].target.has_value());
    if (c.section) {
      EXPECT_EQ(events[1].name, "app:section");
      EXPECT_EQ(events[1].payload, Json(*c.section));
      EXPECT_EQ(events[1].target, std::optional<std::string>("app"));
    }
  }
}

// Opening an already open window repeats both events, with no other visible change.
TEST(OpenApp, AgainWhileOpenOnlyAnnouncesAgain) {
  auto app = started_desktop();
  ASSERT_TRUE(rz::open_app(*app, std::nullopt));
  app->clear_events();
  ASSERT_TRUE(rz::open_app(*app, "timer"));
  EXPECT_EQ(event_names(*app), (std::vector<std::string>{"app:opened", "app:section"}));
  EXPECT_TRUE(app->window("app")->visible);
}

TEST(OpenApp, MissingWindow) {
  auto app = started_desktop();
  app->remove_window("app");
  // A missing window fails before any event is sent.
  EXPECT_EQ(rz::open_app(*app, "settings").error(), "window 'app' does not exist");
  EXPECT_TRUE(app->events().empty());
}

// The recording desktop logs each window operation in ops, and refuse names the single operation
// that fails with "<op> refused". The order is unminimize, show, focus, then the events, and a
// failing step stops everything after it.
TEST(OpenApp, StepsInOrderAndWhatAFailingStepLeavesDone) {
  using Ops = std::vector<std::string>;
  struct Case {
    const char* refuse;
    Ops ops;
    bool visible, focused;
  };
  const Case cases[] = {
      {"", {"unminimize app", "show app", "focus app", "emit app:opened", "emit app:section"}, true, true},
      {"unminimize app", {"unminimize app"}, false, false},
      {"show app", {"unminimize app", "show app"}, false, false},
      // Shown before the failed focus: it stays shown, and no event is sent.
      {"focus app", {"unminimize app", "show app", "focus app"}, true, false},
  };
  for (const Case& c : cases) {
    auto app = rz::testing::started_recording_desktop();
    app->refuse = c.refuse;
    auto opened = rz::open_app(*app, "reminders");
    // The first case refuses nothing, so open_app must succeed there.
    EXPECT_EQ(opened ? std::string() : opened.error(), *c.refuse ? std::string(c.refuse) + " refused" : "")
        << c.refuse;
    EXPECT_EQ(app->ops, c.ops) << c.refuse;
    EXPECT_EQ(app->window("app")->visible, c.visible) << c.refuse;
    EXPECT_EQ(app->window("app")->focused, c.focused) << c.refuse;
  }
}

TEST(OpenApp, AShellFailureIsPassedOnUnchanged) {
  auto app = started_desktop();
  // Every operation on "app" fails with this message, and open_app hands it back unchanged.
  app->fail_window_ops("app", "the window server went away");
  EXPECT_EQ(rz::open_app(*app, "timer").error(), "the window server went away");
  EXPECT_FALSE(app->window("app")->visible);
  EXPECT_TRUE(app->events().empty());
  // The dispatcher keeps nothing from a failure: once the desktop answers again, so does open_app.
  app->clear_failures();
  // The call goes through the command dispatcher, the path the pages use.
  ASSERT_TRUE(app->call("zibo", "open_app"));
  EXPECT_TRUE(app->window("app")->visible);
}

// At start the main window exists, hidden, with its page not loaded: it loads once the mascot is
// placed, or at the first opening, and the window shows only when the page reports it listens.
TEST(OpenApp, BeforeThePageMountedWaitsForItAndOpensOnTheLatestSection) {
  // fresh_desktop starts with the main page not loaded, unlike started_desktop.
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> opens;
    std::vector<std::string> events;  // after app_ready
  };
  const Case cases[] = {
      {"one opening", {"timer"}, {"app:opened", "app:section"}},
      {"the latest wins", {"timer", "settings"}, {"app:opened", "app:section"}},
      {"the latest has no section", {"timer", std::nullopt}, {"app:opened"}},
  };
  for (const Case& c : cases) {
    auto app = rz::testing::fresh_desktop();
    ASSERT_FALSE(app->window("app")->page_loaded) << c.name;
    // Each opening loads the page but waits for it: nothing shows and nothing is emitted. Only the
    // latest section is kept.
    for (const auto& section : c.opens) ASSERT_TRUE(rz::open_app(*app, section)) << c.name;
    EXPECT_TRUE(app->window("app")->page_loaded) << c.name;
    EXPECT_FALSE(app->window("app")->visible) << c.name;
    EXPECT_TRUE(app->events().empty()) << c.name;

    // The page's "app_ready" report shows the waiting opening, with events for the latest section
    // only.
    ASSERT_TRUE(app->call("app", "app_ready")) << c.name;
    EXPECT_TRUE(app->window("app")->visible) << c.name;
    EXPECT_TRUE(app->window("app")->focused) << c.name;
    EXPECT_EQ(event_names(*app), c.events) << c.name;
    if (c.events.size() == 2) {
      EXPECT_EQ(app->events()[1].payload, Json(*c.opens.back())) << c.name;
    }

    // Only the waiting opening is shown: a later report (a reloaded page) opens nothing.
    ASSERT_TRUE(rz::shell_hide_window(*rz::shell_get_window(*app, "app")));
    app->clear_events();
    ASSERT_TRUE(app->call("app", "app_ready")) << c.name;
    EXPECT_FALSE(app->window("app")->visible) << c.name;
    EXPECT_TRUE(app->events().empty()) << c.name;
  }
}

TEST(OpenApp, ThePageLoadsOnceTheMascotIsPlaced) {
  auto app = rz::testing::fresh_desktop();
  EXPECT_FALSE(app->window("app")->page_loaded);
  EXPECT_TRUE(app->window("zibo")->page_loaded);
  // Placing the mascot loads the main page without showing it.
  ASSERT_TRUE(app->call("zibo", "place_zibo", {{"visible", true}}));
  EXPECT_TRUE(app->window("app")->page_loaded);
  EXPECT_FALSE(app->window("app")->visible);
  // Mounted and never asked to open: it stays hidden.
  ASSERT_TRUE(app->call("app", "app_ready"));
  EXPECT_FALSE(app->window("app")->visible);
}

TEST(WindowEvents, CloseRequestHidesTheMainWindowAndTheMascotRefusesIt) {
  struct Case {
    const char* label;
    bool hides;
  };
  // user_close sends a close request. The main window hides, the mascot stays shown, neither is
  // destroyed and no event is sent.
  for (const Case c : {Case{"app", true}, Case{"zibo", false}}) {
    auto app = started_desktop();
    ASSERT_TRUE(rz::open_app(*app, std::nullopt));
    // The mascot is shown first, so its staying visible is a real check.
    ASSERT_TRUE(app->call("zibo", "set_zibo_visible", {{"visible", true}}));
    app->clear_events();
    app->user_close(c.label);
    auto window = app->window(c.label);
    ASSERT_TRUE(window) << c.label << " was destroyed";
    EXPECT_EQ(window->visible, !c.hides) << c.label;
    EXPECT_TRUE(app->events().empty()) << c.label;
    if (!c.hides) {
      EXPECT_TRUE(app->window("app")->visible) << "closing " << c.label;
    }
  }
}

TEST(WindowEvents, CloseIsPreventedEvenWhenHidingFails) {
  auto app = started_desktop();
  auto window = rz::shell_get_window(*app, "app");
  ASSERT_TRUE(window);
  app->fail_window_ops("app", "hide refused");
  rz::WindowEvent event = event_of(rz::WindowEventKind::CloseRequested);
  ::testing::internal::CaptureStderr();
  // The close is prevented even though hiding fails, and nothing is written to stderr.
  rz::handle_window_event(*window, event);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(event.close_prevented);
}

TEST(WindowEvents, MovesOfOtherWindowsAndOtherEventsDoNothing) {
  auto app = started_desktop();
  auto window = rz::shell_get_window(*app, "app");
  auto zibo = rz::shell_get_window(*app, "zibo");
  ASSERT_TRUE(window && zibo);
  // An emote that plays would make a mascot move re-place the overlay; none exists yet.
  app->states().get<rz::Emote>().active.store(true);
  ::testing::internal::CaptureStderr();
  // These events all go to the main window, and the mascot only gets Focused, so the active emote
  // never leads to a re-placement here.
  for (auto kind : {rz::WindowEventKind::Moved, rz::WindowEventKind::Resized, rz::WindowEventKind::Focused,
                    rz::WindowEventKind::ScaleFactorChanged, rz::WindowEventKind::Destroyed}) {
    rz::WindowEvent event = event_of(kind);
    rz::handle_window_event(*window, event);
    EXPECT_FALSE(event.close_prevented);
  }
  rz::WindowEvent focus = event_of(rz::WindowEventKind::Focused);
  rz::handle_window_event(*zibo, focus);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(app->events().empty());
  // None of these events shows the main window.
  EXPECT_TRUE(app->window("app")->visible == false);
}

TEST(WindowEvents, MascotMovesWithNothingToFollowAreQuiet) {
  auto app = started_desktop();
  ::testing::internal::CaptureStderr();
  // Moving either window with nothing to follow logs nothing. The mascot takes the new x, and no
  // third window appears in the label list.
  app->user_move("zibo", 400, 300);
  app->user_move("app", 10, 10);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(app->window("zibo")->x, 400);
  EXPECT_EQ(app->window_labels(), (std::vector<std::string>{"zibo", "app"}));
}

}  // namespace
