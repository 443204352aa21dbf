// The headless desktop: the ready sequence, geometry in logical and physical units, window
// events, the status item and the run loop.
#include <gtest/gtest.h>

#include "shell/headless/headless.h"

namespace {

using rz::HeadlessApp;
using rz::Json;
using rz::WindowEventKind;

// The work area is the bounds less a 25-pixel strip at the top, which shifts the origin down and
// shortens the height.
rz::DisplayInfo monitor(std::string name, int32_t x, int32_t y, uint32_t w, uint32_t h, double scale) {
  return rz::DisplayInfo{std::move(name), {x, y}, {w, h}, {x, y + 25}, {w, h - 25}, scale};
}

TEST(HeadlessDesktop, DefaultsAndTheDeclaredWindows) {
  // Before start, the default builder already reports one monitor as primary, with the cursor at
  // its centre, 720,450.
  auto app = HeadlessApp::create(rz::shell_default_builder());
  auto monitors = *rz::shell_available_monitors(*app);
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0], (rz::DisplayInfo{"Xvfb", {0, 0}, {1440, 900}, {0, 25}, {1440, 875}, 1.0}));
  EXPECT_EQ(rz::shell_primary_monitor(*app), monitors[0]);
  EXPECT_EQ(rz::shell_cursor_position(*app)->x, 720);
  EXPECT_EQ(rz::shell_cursor_position(*app)->y, 450);

  // Start creates the declared windows hidden and lists them in declaration order.
  ASSERT_TRUE(app->start());
  EXPECT_EQ(app->window_labels(), (std::vector<std::string>{"zibo", "app"}));
  auto zibo = *app->window("zibo"), main = *app->window("app");
  EXPECT_FALSE(zibo.visible);
  EXPECT_FALSE(main.visible);
  EXPECT_EQ(zibo.width, 126);
  // The main window is centred on the work area.
  EXPECT_EQ(main.x, (1440 - 880) / 2.0);
  EXPECT_EQ(main.y, 25 + (875 - 640) / 2.0);
  EXPECT_FALSE(app->start()) << "the loop becomes ready once";
}

TEST(HeadlessDesktop, ReadySequenceAndItsFailures) {
  std::vector<std::string> steps;
  rz::AppBuilder builder = rz::shell_default_builder();
  // The setup hook runs after the declared windows exist, then the ready callback fires, and then
  // any later run event. The reopen event is recorded as "other".
  rz::shell_set_setup(builder, [&](rz::App& app) {
    steps.push_back(std::string("setup, windows: ") + (rz::shell_get_window(app, "app") ? "yes" : "no"));
    return rz::ok();
  });
  auto app = HeadlessApp::create(std::move(builder));
  ASSERT_TRUE(app->start([&](rz::App&, const rz::RunEvent& e) {
    steps.push_back(e.kind == rz::RunEventKind::Ready ? "ready" : "other");
  }));
  app->run_event({rz::RunEventKind::Reopen, true});
  EXPECT_EQ(steps, (std::vector<std::string>{"setup, windows: yes", "ready", "other"}));

  struct Case {
    const char* name;
    bool window_fails;
    const char* hook_error;
    const char* error;
  };
  // A window failure stops start before the hook runs, and a hook failure is wrapped in the
  // setup-hook message. In both cases the ready callback never fires.
  const Case cases[] = {
      {"window", true, nullptr, "Failed to setup app: no display"},
      {"hook", false, "no status item", "Failed to setup app: error encountered during setup hook: no status item"},
  };
  for (const Case& c : cases) {
    rz::AppBuilder failing = rz::shell_default_builder();
    bool hook_ran = false;
    rz::shell_set_setup(failing, [&](rz::App&) -> rz::Status {
      hook_ran = true;
      if (c.hook_error) return rz::fail(c.hook_error);
      return rz::ok();
    });
    auto broken = HeadlessApp::create(std::move(failing));
    // The failure injected on the main window's operations makes its creation fail during start.
    if (c.window_fails) broken->fail_window_ops("app", "no display");
    bool ready = false;
    auto started = broken->start([&](rz::App&, const rz::RunEvent&) { ready = true; });
    ASSERT_FALSE(started) << c.name;
    EXPECT_EQ(started.error(), c.error);
    EXPECT_EQ(hook_ran, !c.window_fails) << c.name;
    EXPECT_FALSE(ready) << c.name;
  }
}

