/*
 * Converts the shell's physical window and monitor geometry into logical units by dividing by the
 * scale factor, and finds the monitor the mascot stands on. `monitor_under_zibo` asks the shell
 * first, then falls back on the monitor containing the window's centre, then on the primary
 * monitor. `clamp_into_monitor` keeps a box inside an area, one axis at a time.
 */
#include "windows/geometry.h"

#include <algorithm>

#include <fmt/format.h>

namespace rz {

Result<Window> window_by_label(App& app, std::string_view label) {
  if (auto window = shell_get_window(app, label)) return *window;
  return fail(fmt::format("window '{}' does not exist", label));
}

Result<LogicalRect> logical_outer_rect(const Window& window) {
  const double f = RZ_TRY(shell_window_scale_factor(window));
  const PhysicalPosition position = RZ_TRY(shell_window_outer_position(window));
  const PhysicalSize size = RZ_TRY(shell_window_outer_size(window));
  // Example: at scale 2, a 400×300 physical window at (200, 100) is 200×150 at (100, 50).
  return LogicalRect{position.x / f, position.y / f, size.width / f, size.height / f};
}

LogicalRect logical_bounds(const DisplayInfo& monitor) {
  const double f = monitor.scale_factor;
  return LogicalRect{monitor.position.x / f, monitor.position.y / f, monitor.size.width / f,
                     monitor.size.height / f};
}

LogicalRect logical_work_area(const DisplayInfo& monitor) {
  const double f = monitor.scale_factor;
  return LogicalRect{monitor.work_position.x / f, monitor.work_position.y / f, monitor.work_size.width / f,
                     monitor.work_size.height / f};
}

std::optional<DisplayInfo> primary_monitor(App& app) { return shell_primary_monitor(app); }

Result<DisplayInfo> monitor_at_point(App& app, double x, double y) {
  for (const DisplayInfo& monitor : RZ_TRY(shell_available_monitors(app))) {
    const LogicalRect r = logical_bounds(monitor);
    // Half-open, so a point on a shared edge belongs to the monitor on its right (below).
    if (r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height) return monitor;
  }
  if (auto primary = primary_monitor(app)) return *primary;
  return fail(kNoMonitor);
}

Result<DisplayInfo> monitor_under_zibo(App& app, const Window& window) {
  auto current = shell_window_current_monitor(window);
  // When the shell reports no monitor or fails, the window's centre decides.
  if (current && *current) return **current;
  const LogicalRect rect = RZ_TRY(logical_outer_rect(window));
  return monitor_at_point(app, rect.x + rect.width * 0.5, rect.y + rect.height * 0.5);
}

std::pair<double, double> clamp_into_monitor(const LogicalRect& area, double box_width, double box_height, double x,
                                             double y, double margin) {
  auto axis = [margin](double start, double extent, double box, double value) {
    // The inset is the margin, but never more than half the spare room: area 100, box 90 and
    // margin 10 give an inset of 5, which centres the box.
    const double inset = std::min(margin, std::max(0.0, (extent - box) * 0.5));
    const double low = start + inset;
    // A box larger than the area gets high equal to low, so it is pinned to the start edge: area
    // 0..100 with box 150 gives 0.
    const double high = std::max(start + extent - box - inset, low);
    if (value < low) return low;
    if (value > high) return high;
    return value;
  };
  return {axis(area.x, area.width, box_width, x), axis(area.y, area.height, box_height, y)};
}

Status set_window_position(const Window& window, double x, double y) { return shell_set_window_position(window, x, y); }

}  // namespace rz
