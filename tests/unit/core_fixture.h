// A small test desktop for the core's window code: one 1440 x 900 monitor whose work area leaves
// 25 points for the menu bar, the pointer in its middle, and the declared windows created.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/startup.h"
#include "shell/headless/headless.h"

namespace rz::testing {

// A monitor in physical pixels.
inline DisplayInfo monitor(std::string name, int32_t x, int32_t y, uint32_t width, uint32_t height, int32_t wx,
                           int32_t wy, uint32_t ww, uint32_t wh, double scale = 1.0) {
  return DisplayInfo{std::move(name), {x, y}, {width, height}, {wx, wy}, {ww, wh}, scale};
}

inline DisplayInfo main_monitor() { return monitor("main", 0, 0, 1440, 900, 0, 25, 1440, 875); }

// The program's builder with a setup hook that does nothing: the real hook builds the status item
// and starts background threads that would outlive a test's desktop.
inline AppBuilder quiet_builder() {
  AppBuilder builder = assemble_builder();
  builder.setup = [](App&) { return ok(); };
  return builder;
}

// The main window's page reports itself mounted, as it does soon after a start.
inline void mount_main_page(HeadlessApp& app) {
  if (auto ready = app.call("app", "app_ready"); !ready) throw std::runtime_error("app_ready failed: " + ready.error());
}

// A started desktop whose main window page has not mounted yet.
inline std::unique_ptr<HeadlessApp> fresh_desktop(std::vector<DisplayInfo> monitors = {main_monitor()},
                                                  std::optional<size_t> primary = 0) {
  auto app = HeadlessApp::create(quiet_builder());
  app->set_monitors(std::move(monitors), primary);
  app->set_cursor(720, 450);
  if (auto started = app->start(on_run_event); !started) throw std::runtime_error("desktop did not start: " + started.error());
  return app;
}

inline std::unique_ptr<HeadlessApp> started_desktop(std::vector<DisplayInfo> monitors = {main_monitor()},
                                                    std::optional<size_t> primary = 0) {
  auto app = fresh_desktop(std::move(monitors), primary);
  mount_main_page(*app);
  return app;
}

// A desktop that records the program's window operations and event emissions in order, and can
// refuse one chosen operation (such as "focus app") to show what a failing step leaves behind.
class RecordingDesktop : public HeadlessApp {
 public:
  RecordingDesktop() : HeadlessApp(quiet_builder(), Context{&generated_config()}) {}
  // Its own hooks use its members: the program's threads end before they go.
  ~RecordingDesktop() override { stop_threads(); }

  std::vector<std::string> ops;
  std::string refuse;  // "<operation> <label>"

  Status unminimize_window_impl(const std::string& label) override {
    return step("unminimize " + label, [&] { return HeadlessApp::unminimize_window_impl(label); });
  }
  Status show_window_impl(const std::string& label) override {
    return step("show " + label, [&] { return HeadlessApp::show_window_impl(label); });
  }
  Status hide_window_impl(const std::string& label) override {
    return step("hide " + label, [&] { return HeadlessApp::hide_window_impl(label); });
  }
  Status focus_window_impl(const std::string& label) override {
    return step("focus " + label, [&] { return HeadlessApp::focus_window_impl(label); });
  }
  Status set_window_size_impl(const std::string& label, double width, double height) override {
    return step("size " + label, [&] { return HeadlessApp::set_window_size_impl(label, width, height); });
  }
  Status set_window_position_impl(const std::string& label, double x, double y) override {
    return step("position " + label, [&] { return HeadlessApp::set_window_position_impl(label, x, y); });
  }
  void deliver_event_impl(const std::optional<std::string>& target, const std::string& name,
                          const std::string& payload_json) override {
    ops.push_back("emit " + name);
    HeadlessApp::deliver_event_impl(target, name, payload_json);
  }

 private:
  template <class Op>
  Status step(std::string op, Op run) {
    ops.push_back(op);
    if (op == refuse) return fail(op + " refused");
    return run();
  }
};

inline std::unique_ptr<RecordingDesktop> started_recording_desktop() {
  auto app = std::make_unique<RecordingDesktop>();
  app->set_monitors({main_monitor()}, 0);
  app->set_cursor(720, 450);
  if (auto started = app->start(on_run_event); !started) throw std::runtime_error("desktop did not start: " + started.error());
  mount_main_page(*app);
  app->ops.clear();
  return app;
}

}  // namespace rz::testing
