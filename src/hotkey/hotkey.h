// The quick-timer hot-key.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/command_table.h"
#include "shell/shell.h"
#include "shell/sync.h"

namespace rz {

// The shortcuts registered now, so the next apply can take them back.
struct RegisteredHotkeys {
  Guarded<std::vector<Shortcut>> hotkeys;
};

struct ApplyHotkeysArgs {
  std::string timer;
  static constexpr auto fields() { return std::tuple{arg("timer", &ApplyHotkeysArgs::timer)}; }
};

struct HotkeyResult {
  std::string action;
  std::string accelerator;
  bool ok = false;
  std::optional<std::string> error;
};

// {"action":..,"accelerator":..,"ok":..,"error":..} in this key order.
Json hotkey_result_json(const HotkeyResult& result);

// Replaces the registration; every failure is reported inside the list.
std::vector<HotkeyResult> apply_hotkeys(App& app, const ApplyHotkeysArgs& args);
void on_hotkey(const std::string& action, App& app, const Shortcut& shortcut, const ShortcutEvent& event);

}  // namespace rz
