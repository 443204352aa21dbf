// The one handler of window events: the windows that follow the mascot, and closing as hiding.
#pragma once

#include "shell/shell.h"

namespace rz {

void handle_window_event(const Window& window, WindowEvent& event);

}  // namespace rz
