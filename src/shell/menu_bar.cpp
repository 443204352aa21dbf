// The desktop's menu bar beyond the monitors. Read on the calling thread: the watch loop asks
// every pass and must not wait for the main thread for it.
#include "shell/menu_bar.h"

#include "shell/backend.h"

namespace rz {

std::optional<std::vector<ScreenWindow>> shell_on_screen_windows(App& app) {
  return app_hooks(app).on_screen_windows_impl();
}

bool shell_accessibility_trusted(App& app, bool prompt) { return app_hooks(app).accessibility_trusted_impl(prompt); }

std::optional<std::vector<MenuBarEntry>> shell_front_menu_bar(App& app) { return app_hooks(app).front_menu_bar_impl(); }

}  // namespace rz
