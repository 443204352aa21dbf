// The mascot's managed states: whether it has been placed, and its colour.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "shell/sync.h"

namespace rz {

// Whether the mascot window has been placed at least once. The placement watchdog keeps its own
// reference to the flag.
struct ZiboPlaced {
  std::shared_ptr<std::atomic<bool>> placed = std::make_shared<std::atomic<bool>>(false);
};

// The colour the status item's picture is drawn in.
struct ZiboColor {
  Guarded<std::string> color{std::string("yellow")};
};

}  // namespace rz
