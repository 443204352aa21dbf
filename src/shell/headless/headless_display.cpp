// Monitors and the pointer of the headless desktop.
#include "shell/headless/headless.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "shell/backend.h"

namespace rz {
// --- scripting ---------------------------------------------------------------------------------

void HeadlessApp::set_monitors(std::vector<DisplayInfo> monitors, std::optional<size_t> primary) {
  // An out-of-range primary becomes none, e.g. primary 2 with two monitors; stored window scales
  // are refreshed against the new list, which may be empty.
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
  primary_ = primary && *primary < monitors_.size() ? primary : std::nullopt;
  for (auto& [label, w] : windows_) w.scale_factor = scale_of(w);
}

void HeadlessApp::set_cursor(double x, double y) {
  std::lock_guard lock(mutex_);
  // Stored as given, with no clamping to any monitor.
  cursor_ = {x, y};
}

// --- App hooks: displays ----------------------------------------------------------------------

Result<std::vector<DisplayInfo>> HeadlessApp::available_monitors_impl() {
  std::lock_guard lock(mutex_);
  return monitors_;
}

std::optional<DisplayInfo> HeadlessApp::primary_monitor_impl() {
  std::lock_guard lock(mutex_);
  if (primary_ && *primary_ < monitors_.size()) return monitors_[*primary_];
  return std::nullopt;
}

Result<CursorPosition> HeadlessApp::cursor_position_impl() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

}  // namespace rz
