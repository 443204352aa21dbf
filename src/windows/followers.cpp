// The timer badge and the emote overlay come later. Until then no window `badge` or `emote` is
// ever created, so nothing follows the mascot and these have no work.
#include "windows/followers.h"

namespace rz {

void sync_badge(App& /*app*/, bool /*visible*/) {}

Status place_badge(App& /*app*/) { return ok(); }

Status place_emote(App& /*app*/) { return ok(); }

}  // namespace rz
