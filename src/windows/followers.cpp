// The emote overlay and the menu-bar strip come later. Until then no window `emote` or `roam` is
// ever created, so nothing follows the mascot and these have no work. The badge: windows/badge.cpp.
#include "windows/followers.h"

#include "windows/roam_state.h"

namespace rz {

Status place_emote(App& /*app*/) { return ok(); }

// Without the strip window, menu-bar mode shows whenever it is on.
bool menu_bar_mode_showing(App& app) { return app.states().get<Roam>().roaming.load(); }

}  // namespace rz
