// The commands' argument records and the apply_hotkeys outcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/types.h"

namespace rz {

// An empty section means the app opens without choosing one.
struct OpenAppArgs {
  std::optional<std::string> section;
};
struct ArmWakeArgs {
  std::string kind;
  std::optional<double> at_ms;
};
// The optional members are ones a call may leave out; visible stays false unless the call sets it.
struct PlaceZiboArgs {
  std::optional<double> x;
  std::optional<double> y;
  std::optional<uint32_t> size;
  bool visible = false;
};
// The same fields as the pending EmotePayload in the Emote state.
struct StartEmoteArgs {
  double ms = 0;
  std::optional<std::string> glyph;
  std::optional<std::string> image;
  std::optional<double> size;
};
struct ApplyHotkeysArgs {
  std::string timer;
};
struct SetZiboSizeArgs {
  uint32_t size = 0;
};
struct SetBadgeSizeArgs {
  double width = 0;
  double height = 0;
};
struct SetZiboColorArgs {
  std::string color;
};
struct SetZiboVisibleArgs {
  bool visible = false;
};

// ok is true only once the system has accepted the shortcut; otherwise error carries the reason,
// and it is empty whenever ok is true.
struct HotkeyResult {
  std::string action;
  std::string accelerator;
  bool ok = false;
  std::optional<std::string> error;
};

// {"action":..,"accelerator":..,"ok":..,"error":..} in this key order.
Json hotkey_result_json(const HotkeyResult& result);

}  // namespace rz
