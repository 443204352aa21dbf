// The one handler of the program's own commands: every subsystem's table, joined.
#pragma once

#include "shell/shell.h"

namespace rz {

// True for each of the program's commands (the reply then carries the outcome, failure included);
// false for any other name, which is left to the shell to reject.
bool invoke_commands(CommandRequest& request);

}  // namespace rz
