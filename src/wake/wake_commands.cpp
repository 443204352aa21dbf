#include "wake/wake_commands.h"

#include <array>

namespace rz {

CommandTable wake_commands() {
  static const std::array table{
      not_available_yet<ArmWakeArgs>("arm_wake"),
  };
  return table;
}

}  // namespace rz
