// Events to pages: a checked name and a JSON payload, to every page or to one window's pages.
#pragma once

#include <string_view>

#include "shell/types.h"

namespace rz {

class App;

bool is_valid_event_name(std::string_view name);
// Never waits for the main thread: from another thread the delivery is posted.
Status shell_emit(App& app, std::string_view name, const Json& payload);
Status shell_emit_to(App& app, std::string_view label, std::string_view name, const Json& payload);

}  // namespace rz
