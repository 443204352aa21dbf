#include "windows/zibo_window.h"

#include <fmt/format.h>

#include "app/states.h"
#include "tray/tray_icon.h"
#include "windows/followers.h"
#include "windows/geometry.h"

namespace rz {
namespace {

constexpr const char* kZibo = "zibo";
constexpr double kMargin = 100;
constexpr std::chrono::milliseconds kWatchdogDelay{5000};

// The bottom-right corner of the work area of the monitor under the pointer, for a box of side s.
Result<std::pair<double, double>> default_corner(App& app, double side) {
  auto cursor = shell_cursor_position(app);
  if (!cursor) return std::unexpected(std::move(cursor.error()));
  auto under = shell_monitor_from_point(app, cursor->x, cursor->y);
  if (!under) return std::unexpected(std::move(under.error()));
  std::optional<DisplayInfo> monitor = *under;
  if (!monitor) monitor = primary_monitor(app);
  if (!monitor) return fail("no monitor available");
  const LogicalRect work = logical_work_area(*monitor);
  return std::pair{work.x + work.width - side, work.y + work.height - side};
}

Status show_or_hide(const Window& window, bool visible) {
  return visible ? shell_show_window(window) : shell_hide_window(window);
}

}  // namespace

Status place_zibo_window(App& app, std::optional<double> x, std::optional<double> y, std::optional<uint32_t> size,
                         bool visible) {
  auto window = window_by_label(app, kZibo);
  if (!window) return std::unexpected(std::move(window.error()));

  double side = 0;
  if (size) {
    side = static_cast<double>(*size);
    if (auto resized = shell_set_window_size(*window, side, side); !resized) return resized;
  } else {
    auto rect = logical_outer_rect(*window);
    if (!rect) return std::unexpected(std::move(rect.error()));
    side = rect->width;
  }

  // A place is only taken when both coordinates are given.
  std::pair<double, double> corner;
  if (x && y) {
    corner = {*x, *y};
  } else {
    auto fallback = default_corner(app, side);
    if (!fallback) return std::unexpected(std::move(fallback.error()));
    corner = *fallback;
  }

  auto monitor = monitor_at_point(app, corner.first, corner.second);
  if (!monitor) return std::unexpected(std::move(monitor.error()));
  const auto [cx, cy] = clamp_into_monitor(logical_work_area(*monitor), side, side, corner.first, corner.second, kMargin);

  if (auto moved = set_window_position(*window, cx, cy); !moved) return moved;
  if (auto shown = show_or_hide(*window, visible); !shown) return shown;
  sync_badge(app, visible);
  app.states().get<ZiboPlaced>().placed->exchange(true);
  sync_tray_checks(app);
  return ok();
}

void placement_watchdog(App& app, std::shared_ptr<std::atomic<bool>> placed) {
  placement_watchdog(app, std::move(placed), kWatchdogDelay);
}

void placement_watchdog(App& app, std::shared_ptr<std::atomic<bool>> placed, std::chrono::milliseconds delay) {
  thread_sleep(delay);
  if (placed->load()) return;
  log_stderr(
      "[ruvelozibo] zibo frontend never called place_zibo; showing it at the default position. Check the zibo "
      "window's devtools.");
  if (auto placed_now = place_zibo_window(app, std::nullopt, std::nullopt, std::nullopt, true); !placed_now) {
    log_stderr(fmt::format("[ruvelozibo] fallback placement failed: {}", placed_now.error()));
  }
}

Status show_zibo_on_desktop(App& app) {
  auto window = window_by_label(app, kZibo);
  if (!window) return std::unexpected(std::move(window.error()));
  if (auto shown = shell_show_window(*window); !shown) return shown;
  sync_badge(app, true);
  if (auto sent = emit_zibo_visibility(app, true); !sent) return sent;
  sync_tray_checks(app);
  return ok();
}

Status emit_zibo_visibility(App& app, bool visible) { return shell_emit(app, "zibo:visibility", Json(visible)); }

Status set_zibo_size(App& app, const SetZiboSizeArgs& args) {
  auto window = window_by_label(app, kZibo);
  if (!window) return std::unexpected(std::move(window.error()));
  const double side = static_cast<double>(args.size);
  if (auto resized = shell_set_window_size(*window, side, side); !resized) return resized;
  auto rect = logical_outer_rect(*window);
  if (!rect) return std::unexpected(std::move(rect.error()));
  auto monitor = monitor_under_zibo(app, *window);
  if (!monitor) return std::unexpected(std::move(monitor.error()));
  const auto [x, y] = clamp_into_monitor(logical_work_area(*monitor), side, side, rect->x, rect->y, kMargin);
  return set_window_position(*window, x, y);
}

Status set_zibo_visible(App& app, const SetZiboVisibleArgs& args) {
  auto window = window_by_label(app, kZibo);
  if (!window) return std::unexpected(std::move(window.error()));
  if (auto done = show_or_hide(*window, args.visible); !done) return done;
  sync_badge(app, args.visible);
  return ok();
}

Result<bool> zibo_visible(App& app) {
  auto window = window_by_label(app, kZibo);
  if (!window) return std::unexpected(std::move(window.error()));
  return shell_window_is_visible(*window);
}

}  // namespace rz
