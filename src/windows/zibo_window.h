// The mascot window: placement, size, visibility, and the placement watchdog.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "model/command_table.h"
#include "shell/shell.h"

namespace rz {

// Arguments of place_zibo, each read by its name from the page's arguments. x, y and size are
// optional.
struct PlaceZiboArgs {
  std::optional<double> x;
  std::optional<double> y;
  // When absent, the window's current width is kept as the side.
  std::optional<uint32_t> size;
  bool visible = false;
  static constexpr auto fields() {
    return std::tuple{arg("x", &PlaceZiboArgs::x), arg("y", &PlaceZiboArgs::y), arg("size", &PlaceZiboArgs::size),
                      arg("visible", &PlaceZiboArgs::visible)};
  }
};
// One side length in logical units, applied to both width and height.
struct SetZiboSizeArgs {
  uint32_t size = 0;
  static constexpr auto fields() { return std::tuple{arg("size", &SetZiboSizeArgs::size)}; }
};
struct SetZiboVisibleArgs {
  bool visible = false;
  static constexpr auto fields() { return std::tuple{arg("visible", &SetZiboVisibleArgs::visible)}; }
};

// Fails at the first shell step that fails, and the steps already done before it stay done.
Status place_zibo_window(App& app, std::optional<double> x, std::optional<double> y,
                         std::optional<uint32_t> size, bool visible);
// Blocks its caller for 5 s before it checks the flag.
void placement_watchdog(App& app, std::shared_ptr<std::atomic<bool>> placed);
// The same with its single wait given (the program waits 5 s).
void placement_watchdog(App& app, std::shared_ptr<std::atomic<bool>> placed, std::chrono::milliseconds delay);
Status show_zibo_on_desktop(App& app);
Status emit_zibo_visibility(App& app, bool visible);
Status set_zibo_size(App& app, const SetZiboSizeArgs& args);
Status set_zibo_visible(App& app, const SetZiboVisibleArgs& args);
// The answer comes from the shell, not from any stored state.
Result<bool> zibo_visible(App& app);

}  // namespace rz
