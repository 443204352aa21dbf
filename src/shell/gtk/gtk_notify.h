// Desktop notifications through libnotify. Main thread only.
#pragma once

#include <string>

#include "shell/types.h"

namespace rz {

// Shows one notification; without a notification service this fails with the D-Bus error text.
Status gtk_notify(const std::string& app_name, const std::string& title, const std::string& body);

}  // namespace rz
