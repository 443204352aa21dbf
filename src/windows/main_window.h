// Opening the main window, and the one window-event handler.
#pragma once

#include <optional>
#include <string>

#include "shell/shell.h"

namespace rz {

Status open_app(App& app, std::optional<std::string> section);
void handle_window_event(const Window& window, WindowEvent& event);

}  // namespace rz
