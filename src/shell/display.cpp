// Monitors and the pointer, asked of the backend on the main thread.
#include "shell/display.h"

#include "shell/backend.h"

namespace rz {

Result<std::vector<DisplayInfo>> shell_available_monitors(App& app) {
  return on_main(app, [&] { return app_hooks(app).available_monitors_impl(); });
}

// Each call asks the backend for the full monitor list, then returns the first monitor whose
// bounds hold the point. Bounds are half-open: a monitor at x 0 with width 1920 does not hold x
// 1920, so two touching monitors never both match.
Result<std::optional<DisplayInfo>> shell_monitor_from_point(App& app, double x, double y) {
  const std::vector<DisplayInfo> monitors = RZ_TRY(shell_available_monitors(app));
  for (const DisplayInfo& m : monitors) {
    const double left = m.position.x, top = m.position.y;
    if (x >= left && x < left + m.size.width && y >= top && y < top + m.size.height)
      return std::optional<DisplayInfo>(m);
  }
  // A point on no monitor, such as one in a gap between monitors, gives an empty optional, not an
  // error.
  return std::optional<DisplayInfo>();
}

std::optional<DisplayInfo> shell_primary_monitor(App& app) {
  return on_main(app, [&] { return app_hooks(app).primary_monitor_impl(); });
}

Result<CursorPosition> shell_cursor_position(App& app) {
  return on_main(app, [&] { return app_hooks(app).cursor_position_impl(); });
}

}  // namespace rz
