// What every shell promises the core, written once and run against each backend: the headless
// desktop in the unit suite, the GTK desktop under Xvfb. A suite provides a `ContractDesktop` and
// instantiates the cases with RZ_SHELL_CONTRACT_TESTS(FixtureName); each row reports on its own.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.h"

namespace rz::contract {

// A backend's desktop as the cases need it.
class ContractDesktop {
 public:
  virtual ~ContractDesktop() = default;
  // A started application: declared windows created, the store plugin registered.
  virtual App& app() = 0;
  // Makes the desktop refuse `shortcut` (another program holds it) until `release_shortcut`.
  virtual void hold_shortcut_elsewhere(const Shortcut& shortcut) = 0;
  virtual void release_shortcut() = 0;
  // Runs the desktop's main loop until `done` (a reply that comes later, such as a store save
  // written off the main thread); false when it did not come in time.
  virtual bool run_until(const std::function<bool()>& done) { return done(); }
};

inline constexpr const char* kProbe = "contract_probe";
inline constexpr const char* kNowhere = "nowhere";

// An undecorated run-time window of our own, so outer sizes are content sizes on every desktop.
inline Window probe_window(App& app) {
  if (auto found = shell_get_window(app, kProbe)) return *found;
  WindowBuilder builder = shell_window_builder_new(app, kProbe, "index.html");
  builder.attrs.decorations = false;
  builder.attrs.resizable = true;
  builder.attrs.width = 300;
  builder.attrs.height = 200;
  auto made = shell_window_builder_build(builder);
  if (!made) throw std::runtime_error("the probe window could not be made: " + made.error());
  return *made;
}

// A page's request, answered through the shell's router as the page would see it.
inline Result<Json> page_call(ContractDesktop& desktop, const std::string& label, const std::string& cmd,
                              Json args) {
  auto answer = std::make_shared<std::optional<Result<Json>>>();
  shell_handle_page_message(desktop.app(), label, Json{{"cmd", cmd}, {"args", std::move(args)}}.dump(),
                            Reply([answer](Result<Json> r) { *answer = std::move(r); }));
  if (!desktop.run_until([&] { return answer->has_value(); })) return fail("no reply");
  return std::move(**answer);
}

inline uint32_t physical(double logical, double scale) { return static_cast<uint32_t>(std::lround(logical * scale)); }

inline void window_sizes_and_places(ContractDesktop& desktop) {
  App& app = desktop.app();
  const Window probe = probe_window(app);
  const double scale = *shell_window_scale_factor(probe);

  struct SizeRow {
    double width, height;
    uint32_t most_width, most_height;  // the outer size in physical pixels may not exceed these
    uint32_t least_width, least_height;
  };
  // Size 0 is applied, never refused: the desktop may keep one pixel.
  const std::vector<SizeRow> sizes = {
      {200, 150, physical(200, scale), physical(150, scale), physical(200, scale), physical(150, scale)},
      {1, 1, physical(1, scale), physical(1, scale), physical(1, scale), physical(1, scale)},
      {0, 0, physical(1, scale), physical(1, scale), 0, 0},
      {0, 120, physical(1, scale), physical(120, scale), 0, physical(120, scale)},
      {640, 480, physical(640, scale), physical(480, scale), physical(640, scale), physical(480, scale)},
  };
  for (const SizeRow& row : sizes) {
    SCOPED_TRACE(::testing::Message() << "size " << row.width << " x " << row.height);
    Status set = shell_set_window_size(probe, row.width, row.height);
    EXPECT_TRUE(set) << set.error();
    auto size = shell_window_outer_size(probe);
    ASSERT_TRUE(size) << size.error();
    EXPECT_LE(size->width, row.most_width);
    EXPECT_LE(size->height, row.most_height);
    EXPECT_GE(size->width, row.least_width);
    EXPECT_GE(size->height, row.least_height);
  }

  struct PlaceRow {
    double x, y;
  };
  for (const PlaceRow& row : std::vector<PlaceRow>{{100, 200}, {0, 0}, {37, 413}}) {
    SCOPED_TRACE(::testing::Message() << "place " << row.x << ", " << row.y);
    Status set = shell_set_window_position(probe, row.x, row.y);
    EXPECT_TRUE(set) << set.error();
    auto place = shell_window_outer_position(probe);
    ASSERT_TRUE(place) << place.error();
    EXPECT_EQ(*place, (PhysicalPosition{static_cast<int32_t>(physical(row.x, scale)),
                                        static_cast<int32_t>(physical(row.y, scale))}));
  }

  struct BadRow {
    const char* what;
    std::function<Status()> op;
    const char* error_start;
  };
  const double nan = std::nan("");
  const std::vector<BadRow> refused = {
      {"negative width", [&] { return shell_set_window_size(probe, -1, 10); }, "invalid window size"},
      {"negative height", [&] { return shell_set_window_size(probe, 10, -0.5); }, "invalid window size"},
      {"NaN size", [&] { return shell_set_window_size(probe, nan, 10); }, "invalid window size"},
      {"infinite size", [&] { return shell_set_window_size(probe, 10, INFINITY); }, "invalid window size"},
      {"NaN place", [&] { return shell_set_window_position(probe, nan, 0); }, "invalid window position"},
      {"infinite place", [&] { return shell_set_window_position(probe, 0, -INFINITY); }, "invalid window position"},
  };
  for (const BadRow& row : refused) {
    SCOPED_TRACE(row.what);
    Status result = row.op();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(row.error_start)) << result.error();
  }
}

