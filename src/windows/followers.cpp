// The menu-bar strip comes later. Until then no window `roam` is ever created, so nothing
// follows the mascot there. The badge: windows/badge.cpp; the overlay: windows/emote.cpp.
#include "windows/followers.h"

#include "windows/roam_state.h"

namespace rz {

// Without the strip window, menu-bar mode shows whenever it is on.
bool menu_bar_mode_showing(App& app) { return app.states().get<Roam>().roaming.load(); }

}  // namespace rz
