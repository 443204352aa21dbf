// The hot-key's commands.
#pragma once

#include "model/command_table.h"

namespace rz {

CommandTable hotkey_commands();

}  // namespace rz
