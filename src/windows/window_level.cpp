/*
 * Passes the level to the shell unchanged, with no check of its own.
 */
#include "windows/window_level.h"

namespace rz {

Status set_window_level(const Window& window, int level) { return shell_set_window_level(window, level); }

}  // namespace rz
