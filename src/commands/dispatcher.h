// The one handler of the program's own commands, and the readers of their argument records.
#pragma once

#include "commands/records.h"
#include "shell/shell.h"

namespace rz {

// True for each of the program's commands (the reply then carries the outcome, failure included);
// false for any other name, which is left to the shell to reject.
bool invoke_commands(CommandRequest& request);

// Argument records, read field by field; the first field that cannot be read decides the error.
Result<OpenAppArgs> read_open_app_args(const Json& args, bool raw_bytes = false);
Result<ArmWakeArgs> read_arm_wake_args(const Json& args, bool raw_bytes = false);
Result<PlaceZiboArgs> read_place_zibo_args(const Json& args, bool raw_bytes = false);
Result<StartEmoteArgs> read_start_emote_args(const Json& args, bool raw_bytes = false);
Result<ApplyHotkeysArgs> read_apply_hotkeys_args(const Json& args, bool raw_bytes = false);
Result<SetZiboSizeArgs> read_set_zibo_size_args(const Json& args, bool raw_bytes = false);
Result<SetBadgeSizeArgs> read_set_badge_size_args(const Json& args, bool raw_bytes = false);
Result<SetZiboColorArgs> read_set_zibo_color_args(const Json& args, bool raw_bytes = false);
Result<SetZiboVisibleArgs> read_set_zibo_visible_args(const Json& args, bool raw_bytes = false);

}  // namespace rz
