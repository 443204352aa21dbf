// The self-updater's managed state.
#pragma once

#include <atomic>

namespace rz {

struct Updates {
  std::atomic<bool> checking{false};
  std::atomic<bool> installed{false};
};

}  // namespace rz