inline void window_visibility_and_scale(ContractDesktop& desktop) {
  App& app = desktop.app();
  const Window probe = probe_window(app);
  for (bool visible : {true, false, true, false}) {
    SCOPED_TRACE(visible ? "show" : "hide");
    EXPECT_TRUE(visible ? shell_show_window(probe) : shell_hide_window(probe));
    EXPECT_EQ(shell_window_is_visible(probe), Result<bool>(visible));
  }
  // The window's scale factor is that of a monitor of the desktop.
  auto scale = shell_window_scale_factor(probe);
  ASSERT_TRUE(scale) << scale.error();
  auto monitors = shell_available_monitors(app);
  ASSERT_TRUE(monitors) << monitors.error();
  EXPECT_TRUE(std::ranges::any_of(*monitors, [&](const DisplayInfo& m) { return m.scale_factor == *scale; }));
  auto current = shell_window_current_monitor(probe);
  ASSERT_TRUE(current) << current.error();
  if (*current) {
    EXPECT_EQ((*current)->scale_factor, *scale);
  }
}

// Every operation on a window that does not exist fails with the same text, in every backend,
// whether the core or a page asks.
inline void missing_windows(ContractDesktop& desktop) {
  App& app = desktop.app();
  const std::string expected = window_missing_error(kNowhere).error();
  EXPECT_FALSE(shell_get_window(app, kNowhere));
  const Window gone(app, kNowhere);
  struct Row {
    const char* op;
    std::function<std::string()> error;  // empty when the operation succeeded
  };
  auto text = [](const auto& result) { return result ? std::string() : result.error(); };
  const std::vector<Row> rows = {
      {"show", [&] { return text(shell_show_window(gone)); }},
      {"hide", [&] { return text(shell_hide_window(gone)); }},
      {"unminimize", [&] { return text(shell_unminimize_window(gone)); }},
      {"focus", [&] { return text(shell_focus_window(gone)); }},
      {"size", [&] { return text(shell_set_window_size(gone, 10, 10)); }},
      {"size 0", [&] { return text(shell_set_window_size(gone, 0, 0)); }},
      {"position", [&] { return text(shell_set_window_position(gone, 1, 1)); }},
      {"click-through", [&] { return text(shell_set_ignore_cursor_events(gone, true)); }},
      {"level", [&] { return text(shell_set_window_level(gone, 2)); }},
      {"drag", [&] { return text(shell_start_dragging(gone)); }},
      {"visible", [&] { return text(shell_window_is_visible(gone)); }},
      {"outer position", [&] { return text(shell_window_outer_position(gone)); }},
      {"outer size", [&] { return text(shell_window_outer_size(gone)); }},
      {"scale factor", [&] { return text(shell_window_scale_factor(gone)); }},
      {"current monitor", [&] { return text(shell_window_current_monitor(gone)); }},
      {"parent of a new window", [&] {
         WindowBuilder builder = shell_window_builder_new(app, "orphan", "index.html");
         builder.attrs.parent = kNowhere;
         return text(shell_window_builder_build(builder));
       }},
      {"page: show", [&] { return text(page_call(desktop, "zibo", "plugin:window|show", {{"label", kNowhere}})); }},
      {"page: set_size", [&] {
         return text(page_call(desktop, "zibo", "plugin:window|set_size", {{"label", kNowhere}, {"width", 0}, {"height", 0}}));
       }},
      {"page: outer_position", [&] { return text(page_call(desktop, "zibo", "plugin:window|outer_position", {{"label", kNowhere}})); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.op);
    EXPECT_EQ(row.error(), expected);
  }
}

inline void monitors_and_work_areas(ContractDesktop& desktop) {
  App& app = desktop.app();
  auto monitors = shell_available_monitors(app);
  ASSERT_TRUE(monitors) << monitors.error();
  ASSERT_FALSE(monitors->empty());
  const auto primary = shell_primary_monitor(app);
  ASSERT_TRUE(primary);
  EXPECT_NE(std::ranges::find(*monitors, *primary), monitors->end());
  for (const DisplayInfo& m : *monitors) {
    SCOPED_TRACE(m.name);
    EXPECT_GT(m.scale_factor, 0);
    EXPECT_GT(m.size.width, 0u);
    EXPECT_GT(m.size.height, 0u);
    // The work area lies within the monitor.
    EXPECT_GE(m.work_position.x, m.position.x);
    EXPECT_GE(m.work_position.y, m.position.y);
    EXPECT_LE(m.work_position.x + static_cast<int64_t>(m.work_size.width), m.position.x + static_cast<int64_t>(m.size.width));
    EXPECT_LE(m.work_position.y + static_cast<int64_t>(m.work_size.height), m.position.y + static_cast<int64_t>(m.size.height));
    // Points are physical: the corners inside, the point just past the far corner not in it.
    const double x = m.position.x, y = m.position.y;
    EXPECT_EQ(shell_monitor_from_point(app, x, y), Result<std::optional<DisplayInfo>>(m));
    EXPECT_EQ(shell_monitor_from_point(app, x + m.size.width - 0.5, y + m.size.height - 0.5),
              Result<std::optional<DisplayInfo>>(m));
    auto past = shell_monitor_from_point(app, x + m.size.width, y + m.size.height);
    ASSERT_TRUE(past);
    EXPECT_NE(*past, std::optional<DisplayInfo>(m));
  }
  EXPECT_EQ(shell_monitor_from_point(app, -1e6, -1e6), Result<std::optional<DisplayInfo>>(std::nullopt));
  auto cursor = shell_cursor_position(app);
  ASSERT_TRUE(cursor) << cursor.error();
  EXPECT_TRUE(std::isfinite(cursor->x) && std::isfinite(cursor->y));
}

inline void shortcuts_and_refusals(ContractDesktop& desktop) {
  App& app = desktop.app();
  const ShortcutHandler ignore = [](App&, const Shortcut&, const ShortcutEvent&) {};
  const Shortcut shortcut = *shortcut_parse("Control+Alt+F9");

  EXPECT_TRUE(shortcut_register(app, shortcut, ignore));
  auto twice = shortcut_register(app, shortcut, ignore);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "this shortcut is already registered");
  EXPECT_TRUE(shortcut_unregister(app, shortcut));
  auto again = shortcut_unregister(app, shortcut);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "this shortcut is not registered");

  // Refused by the desktop: an error, and nothing left behind to unregister.
  desktop.hold_shortcut_elsewhere(shortcut);
  auto refused = shortcut_register(app, shortcut, ignore);
  EXPECT_FALSE(refused);
  if (!refused) {
    EXPECT_FALSE(refused.error().empty());
  }
  auto left = shortcut_unregister(app, shortcut);
  ASSERT_FALSE(left);
  EXPECT_EQ(left.error(), "this shortcut is not registered");
  desktop.release_shortcut();
  EXPECT_TRUE(shortcut_register(app, shortcut, ignore));
  EXPECT_TRUE(shortcut_unregister(app, shortcut));
}

