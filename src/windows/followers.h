// The windows that follow the mascot (timer badge, emote overlay) and menu-bar mode, as the
// mascot's code sees them. Each does nothing while its window does not exist.
#pragma once

#include "shell/shell.h"

namespace rz {

void sync_badge(App& app, bool visible);
Status place_badge(App& app);
Status place_emote(App& app);
// Whether menu-bar mode shows its strip (windows/menu_bar_mode.cpp).
bool menu_bar_mode_showing(App& app);

}  // namespace rz
