/*
 * Creates, sizes and places the timer badge next to the mascot window. Three conditions decide
 * whether it shows: `wanted`, set by show and hide; `sized`, set once its page reports a size
 * through `set_badge_size`; and the mascot's visibility. `show_badge`, `set_badge_size` and
 * `sync_badge` each test all three before showing it. `place_badge` centres it above the mascot,
 * or below when there is no room above, clamps it into the work area, and tells the badge page
 * when that side changes.
 */
#include "windows/badge.h"

#include <algorithm>
#include <cmath>

#include "model/log.h"
#include "windows/followers.h"
#include "windows/geometry.h"

namespace rz {
namespace {

Badge& badge_state(App& app) { return app.states().get<Badge>(); }

// The badge only shows beside a visible mascot.
Status show_if_zibo_visible(App& app, const Window& badge) {
  const Window zibo = RZ_TRY(window_by_label(app, kZiboWindow));
  // A hidden mascot leaves the badge as it is; failing to read the mascot's visibility is returned
  // as an error.
  if (RZ_TRY(shell_window_is_visible(zibo))) RZ_TRY(shell_show_window(badge));
  return ok();
}

Result<Window> create_badge_window(App& app) {
  const Window zibo = RZ_TRY(window_by_label(app, kZiboWindow));
  const Window badge = RZ_TRY(shell_window_builder_build(badge_window_builder(app, zibo, badge_size(app))));
  RZ_TRY(shell_hide_window(badge));
  return badge;
}

bool within_dead_band(const LogicalRect& current, double x, double y) {
  // Both axes must be within one logical unit: current (100.4, 50) against target (101, 50) skips
  // the move.
  return std::abs(current.x - x) <= kBadgeDeadBand && std::abs(current.y - y) <= kBadgeDeadBand;
}

}  // namespace

WindowBuilder badge_window_builder(App& app, const Window& zibo, BadgeSize size) {
  WindowBuilder builder = shell_window_builder_new(app, std::string(kBadgeWindow), "badge.html");
  shell_window_builder_title(builder, "Ruvelo Zibo — Timer");
  shell_window_builder_parent(builder, zibo);
  WindowSpec& a = builder.attrs;
  a.width = size.width;
  a.height = size.height;
  a.visible = false;
  a.transparent = true;
  a.decorations = false;
  a.shadow = false;
  a.resizable = false;
  a.minimizable = false;
  a.maximizable = false;
  a.closable = false;
  a.always_on_top = true;
  a.always_on_bottom = false;
  a.focused = false;
  a.focusable = false;
  a.webview_focus = false;
  a.accept_first_mouse = true;
  a.visible_on_all_workspaces = true;
  return builder;
}

Status show_badge(App& app) {
  Badge& state = badge_state(app);
  // Set before anything can fail, so a later `set_badge_size` or `sync_badge` shows the badge even
  // if this call returns an error.
  state.wanted.exchange(true);
  std::optional<Window> badge = shell_get_window(app, kBadgeWindow);
  // Created on the first show only; later calls reuse the existing window.
  if (!badge) badge = RZ_TRY(create_badge_window(app));
  // Until its page has measured itself the badge would show at a guessed size.
  if (!state.sized.load()) return ok();
  RZ_TRY(place_badge(app));
  return show_if_zibo_visible(app, *badge);
}

Status hide_badge(App& app) {
  badge_state(app).wanted.exchange(false);
  if (auto badge = shell_get_window(app, kBadgeWindow)) RZ_TRY(shell_hide_window(*badge));
  return ok();
}

Status set_badge_size(App& app, const SetBadgeSizeArgs& args) {
  if (!std::isfinite(args.width) || !std::isfinite(args.height)) return fail("badge size must be a finite number");
  Badge& state = badge_state(app);
  BadgeSize stored;
  {
    auto size = RZ_TRY(state.size.lock());
    // Each axis is clamped separately: a reported 500×10 is stored as 360×10.
    size->width = std::clamp(args.width, 1.0, kBadgeMaxSize.width);
    size->height = std::clamp(args.height, 1.0, kBadgeMaxSize.height);
    stored = *size;
  }
  state.sized.exchange(true);
  auto badge = shell_get_window(app, kBadgeWindow);
  if (!badge) return ok();
  // The size is applied and the badge placed even while it is hidden, so a later show appears at
  // the right spot.
  RZ_TRY(shell_set_window_size(*badge, stored.width, stored.height));
  RZ_TRY(place_badge(app));
  // Put away or parked, the badge takes its new size but stays hidden.
  if (!state.wanted.load()) return ok();
  return show_if_zibo_visible(app, *badge);
}

BadgeSize badge_size(App& app) {
  auto size = badge_state(app).size.lock();
  if (!size) return BadgeSize{};
  return **size;
}

Status emit_badge_below(App& app, bool below) {
  return shell_emit_to(app, kBadgeWindow, "badge:below", Json(below));
}

void sync_badge(App& app, bool mascot_visible) {
  auto badge = shell_get_window(app, kBadgeWindow);
  if (!badge) return;
  const Badge& state = badge_state(app);
  Status followed = [&]() -> Status {
    if (mascot_visible && state.wanted.load() && state.sized.load()) {
      RZ_TRY(place_badge(app));
      return shell_show_window(*badge);
    }
    return shell_hide_window(*badge);
  }();
  // Errors are only logged here, because this function returns nothing to its caller.
  if (!followed) log_line("could not follow the zibo with the badge: {}", followed.error());
}

Status place_badge(App& app) {
  auto badge = shell_get_window(app, kBadgeWindow);
  if (!badge) return ok();
  const Window zibo = RZ_TRY(window_by_label(app, kZiboWindow));
  const LogicalRect z = RZ_TRY(logical_outer_rect(zibo));
  const LogicalRect work = logical_work_area(RZ_TRY(monitor_under_zibo(app, zibo)));
  const BadgeSize size = badge_size(app);

  // Example: mascot top 200, badge height 24, gap 6 gives above = 170; with the work area's top at
  // 180, the badge goes below, at z.y + z.height + 6.
  const double above = z.y - size.height - kBadgeGap;
  // A badge whose top lies exactly on the work area's top edge still fits above.
  const bool below = above < work.y;
  // Centred on the mascot: mascot x 100 and width 120 with a badge 74 wide gives x = 100 + 23 =
  // 123.
  const double wanted_x = z.x + (z.width - size.width) * 0.5;
  const double wanted_y = below ? z.y + z.height + kBadgeGap : above;
  // Zero margin, so the badge may touch the work area's edges.
  const auto [x, y] = clamp_into_monitor(work, size.width, size.height, wanted_x, wanted_y, 0);

  // Where the badge cannot be asked, it is moved all the same.
  if (auto current = logical_outer_rect(*badge); current && within_dead_band(*current, x, y)) return ok();
  RZ_TRY(set_window_position(*badge, x, y));
  // `exchange` returns the old side, so the page hears only of a change, and only after the move.
  if (badge_state(app).below.exchange(below) != below) RZ_TRY(emit_badge_below(app, below));
  return ok();
}

}  // namespace rz
