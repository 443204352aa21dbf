// Desktops for the menu-bar strip's tests: panels at the top or the bottom, the status item, and
// the strip window; and the way to let menu-bar mode's threads end before a desktop goes away.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core_fixture.h"
#include "tray/tray.h"
#include "windows/menu_bar_mode.h"
#include "windows/roam_state.h"
#include "windows/strip_geometry.h"

namespace rz::testing {

using namespace std::chrono_literals;

// A 1440 x 900 monitor whose panels reserve `top` points at the top and `bottom` at the bottom.
inline DisplayInfo paneled(uint32_t top, uint32_t bottom, double scale = 1.0, int32_t x = 0) {
  const auto px = [scale](double v) { return static_cast<uint32_t>(v * scale); };
  return monitor("paneled", static_cast<int32_t>(x * scale), 0, px(1440), px(900), static_cast<int32_t>(x * scale),
                 static_cast<int32_t>(px(top)), px(1440), px(900 - top - bottom), scale);
}

inline std::unique_ptr<HeadlessApp> roam_desktop(std::vector<DisplayInfo> monitors = {main_monitor()}) {
  auto app = started_desktop(std::move(monitors));
  if (auto built = build_tray(*app); !built) throw std::runtime_error(built.error());
  return app;
}

// A strip window as menu-bar mode makes it, without the mode.
inline void add_strip_window(App& app) {
  WindowSpec strip;
  strip.label = "roam";
  strip.page = "roam.html";
  strip.visible = false;
  if (auto built = shell_window_builder_build({&app, strip}); !built) throw std::runtime_error(built.error());
}

inline std::vector<HeadlessEvent> roam_events(const HeadlessApp& app) {
  std::vector<HeadlessEvent> found;
  for (auto& event : app.events())
    if (event.name.starts_with("roam:")) found.push_back(event);
  return found;
}

inline std::vector<std::string> names_of(const std::vector<HeadlessEvent>& events) {
  std::vector<std::string> names;
  for (const auto& event : events) names.push_back(event.name);
  return names;
}

template <class T>
void poison(Guarded<T>& guarded) {
  try {
    auto guard = guarded.lock_ignoring_poison();
    throw std::runtime_error("failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
}

// Timings short enough for tests.
inline RoamTiming fast_timing() { return RoamTiming{10ms, 30ms, nullptr}; }

// Switches the mode off and waits until its threads have ended, serving a queued main thread.
inline void let_threads_end(HeadlessApp& app) {
  app.states().get<Roam>().roaming.store(false);
  const auto until = std::chrono::steady_clock::now() + 200ms;
  const bool ended = app.run_main_until(
      [&] { return menu_bar_watches_running() == 0 && std::chrono::steady_clock::now() > until; }, 5s);
  if (!ended) ADD_FAILURE() << "menu-bar threads did not end";
}

}  // namespace rz::testing