TEST(HeadlessDesktop, PhysicalUnitsFollowTheMonitorUnderTheCentre) {
  auto app = HeadlessApp::create(rz::shell_default_builder());
  // A 2x monitor to the right: its logical origin is (1440, 0), so (2880, 0) in its own pixels.
  app->set_monitors({monitor("left", 0, 0, 1440, 900, 1.0), monitor("right", 2880, 0, 2880, 1800, 2.0)}, 0);
  ASSERT_TRUE(app->start());
  const rz::Window zibo(*app, "zibo");

  struct Case {
    double x, y;
    rz::PhysicalPosition position;
    rz::PhysicalSize size;
    double scale;
    std::optional<std::string> monitor;
  };
  // Physical position is the monitor's pixel origin plus the logical offset times its scale:
  // 2880+(1500-1440)*2=3000, and 100.25*2=200.5 is reported as 201. At x 1400 the centre
  // 1400+63=1463 lies past 1440, so the position is 2880+(1400-1440)*2=2800. Off every monitor,
  // the primary's factor 1.0 applies and there is no current monitor.
  const Case cases[] = {
      {100, 100, {100, 100}, {126, 126}, 1.0, "left"},
      {1500, 100.25, {3000, 201}, {252, 252}, 2.0, "right"},
      {1400, 10, {2800, 20}, {252, 252}, 2.0, "right"},             // the centre (1463) decides
      {-5000, -5000, {-5000, -5000}, {126, 126}, 1.0, std::nullopt},  // off screen: the primary's factor
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(rz::shell_set_window_position(zibo, c.x, c.y));
    EXPECT_EQ(*rz::shell_window_outer_position(zibo), c.position) << c.x;
    EXPECT_EQ(*rz::shell_window_outer_size(zibo), c.size) << c.x;
    EXPECT_EQ(*rz::shell_window_scale_factor(zibo), c.scale) << c.x;
    auto current = *rz::shell_window_current_monitor(zibo);
    EXPECT_EQ(current ? std::optional<std::string>(current->name) : std::nullopt, c.monitor) << c.x;
  }
  EXPECT_EQ((*rz::shell_monitor_from_point(*app, 2880, 0))->name, "right");
  // Physical x 1440 lies past the left monitor's half-open 1440-pixel width and before the right
  // monitor's start at 2880.
  EXPECT_EQ(*rz::shell_monitor_from_point(*app, 1440, 0), std::nullopt) << "between the two in physical pixels";
}

TEST(HeadlessDesktop, MovesRaiseWindowEvents) {
  std::vector<std::pair<std::string, WindowEventKind>> seen;
  rz::AppBuilder builder = rz::shell_default_builder();
  rz::shell_on_window_event(builder, [&](const rz::Window& w, rz::WindowEvent& e) { seen.emplace_back(w.label(), e.kind); });
  auto app = HeadlessApp::create(std::move(builder));
  ASSERT_TRUE(app->start());
  const rz::Window zibo(*app, "zibo");

  // The program's own move: delivered when the loop turns, once per change.
  ASSERT_TRUE(rz::shell_set_window_position(zibo, 40, 50));
  ASSERT_TRUE(rz::shell_set_window_position(zibo, 40, 50));
  ASSERT_TRUE(rz::shell_set_window_size(zibo, 200, 200));
  EXPECT_TRUE(seen.empty());
  app->pump();
  EXPECT_EQ(seen, (decltype(seen){{"zibo", WindowEventKind::Moved}, {"zibo", WindowEventKind::Resized}}));

  // The user's move: at once, and the window's pages hear of it in physical pixels.
  seen.clear();
  app->clear_events();
  // A user move fires the handler at once and emits window:moved to that window's pages. At scale
  // 1 the physical payload equals the points.
  app->user_move("zibo", 300, 400);
  EXPECT_EQ(seen, (decltype(seen){{"zibo", WindowEventKind::Moved}}));
  auto events = app->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "zibo");
  EXPECT_EQ(events[0].name, "window:moved");
  EXPECT_EQ(events[0].payload, Json({{"x", 300}, {"y", 400}}));
  EXPECT_EQ(app->window("zibo")->x, 300);
}

