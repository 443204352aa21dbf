// The one handler of the program's own commands: every subsystem's table, joined.
#pragma once

#include <vector>

#include "model/command_table.h"
#include "shell/shell.h"

namespace rz {

// True for each of the program's commands (the reply then carries the outcome, failure included);
// false for any other name, which is left to the shell to reject.
bool invoke_commands(CommandRequest& request);
// Every command of the joined tables, sorted by name.
std::vector<const Command*> command_list();

}  // namespace rz
