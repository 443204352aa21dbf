// The timer badge and the menu-bar strip come later. Until then no window `badge` or `roam` is
// ever created, so nothing follows the mascot and these have no work. (The overlay: emote.cpp.)
#include "windows/followers.h"

#include "windows/roam_state.h"

namespace rz {

void sync_badge(App& /*app*/, bool /*visible*/) {}

Status place_badge(App& /*app*/) { return ok(); }

// Without the strip window, menu-bar mode shows whenever it is on.
bool menu_bar_mode_showing(App& app) { return app.states().get<Roam>().roaming.load(); }

}  // namespace rz
