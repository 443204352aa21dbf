// Launch at login: an XDG autostart entry.
#pragma once

#include "shell/types.h"

namespace rz {

class App;

Status autostart_enable(App& app);
Status autostart_disable(App& app);
Result<bool> autostart_is_enabled(App& app);

}  // namespace rz
