// The menu bar beyond the monitors on X11: other programs' status items live inside the panel's
// tray and the front program's menus live inside its own window, and neither can be read from
// outside, so the desktop gives no window list, no menus and never trusts the program for them.
#include "shell/gtk/gtk_app.h"

namespace rz {

std::optional<std::vector<ScreenWindow>> GtkApp::on_screen_windows_impl() { return std::nullopt; }

bool GtkApp::accessibility_trusted_impl(bool /*prompt*/) { return false; }

std::optional<std::vector<MenuBarEntry>> GtkApp::front_menu_bar_impl() { return std::nullopt; }

}  // namespace rz
