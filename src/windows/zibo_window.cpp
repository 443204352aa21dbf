/*
 * Places, sizes, shows and hides the mascot window, clamping it into the work area of a monitor
 * with a margin of kMargin. place_zibo_window takes the full path: side, corner, monitor, clamp,
 * position, visibility, then the badge, the one-time loading of the main page and the tray checks.
 * The shared placed flag ties it to placement_watchdog, which waits and then places the window at
 * the default corner if no placement has succeeded. Each visibility change goes through sync_badge
 * so the badge follows the mascot.
 */
#include "windows/zibo_window.h"

#include "model/log.h"
#include "windows/followers.h"
#include "windows/geometry.h"
#include "windows/main_window.h"
#include "windows/tray_checks.h"
#include "windows/zibo_state.h"

namespace rz {
namespace {

constexpr double kMargin = 100;
constexpr std::chrono::milliseconds kWatchdogDelay{5000};

// The bottom-right corner of the work area of the monitor under the pointer, for a box of side s.
Result<std::pair<double, double>> default_corner(App& app, double side) {
  const CursorPosition cursor = RZ_TRY(shell_cursor_position(app));
  std::optional<DisplayInfo> monitor = RZ_TRY(shell_monitor_from_point(app, cursor.x, cursor.y));
  // When the pointer is over no monitor, the primary one is used; the call fails only if there is
  // none.
  if (!monitor) monitor = primary_monitor(app);
  if (!monitor) return fail(kNoMonitor);
  const LogicalRect work = logical_work_area(*monitor);
  // The result is the box's top-left, chosen so the box touches the bottom-right edges. Example: a
  // work area at 0,0 of 1920 by 1040 with side 200 gives 1720, 840.
  return std::pair{work.x + work.width - side, work.y + work.height - side};
}

Status show_or_hide(const Window& window, bool visible) {
  return visible ? shell_show_window(window) : shell_hide_window(window);
}

}  // namespace

Status place_zibo_window(App& app, std::optional<double> x, std::optional<double> y, std::optional<uint32_t> size,
                         bool visible) {
  const Window window = RZ_TRY(window_by_label(app, kZiboWindow));

  double side = 0;
  if (size) {
    side = static_cast<double>(*size);
    RZ_TRY(shell_set_window_size(window, side, side));
  } else {
    // Without a size, the current logical outer width becomes the side, and the window is treated
    // as square.
    side = RZ_TRY(logical_outer_rect(window)).width;
  }

  // A place is only taken when both coordinates are given.
  const auto corner = x && y ? std::pair{*x, *y} : RZ_TRY(default_corner(app, side));
  // The monitor is found from the corner itself, so a given place picks its own monitor before
  // being clamped into that monitor's work area.
  const DisplayInfo monitor = RZ_TRY(monitor_at_point(app, corner.first, corner.second));
  const auto [cx, cy] = clamp_into_monitor(logical_work_area(monitor), side, side, corner.first, corner.second, kMargin);

  RZ_TRY(set_window_position(window, cx, cy));
  RZ_TRY(show_or_hide(window, visible));
  sync_badge(app, visible);
  // exchange returns the previous value, so only the first placement sees false. The flag is set
  // only after positioning and visibility have succeeded, so a failed call still leaves the
  // watchdog free to act.
  const bool placed_before = app.states().get<ZiboPlaced>().placed->exchange(true);
  // The main window's page waited so as not to slow the mascot's start.
  if (!placed_before)
    if (Status loading = load_main_page(app); !loading) log_line("could not load the main window's page: {}", loading.error());
  sync_tray_checks(app);
  return ok();
}

void placement_watchdog(App& app, std::shared_ptr<std::atomic<bool>> placed) {
  placement_watchdog(app, std::move(placed), kWatchdogDelay);
}

// Blocks the calling thread for the whole delay, then reads the flag once. If no placement has
// succeeded, it places the window shown at the default corner with its current width.
void placement_watchdog(App& app, std::shared_ptr<std::atomic<bool>> placed, std::chrono::milliseconds delay) {
  thread_sleep(delay);
  if (placed->load()) return;
  log_line(
      "zibo frontend never called place_zibo; showing it at the default position. Check the zibo window's "
      "devtools.");
  if (auto placed_now = place_zibo_window(app, std::nullopt, std::nullopt, std::nullopt, true); !placed_now) {
    log_line("fallback placement failed: {}", placed_now.error());
  }
}

// Unlike set_zibo_visible, this also announces the change on the zibo:visibility event and
// refreshes the tray checks.
Status show_zibo_on_desktop(App& app) {
  const Window window = RZ_TRY(window_by_label(app, kZiboWindow));
  RZ_TRY(shell_show_window(window));
  sync_badge(app, true);
  RZ_TRY(emit_zibo_visibility(app, true));
  sync_tray_checks(app);
  return ok();
}

Status emit_zibo_visibility(App& app, bool visible) { return shell_emit(app, "zibo:visibility", Json(visible)); }

// The current top-left is clamped for the new side into the work area of the monitor under the
// mascot, so a larger size can move the window.
Status set_zibo_size(App& app, const SetZiboSizeArgs& args) {
  const Window window = RZ_TRY(window_by_label(app, kZiboWindow));
  const double side = static_cast<double>(args.size);
  RZ_TRY(shell_set_window_size(window, side, side));
  const LogicalRect rect = RZ_TRY(logical_outer_rect(window));
  const DisplayInfo monitor = RZ_TRY(monitor_under_zibo(app, window));
  const auto [x, y] = clamp_into_monitor(logical_work_area(monitor), side, side, rect.x, rect.y, kMargin);
  return set_window_position(window, x, y);
}

Status set_zibo_visible(App& app, const SetZiboVisibleArgs& args) {
  const Window window = RZ_TRY(window_by_label(app, kZiboWindow));
  RZ_TRY(show_or_hide(window, args.visible));
  sync_badge(app, args.visible);
  return ok();
}

Result<bool> zibo_visible(App& app) {
  const Window window = RZ_TRY(window_by_label(app, kZiboWindow));
  return shell_window_is_visible(window);
}

}  // namespace rz
