// The status item and its menu.
#pragma once

#include <string>

#include "shell/shell.h"

namespace rz {

Status build_tray(App& app);

}  // namespace rz
