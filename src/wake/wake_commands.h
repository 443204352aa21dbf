// The wake-up commands and their record.
#pragma once

#include <optional>
#include <string>

#include "model/command_table.h"

namespace rz {

struct ArmWakeArgs {
  std::string kind;
  std::optional<double> at_ms;
  static constexpr auto fields() {
    return std::tuple{arg("kind", &ArmWakeArgs::kind), arg("atMs", &ArmWakeArgs::at_ms)};
  }
};

CommandTable wake_commands();

}  // namespace rz
