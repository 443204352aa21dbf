// The timer badge: a small window of its own next to the mascot, created on the first
// `show_badge`, shown once its page has reported its size, and never destroyed. `sync_badge` and
// `place_badge`, which the mascot's code calls, are declared in windows/followers.h.
#pragma once

#include "shell/shell.h"
#include "windows/badge_state.h"

namespace rz {

inline constexpr double kBadgeGap = 6;
inline constexpr double kBadgeDeadBand = 1;
inline constexpr BadgeSize kBadgeMaxSize{360, 460};

Status show_badge(App& app);
Status hide_badge(App& app);
Status set_badge_size(App& app, const SetBadgeSizeArgs& args);
// The stored size; the size at start when its lock is poisoned.
BadgeSize badge_size(App& app);
Status emit_badge_below(App& app, bool below);
// The attributes of the badge window, at `size`, owned by the mascot window.
WindowBuilder badge_window_builder(App& app, const Window& zibo, BadgeSize size);

}  // namespace rz
