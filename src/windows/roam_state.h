// Menu-bar mode's managed state: its flags and its three caches, each under its own lock.
#pragma once

#include <atomic>
#include <optional>

#include "shell/sync.h"

namespace rz {

struct StripRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const StripRect&) const = default;
};

struct RoamBounds {
  double left = 0, right = 0;
  bool operator==(const RoamBounds&) const = default;
};

struct Roam {
  Guarded<std::optional<double>> menus_edge;
  Guarded<std::optional<StripRect>> strip_rect;
  Guarded<std::optional<RoamBounds>> last_bounds;
  std::atomic<bool> roaming{false};
  std::atomic<bool> page_ready{false};
  std::atomic<bool> return_to_desktop{false};
  std::atomic<bool> watching{false};
};

}  // namespace rz