inline void store_round_trip(ContractDesktop& desktop) {
  const Json value = {{"nested", {1, 2.5, "drei"}}, {"ok", true}};
  struct Step {
    const char* cmd;
    Json args;
    Json expected;
  };
  const std::vector<Step> steps = {
      {"plugin:store|set", {{"path", "contract.json"}, {"key", "k"}, {"value", value}}, nullptr},
      {"plugin:store|save", {{"path", "contract.json"}}, nullptr},
      {"plugin:store|set", {{"path", "contract.json"}, {"key", "k"}, {"value", 0}}, nullptr},
      {"plugin:store|reload", {{"path", "contract.json"}}, nullptr},
      {"plugin:store|get", {{"path", "contract.json"}, {"key", "k"}}, value},
      {"plugin:store|has", {{"path", "contract.json"}, {"key", "missing"}}, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.cmd << " " << step.args.dump());
    auto answer = page_call(desktop, "zibo", step.cmd, step.args);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, step.expected);
  }
  auto outside = page_call(desktop, "zibo", "plugin:store|get", {{"path", "../contract.json"}, {"key", "k"}});
  EXPECT_FALSE(outside);
}

// A desktop that cannot read other programs' status items or menus says so, from any thread and
// without waiting for the main thread (the menu-bar watch asks every pass).
inline void menu_bar_beyond_the_monitors(ContractDesktop& desktop) {
  App& app = desktop.app();
  std::optional<std::vector<ScreenWindow>> windows{std::vector<ScreenWindow>{}};
  std::optional<std::vector<MenuBarEntry>> menus{std::vector<MenuBarEntry>{}};
  bool trusted = true;
  std::thread asker([&] {
    windows = shell_on_screen_windows(app);
    trusted = shell_accessibility_trusted(app, false);
    menus = shell_front_menu_bar(app);
  });
  asker.join();  // nothing here serves the main thread
  EXPECT_FALSE(windows);
  EXPECT_FALSE(trusted);
  EXPECT_FALSE(menus);
}

}  // namespace rz::contract

// One test per case for a fixture whose `desktop()` returns a ContractDesktop&.
#define RZ_SHELL_CONTRACT_TESTS(Fixture)                                                                  \
  TEST_F(Fixture, WindowSizesAndPlaces) { ::rz::contract::window_sizes_and_places(desktop()); }          \
  TEST_F(Fixture, WindowVisibilityAndScale) { ::rz::contract::window_visibility_and_scale(desktop()); } \
  TEST_F(Fixture, MissingWindows) { ::rz::contract::missing_windows(desktop()); }                        \
  TEST_F(Fixture, MonitorsAndWorkAreas) { ::rz::contract::monitors_and_work_areas(desktop()); }          \
  TEST_F(Fixture, ShortcutsAndRefusals) { ::rz::contract::shortcuts_and_refusals(desktop()); }           \
  TEST_F(Fixture, StoreRoundTrip) { ::rz::contract::store_round_trip(desktop()); }                      \
  TEST_F(Fixture, MenuBarBeyondTheMonitors) { ::rz::contract::menu_bar_beyond_the_monitors(desktop()); }
