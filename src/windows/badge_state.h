// The timer badge's managed state and its command's record.
#pragma once

#include <atomic>

#include "model/command_table.h"
#include "shell/sync.h"

namespace rz {

struct BadgeSize {
  double width = 74;
  double height = 24;
};

struct Badge {
  Guarded<BadgeSize> size;
  std::atomic<bool> wanted{false};
  std::atomic<bool> sized{false};
  std::atomic<bool> below{false};
};

struct SetBadgeSizeArgs {
  double width = 0;
  double height = 0;
  static constexpr auto fields() {
    return std::tuple{arg("width", &SetBadgeSizeArgs::width), arg("height", &SetBadgeSizeArgs::height)};
  }
};

}  // namespace rz
