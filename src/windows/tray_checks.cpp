#include "windows/tray_checks.h"

#include "windows/geometry.h"
#include "windows/roam_state.h"

namespace rz {

void sync_tray_checks(App& app) {
  // Anything that places the mascot before the status item exists finds no entries to mark.
  const TrayChecks* checks = app.states().try_get<TrayChecks>();
  if (!checks) return;
  // Unknown counts as shown, so the desktop entry stays checked rather than neither.
  bool visible = true;
  if (auto window = shell_get_window(app, kZiboWindow)) {
    if (auto shown = shell_window_is_visible(*window)) visible = *shown;
  }
  const bool roaming = app.states().get<Roam>().roaming.load();
  (void)menu_item_set_checked(checks->desktop, visible && !roaming);
  (void)menu_item_set_checked(checks->menu_bar, roaming);
}

}  // namespace rz
