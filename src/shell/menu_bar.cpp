// The desktop's menu bar beyond the monitors. The window list and the menus are read on the
// calling thread: the watch loop asks every pass and must not wait for the main thread for them.
// The panels are the desktop's windows, which only the main thread may ask about.
#include "shell/menu_bar.h"

#include <algorithm>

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

namespace rz {

DisplayInfo with_work_area_of_panels(DisplayInfo monitor, const std::vector<ScreenPanel>& panels) {
  const int64_t mx = monitor.position.x, my = monitor.position.y;
  const int64_t mright = mx + monitor.size.width, mbottom = my + monitor.size.height;
  int64_t left = mx, top = my, right = mright, bottom = mbottom;
  for (const ScreenPanel& p : panels) {
    const int64_t px = p.x, py = p.y, pright = px + p.width, pbottom = py + p.height;
    if (!(px < mright && mx < pright && py < mbottom && my < pbottom)) continue;
    switch (p.edge) {
      case PanelEdge::Top: top = std::max(top, pbottom); break;
      case PanelEdge::Bottom: bottom = std::min(bottom, py); break;
      case PanelEdge::Left: left = std::max(left, pright); break;
      case PanelEdge::Right: right = std::min(right, px); break;
    }
  }
  if (!(left < right && top < bottom)) return monitor;
  monitor.work_position = {static_cast<int32_t>(left), static_cast<int32_t>(top)};
  monitor.work_size = {static_cast<uint32_t>(right - left), static_cast<uint32_t>(bottom - top)};
  return monitor;
}

}  // namespace rz