TEST(HeadlessDesktop, CloseRequests) {
  rz::AppBuilder builder = rz::shell_default_builder();
  // The handler keeps the main window by preventing its close and hiding it. Any other window
  // really closes and disappears from lookups.
  rz::shell_on_window_event(builder, [](const rz::Window& w, rz::WindowEvent& e) {
    if (e.kind == WindowEventKind::CloseRequested && w.label() == "app") {
      rz::shell_prevent_close(e);
      (void)rz::shell_hide_window(w);
    }
  });
  auto app = HeadlessApp::create(std::move(builder));
  ASSERT_TRUE(app->start());
  ASSERT_TRUE(rz::shell_show_window(rz::Window(*app, "app")));
  app->user_close("app");
  ASSERT_TRUE(app->window("app"));
  EXPECT_FALSE(app->window("app")->visible);
  app->user_close("zibo");
  EXPECT_FALSE(app->window("zibo"));
  EXPECT_FALSE(rz::shell_get_window(*app, "zibo"));
  EXPECT_EQ(rz::shell_show_window(rz::Window(*app, "zibo")).error(), "window 'zibo' does not exist");
}

TEST(HeadlessDesktop, WindowBuilderAndInjectedFailures) {
  auto app = HeadlessApp::create(rz::shell_default_builder());
  ASSERT_TRUE(app->start());
  auto builder = rz::shell_window_builder_new(*app, "badge", "badge.html");
  // Attributes are set on the builder before build, and the parent is recorded by its label.
  builder.attrs.visible = false;
  builder.attrs.width = 74;
  builder.attrs.height = 24;
  rz::shell_window_builder_title(builder, "Ruvelo Zibo");
  rz::shell_window_builder_parent(builder, rz::Window(*app, "zibo"));
  auto badge = rz::shell_window_builder_build(builder);
  ASSERT_TRUE(badge) << badge.error();
  EXPECT_EQ(app->window("badge")->attrs.parent, "zibo");
  // Building again with a taken label fails rather than replacing the existing window.
  EXPECT_EQ(rz::shell_window_builder_build(builder).error(), "a window with label 'badge' already exists");

  auto orphan = rz::shell_window_builder_new(*app, "emote", "emote.html");
  // A parent label that no window has makes the build fail.
  orphan.attrs.parent = "ghost";
  EXPECT_EQ(rz::shell_window_builder_build(orphan).error(), "window 'ghost' does not exist");

  // Failures are injected per label: badge operations fail with the given text while zibo still
  // works, until clear_failures removes them.
  app->fail_window_ops("badge", "the window server went away");
  EXPECT_EQ(rz::shell_show_window(*badge).error(), "the window server went away");
  EXPECT_EQ(rz::shell_window_is_visible(*badge).error(), "the window server went away");
  EXPECT_TRUE(rz::shell_show_window(rz::Window(*app, "zibo")));
  app->clear_failures();
  EXPECT_TRUE(rz::shell_show_window(*badge));
}

