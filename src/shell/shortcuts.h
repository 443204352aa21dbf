// Global shortcuts: the accelerator syntax and the registered handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "shell/types.h"

namespace rz {

class App;

namespace modifier {
inline constexpr uint32_t Shift = 1, Control = 2, Alt = 4, Super = 8;
}

struct Shortcut {
  uint32_t modifiers = 0;
  uint32_t key = 0;  // X11 keysym value of the (unshifted) key
  uint32_t id = 0;   // derived from modifiers and key
  bool operator==(const Shortcut&) const = default;
};

enum class ShortcutState { Pressed, Released };
struct ShortcutEvent {
  ShortcutState state = ShortcutState::Pressed;
};
using ShortcutHandler = std::function<void(App&, const Shortcut&, const ShortcutEvent&)>;

// Accelerator syntax: modifiers joined with "+", then one key.
Result<Shortcut> shortcut_parse(std::string_view text);
Status shortcut_register(App& app, const Shortcut& shortcut, ShortcutHandler handler);
Status shortcut_unregister(App& app, const Shortcut& shortcut);

}  // namespace rz
