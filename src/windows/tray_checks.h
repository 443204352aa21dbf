// The status item's two check marks: where the mascot is, on the desktop or in the menu bar.
#pragma once

#include "shell/shell.h"

namespace rz {

// Registered by the setup hook once the status item exists; read-only afterwards.
struct TrayChecks {
  MenuItem desktop;
  MenuItem menu_bar;
};

// Sets both marks from the mascot's visibility and menu-bar mode; nothing before TrayChecks exists.
void sync_tray_checks(App& app);

}  // namespace rz
