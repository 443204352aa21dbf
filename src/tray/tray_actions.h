// What the status item's entries do when chosen.
#pragma once

#include <functional>
#include <string>

#include "shell/shell.h"

namespace rz {

// Switching menu-bar mode on and off; the program's own is `menu_bar_switch()`.
struct MenuBarSwitch {
  std::function<Status(App&)> start;
  std::function<Status(App&)> stop;
};

MenuBarSwitch menu_bar_switch();

// The status item's menu handler. Runs on the main thread; failures are logged.
void on_tray_menu(App& app, const std::string& id);
// The same with the switch of menu-bar mode given.
void tray_action(App& app, const std::string& id, const MenuBarSwitch& mode);

}  // namespace rz
