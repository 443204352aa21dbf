// The status item's picture: the mascot's colour, dimmed while menu-bar mode shows the strip.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/command_table.h"
#include "shell/shell.h"

namespace rz {

// The status item's id, given when it is built.
inline constexpr std::string_view kTrayId = "main";

struct SetZiboColorArgs {
  std::string color;
  static constexpr auto fields() { return std::tuple{arg("color", &SetZiboColorArgs::color)}; }
};

Status set_zibo_color(App& app, const SetZiboColorArgs& args);
void refresh_tray_icon(App& app, bool dimmed);
Result<Image> tray_icon_image(std::string_view color, bool dimmed);
// The alpha of one pixel of a dimmed picture; colour channels are kept.
uint8_t dimmed_alpha(uint8_t alpha);

}  // namespace rz
