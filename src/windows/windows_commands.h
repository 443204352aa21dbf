// The commands of the mascot and the windows that follow it.
#pragma once

#include "model/command_table.h"

namespace rz {

CommandTable windows_commands();

}  // namespace rz
