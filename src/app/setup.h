// The setup hook, run once when the event loop is ready.
#pragma once

#include "shell/shell.h"

namespace rz {

Status setup_app(App& app);

}  // namespace rz
