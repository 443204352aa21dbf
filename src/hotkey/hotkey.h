// The quick-timer hot-key.
#pragma once

#include <string>
#include <vector>

#include "commands/records.h"
#include "shell/shell.h"

namespace rz {

// Replaces the registration; every failure is reported inside the list.
std::vector<HotkeyResult> apply_hotkeys(App& app, const ApplyHotkeysArgs& args);
void on_hotkey(const std::string& action, App& app, const Shortcut& shortcut, const ShortcutEvent& event);

}  // namespace rz
