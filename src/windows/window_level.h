// Native window levels in the desktop's numbering (2 above floating windows, 25 status items).
#pragma once

#include "shell/shell.h"

namespace rz {

Status set_window_level(const Window& window, int level);

}  // namespace rz
