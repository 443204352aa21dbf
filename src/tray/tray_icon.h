// The status item's picture and check marks.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "commands/records.h"
#include "shell/shell.h"

namespace rz {

Status set_zibo_color(App& app, const SetZiboColorArgs& args);
void refresh_tray_icon(App& app, bool dimmed);
Result<Image> tray_icon_image(std::string_view color, bool dimmed);
// The alpha of one pixel of a dimmed picture; colour channels are kept.
uint8_t dimmed_alpha(uint8_t alpha);
void sync_tray_checks(App& app);

}  // namespace rz