TEST(HeadlessDesktop, StatusItemAndMenu) {
  auto app = HeadlessApp::create(rz::shell_default_builder());
  std::vector<std::string> chosen;
  auto zibo = *rz::check_menu_item_new(*app, "zibo", "Show Zibo", true);
  auto open = *rz::menu_item_new(*app, "settings", "Settings…");
  // The menu holds four entries: the check entry, a separator, the plain entry and quit.
  auto menu = *rz::menu_with_items(*app, {zibo, *rz::menu_separator(*app), open, *rz::menu_quit_item(*app, "Quit")});
  rz::TrayBuilder builder = rz::new_tray_builder("main");
  // Icon pixels take four bytes each: 1x1 with 4 bytes here, and 2x1 with 8 bytes below.
  rz::tray_builder_icon(builder, rz::Image{1, 1, {1, 2, 3, 4}}, false);
  rz::set_tray_tooltip(builder, "Ruvelo Zibo");
  rz::tray_builder_menu(builder, menu, true);
  rz::set_tray_menu_handler(builder, [&](rz::App&, const std::string& id) { chosen.push_back(id); });
  auto tray = rz::tray_builder_build(*app, builder);
  ASSERT_TRUE(tray) << tray.error();
  EXPECT_FALSE(rz::tray_builder_build(*app, builder)) << "one status item per id";

  EXPECT_TRUE(rz::tray_by_id(*app, "main"));
  EXPECT_FALSE(rz::tray_by_id(*app, "other"));
  EXPECT_EQ(app->tray("main")->tooltip, "Ruvelo Zibo");
  EXPECT_EQ(app->tray("main")->items.size(), 4u);
  // The status item has no rectangle until the test sets one.
  EXPECT_EQ(*rz::tray_rect(*tray), std::nullopt);
  app->set_tray_rect("main", rz::TrayRect{10, 0, 22, 22, true});
  EXPECT_EQ((*rz::tray_rect(*tray))->x, 10);
  ASSERT_TRUE(rz::tray_set_icon(*tray, rz::Image{2, 1, std::vector<uint8_t>(8, 0)}));
  EXPECT_EQ(app->tray("main")->icon.width, 2u);

  // Choosing the check entry clears its mark and still reaches the handler, as choosing the plain
  // entry does.
  app->choose_tray_item("zibo");
  EXPECT_FALSE(zibo->checked) << "a chosen check entry flips its mark";
  app->choose_tray_item("settings");
  EXPECT_EQ(chosen, (std::vector<std::string>{"zibo", "settings"}));
  ASSERT_TRUE(rz::menu_item_set_checked(zibo, true));
  EXPECT_TRUE(zibo->checked);
  EXPECT_FALSE(rz::menu_item_set_checked(open, true)) << "a plain entry has no mark";

  EXPECT_FALSE(app->quit_requested());
  // The quit entry asks the shell to quit and is not passed to the handler, so chosen stays at
  // two.
  app->choose_tray_item("quit");
  EXPECT_TRUE(app->quit_requested());
  EXPECT_EQ(chosen.size(), 2u) << "quitting is the shell's, not the handler's";
}

TEST(HeadlessDesktopRun, RunsUntilQuitAndStopsOnSetupFailure) {
  // The threadsafe style re-runs the test binary for each death statement, which suits the spawned
  // thread in the first one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Quitting from another thread ends the run with exit code 0.
  EXPECT_EXIT(
      {
        auto app = rz::shell_build(rz::shell_default_builder(), rz::Context{});
        rz::shell_run(std::move(*app), [](rz::App& a, const rz::RunEvent&) {
          (void)rz::thread_spawn([&a] { rz::shell_quit(a); });
        });
      },
      ::testing::ExitedWithCode(0), "");
  // A failing setup hook makes the run exit with code 1 after writing the wrapped error, which the
  // expected message matches.
  EXPECT_EXIT(
      {
        rz::AppBuilder builder = rz::shell_default_builder();
        rz::shell_set_setup(builder, [](rz::App&) -> rz::Status { return rz::fail("tray"); });
        rz::shell_run(std::move(*rz::shell_build(std::move(builder), rz::Context{})), nullptr);
      },
      ::testing::ExitedWithCode(1), "Failed to setup app: error encountered during setup hook: tray");
  // Restart also ends the process with exit code 0.
  EXPECT_EXIT(
      {
        auto app = HeadlessApp::create(rz::shell_default_builder());
        rz::shell_restart(*app);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
