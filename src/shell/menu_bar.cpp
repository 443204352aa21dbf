// The desktop's menu bar beyond the monitors. The window list and the menus are read on the
// calling thread: the watch loop asks every pass and must not wait for the main thread for them.
// The panels are the desktop's windows, which only the main thread may ask about.
#include "shell/menu_bar.h"

#include "shell/backend.h"

namespace rz {

std::optional<std::vector<ScreenWindow>> shell_on_screen_windows(App& app) {
  return app_hooks(app).on_screen_windows_impl();
}

bool shell_accessibility_trusted(App& app, bool prompt) { return app_hooks(app).accessibility_trusted_impl(prompt); }

std::optional<std::vector<MenuBarEntry>> shell_front_menu_bar(App& app) { return app_hooks(app).front_menu_bar_impl(); }

}  // namespace rz

namespace rz {

Result<std::optional<std::vector<ScreenPanel>>> shell_screen_panels(App& app) {
  return on_main(app, [&]() -> Result<std::optional<std::vector<ScreenPanel>>> { return app_hooks(app).screen_panels_impl(); });
}

}  // namespace rz
