/*
 * Exposes `arm_wake` as a command table with one entry, named "arm_wake", taking `ArmWakeArgs`.
 */
#include "wake/wake_commands.h"

#include <array>

#include "wake/wake.h"

namespace rz {
namespace {

Status arm_wake_command(App& app, const ArmWakeArgs& args) { return arm_wake(app, args); }

}  // namespace

CommandTable wake_commands() {
  static const std::array table{
      command<ArmWakeArgs>("arm_wake", arm_wake_command),
  };
  return table;
}

}  // namespace rz
