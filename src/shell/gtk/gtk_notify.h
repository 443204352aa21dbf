// Desktop notifications through libnotify, and whether a notification service answers. Main
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "shell/types.h"

namespace rz {

// Shows one notification under the program's name, with its 32 x 32 RGBA icon when one is given;
// without a notification service this fails with the D-Bus error text.
Status gtk_notify(const std::string& app_name, const std::string& title, const std::string& body,
                  std::span<const uint8_t> icon_rgba = {});

// Asks the notification service for its server information, letting the bus start it when it is
// only activatable. `done` runs on the main loop, after at most kNotificationServiceTimeoutMs.
constexpr int kNotificationServiceTimeoutMs = 5000;
void gtk_notification_service(std::function<void(Status)> done);

}  // namespace rz
