// Monitors and the pointer, in physical pixels of the desktop's global coordinates.
#pragma once

#include <optional>
#include <vector>

#include "shell/types.h"

namespace rz {

class App;

Result<std::vector<DisplayInfo>> shell_available_monitors(App& app);
// The monitor whose bounds hold the point, or none.
Result<std::optional<DisplayInfo>> shell_monitor_from_point(App& app, double x, double y);
std::optional<DisplayInfo> shell_primary_monitor(App& app);
Result<CursorPosition> shell_cursor_position(App& app);

}  // namespace rz
