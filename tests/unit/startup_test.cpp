// Start-up: plugins, the managed states as the program starts with them, the context thread and
// the run-event handler.
#include <gtest/gtest.h>

#include <thread>

#include "app/startup.h"
#include "core_fixture.h"
#include "hotkey/hotkey.h"
#include "updater/update_state.h"
#include "wake/wake_state.h"
#include "windows/badge_state.h"
#include "windows/emote_state.h"
#include "windows/roam_state.h"
#include "windows/tray_checks.h"
#include "windows/zibo_state.h"

namespace {

using rz::HeadlessApp;
using rz::Json;
using rz::Plugin;
using rz::RunEvent;
using rz::RunEventKind;
using rz::testing::started_desktop;

TEST(Startup, PluginsInOrderWithTheirSettings) {
  // The builder is turned into an app without starting it, so only the plugin list it declares is
  // inspected.
  auto app = HeadlessApp::create(rz::assemble_builder());
  const auto& plugins = app->plugins();
  // Exactly six plugins, and the loop below checks them position by position against this fixed
  // order.
  ASSERT_EQ(plugins.size(), 6u);
  const Plugin order[] = {Plugin::Store,        Plugin::Autostart, Plugin::GlobalShortcut,
                          Plugin::Notification, Plugin::Updater,   Plugin::Dialog};
  for (size_t i = 0; i < plugins.size(); ++i) EXPECT_EQ(plugins[i].plugin, order[i]) << i;
  // Only the second plugin, Autostart, carries settings; comparing the dump also fixes the key
  // order, "mode" before "args".
  EXPECT_EQ(plugins[1].settings.dump(), R"({"mode":"launch_agent","args":[]})");
  // Every other plugin gets an empty JSON object rather than null.
  for (size_t i : {0u, 2u, 3u, 4u, 5u}) EXPECT_EQ(plugins[i].settings, Json::object()) << i;
}

TEST(Startup, EveryStateStartsWithItsInitialValue) {
  // Every managed state is read right after start, before any page or event has changed it.
  auto app = started_desktop();
  const rz::StateRegistry& states = app->states();

  EXPECT_FALSE(states.get<rz::ZiboPlaced>().placed->load());
  // The first * unwraps what lock returns and the second reaches the held value; the colour starts
  // as "yellow".
  EXPECT_EQ(**states.get<rz::ZiboColor>().color.lock(), "yellow");
  EXPECT_TRUE(states.get<rz::RegisteredHotkeys>().hotkeys.lock().value()->empty());

  // The badge starts 74 wide and 24 high, with its three flags cleared.
  auto& badge = states.get<rz::Badge>();
  auto size = badge.size.lock();
  ASSERT_TRUE(size);
  EXPECT_EQ((*size)->width, 74);
  EXPECT_EQ((*size)->height, 24);
  EXPECT_FALSE(badge.wanted.load());
  EXPECT_FALSE(badge.sized.load());
  EXPECT_FALSE(badge.below.load());

  auto& emote = states.get<rz::Emote>();
  {
    // Scoped so the pending lock is held only for these checks; a pending emote starts with 0 ms
    // and no glyph, image or size.
    auto pending = emote.pending.lock();
    ASSERT_TRUE(pending);
    EXPECT_EQ((*pending)->ms, 0);
    EXPECT_FALSE((*pending)->glyph || (*pending)->image || (*pending)->size);
  }
  EXPECT_FALSE(emote.active.load());
  EXPECT_FALSE(emote.ready.load());

  auto& roam = states.get<rz::Roam>();
  // The three roam caches start as empty optionals, and all four roam flags start false.
  EXPECT_FALSE(**roam.menus_edge.lock());
  EXPECT_FALSE(**roam.strip_rect.lock());
  EXPECT_FALSE(**roam.last_bounds.lock());
  EXPECT_FALSE(roam.roaming.load() || roam.page_ready.load() || roam.return_to_desktop.load() ||
               roam.watching.load());

  EXPECT_TRUE(states.get<rz::Wakes>().generations.lock().value()->empty());
  auto& updates = states.get<rz::Updates>();
  EXPECT_FALSE(updates.checking.load() || updates.installed.load());

  // The setup hook registers the status item's checks; start-up itself does not.
  EXPECT_EQ(states.try_get<rz::TrayChecks>(), nullptr);

  // Both declared windows exist and neither is shown.
  EXPECT_EQ(app->window_labels(), (std::vector<std::string>{"zibo", "app"}));
  EXPECT_FALSE(app->window("zibo")->visible);
  EXPECT_FALSE(app->window("app")->visible);
}

TEST(Startup, ContextIsBuiltOnItsOwnThread) {
  // With no builder given, the context built on the other thread refers to the same generated
  // config object.
  EXPECT_EQ(rz::build_context_on_thread().config, &rz::generated_config());
  rz::Context seen;
  std::thread::id builder_thread;
  // The builder records the thread it ran on, so the test can show it was not the calling thread.
  seen = rz::build_context_on_thread([&] {
    builder_thread = std::this_thread::get_id();
    return rz::Context{&rz::generated_config()};
  });
  EXPECT_EQ(seen.config, &rz::generated_config());
  EXPECT_TRUE(builder_thread != std::this_thread::get_id());
}

TEST(StartupDeathTest, AFailureInsideTheContextThreadEndsWithStatus101) {
  // The threadsafe style runs the death test in a fresh run of the test binary, which suits code
  // that starts its own thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An exception thrown by the builder must end the whole process with status 101, and stderr must
  // match this message with the exception's text appended.
  EXPECT_EXIT(rz::build_context_on_thread([]() -> rz::Context { throw std::runtime_error("bad table"); }),
              ::testing::ExitedWithCode(101), "the generated context panicked during its creation: bad table");
}

TEST(RunEvents, ReopenRestoresShowsAndFocusesTheMainWindowWithoutASection) {
  auto app = rz::testing::started_recording_desktop();
  // With no visible windows, Reopen un-minimizes, shows and focuses "app" and then emits
  // app:opened, in exactly that order.
  app->run_event(RunEvent{.kind = RunEventKind::Reopen, .has_visible_windows = false});
  EXPECT_EQ(app->ops, (std::vector<std::string>{"unminimize app", "show app", "focus app", "emit app:opened"}));
  EXPECT_FALSE(app->window("app")->minimized);
  EXPECT_TRUE(app->window("app")->visible);
  EXPECT_TRUE(app->window("app")->focused);

  // Already open and focused: it only announces again.
  app->clear_events();
  // When windows are already visible, Reopen only emits app:opened again, with a null payload.
  app->run_event(RunEvent{.kind = RunEventKind::Reopen, .has_visible_windows = true});
  auto events = app->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "app:opened");
  EXPECT_EQ(events[0].payload, Json(nullptr));
  EXPECT_TRUE(app->window("app")->visible);
}

TEST(RunEvents, ReopenWithoutTheMainWindowLogsOneLine) {
  auto app = started_desktop();
  // Without the "app" window, Reopen writes one line to stderr, emits nothing and does not show
  // "zibo" in its place.
  app->remove_window("app");
  ::testing::internal::CaptureStderr();
  app->run_event(RunEvent{.kind = RunEventKind::Reopen});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ruvelozibo] could not open the app from the Dock: window 'app' does not exist\n");
  EXPECT_TRUE(app->events().empty());
  EXPECT_FALSE(app->window("zibo")->visible);
}

TEST(RunEvents, EverythingElseIsIgnored) {
  auto app = started_desktop();
  ::testing::internal::CaptureStderr();
  // These four kinds go straight to rz::on_run_event; none of them logs, emits, shows a window or
  // asks to quit.
  for (auto kind : {RunEventKind::Ready, RunEventKind::ExitRequested, RunEventKind::Exit, RunEventKind::Other}) {
    rz::on_run_event(*app, RunEvent{.kind = kind});
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(app->events().empty());
  EXPECT_FALSE(app->window("app")->visible);
  EXPECT_FALSE(app->quit_requested());
}

}  // namespace
