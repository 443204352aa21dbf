#include "windows/strip_geometry.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "model/log.h"
#include "windows/geometry.h"
#include "windows/tray_picture.h"

namespace rz {
namespace {

constexpr double kLeastBand = 16;     // a thinner band is a hidden (or missing) menu bar
constexpr double kStripInset = 8;     // the strip starts this far in from the monitor's left edge
constexpr double kLeastWidth = 160;
constexpr double kIconBandSlack = 2;  // how far an icon's height may differ from its band's
constexpr double kBoundsGap = 6;      // room left beside the menus and the other status items
constexpr int64_t kStatusItemLayer = 25;

std::atomic<bool> accessibility_prompted{false};

Json number_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// The status item's rectangle, read on the main thread; none whenever it cannot be had.
std::optional<TrayRect> status_item_rect(App& app) {
  auto tray = tray_by_id(app, kTrayId);
  if (!tray) return std::nullopt;
  auto rect = tray_rect(*tray);
  if (!rect) return std::nullopt;
  return *rect;
}

// The strip over `band`, up to `right_end` (or the band's middle) and never beyond the band: a
// band too short for the least strip is as good as none.
Result<StripGeometry> strip_on(const MenuBarBand& band, std::optional<double> right_end,
                               std::optional<std::pair<double, double>> home) {
  StripRect rect{band.left + kStripInset, band.top, 0, band.height};
  if (!(band.height >= kLeastBand)) return fail(kMenuBarHidden);
  const double span = right_end.value_or(band.left + band.width / 2) - rect.x;
  rect.width = std::isnan(span) || span < kLeastWidth ? kLeastWidth : span;
  const double room = band.left + band.width - rect.x;
  if (rect.width > room) rect.width = room;
  if (!(rect.width >= kLeastWidth)) return fail(kMenuBarHidden);
  if (home) home = std::pair{home->first - rect.x, home->second - rect.x};
  return StripGeometry{rect, RoamTrack{rect.width, rect.height, home}};
}

// The desktop's panels; a desktop that cannot be asked tells nothing.
Panels screen_panels(App& app) {
  auto panels = shell_screen_panels(app);
  return panels ? std::move(*panels) : std::nullopt;
}

// The panel of `edge` on `monitor` with the widest stretch along it, in the monitor's points and
// cut to it; a panel belongs to the monitor that holds its centre.
std::optional<MenuBarBand> widest_panel(const DisplayInfo& monitor, const std::vector<ScreenPanel>& panels,
                                        PanelEdge edge) {
  const LogicalRect b = logical_bounds(monitor);
  const double f = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
  std::optional<MenuBarBand> widest;
  for (const ScreenPanel& p : panels) {
    if (p.edge != edge) continue;
    const double x = p.x / f, y = p.y / f, w = p.width / f, h = p.height / f;
    const double cx = x + w / 2, cy = y + h / 2;
    if (!(b.x <= cx && cx < b.x + b.width && b.y <= cy && cy < b.y + b.height)) continue;
    const double left = std::max(x, b.x), right = std::min(x + w, b.x + b.width);
    const MenuBarBand band{left, y, right - left, h};
    if (!widest || band.width > widest->width) widest = band;
  }
  return widest;
}

// The leftmost status item of another program on the strip, as an absolute x.
std::optional<double> leftmost_other_status_item(App& app, const StripRect& strip) {
  const auto windows = shell_on_screen_windows(app);
  if (!windows) return std::nullopt;
  const int64_t own = static_cast<int64_t>(getpid());
  std::optional<double> leftmost;
  for (const ScreenWindow& w : *windows) {
    if (w.layer != kStatusItemLayer) continue;
    if (w.owner_pid && *w.owner_pid == own) continue;  // our own status item and strip
    if (!w.x || !w.y || !w.height) continue;
    if (std::abs(*w.y - strip.y) > 1 || std::abs(*w.height - strip.height) > 2) continue;
    if (!(strip.x - kStripInset <= *w.x && *w.x < strip.x + strip.width)) continue;
    if (!leftmost || *w.x < *leftmost) leftmost = *w.x;
  }
  return leftmost;
}

// The right end of the front program's menus, when the program may read them.
std::optional<double> front_menus_edge(App& app) {
  if (!accessibility_trusted(app, false)) return std::nullopt;
  const auto entries = shell_front_menu_bar(app);
  if (!entries) return std::nullopt;
  std::optional<double> edge;
  for (const MenuBarEntry& entry : *entries) {
    if (!entry.x || !entry.width || !(*entry.width > 0)) continue;
    const double end = *entry.x + *entry.width;
    if (!edge || end > *edge) edge = end;
  }
  return edge;
}

// Halves away from zero; never "-0".
double whole(double value) { return std::round(value) + 0.0; }

double clamp_to(double value, double low, double high) { return std::min(std::max(value, low), high); }

}  // namespace

MenuBarBand menu_bar_band(const DisplayInfo& monitor, const Panels& panels) {
  const LogicalRect bounds = logical_bounds(monitor);
  if (panels) {
    const auto top = widest_panel(monitor, *panels, PanelEdge::Top);
    if (top && top->height >= kLeastBand) return *top;
    const auto bottom = widest_panel(monitor, *panels, PanelEdge::Bottom);
    if (bottom && bottom->height >= kLeastBand) return *bottom;
    return top.value_or(MenuBarBand{bounds.x, bounds.y, bounds.width, 0});
  }
  const LogicalRect work = logical_work_area(monitor);
  const MenuBarBand top{bounds.x, bounds.y, bounds.width, work.y - bounds.y};
  if (top.height >= kLeastBand) return top;
  // Desktops with their only panel at the bottom.
  const double work_bottom = work.y + work.height;
  const MenuBarBand bottom{bounds.x, work_bottom, bounds.width, bounds.y + bounds.height - work_bottom};
  if (bottom.height >= kLeastBand) return bottom;
  return top;
}

std::optional<IconOnMonitor> icon_on_monitor(const TrayRect& icon, const DisplayInfo& monitor) {
  const double f = icon.physical ? monitor.scale_factor : 1.0;
  const LogicalRect rect{icon.x / f, icon.y / f, icon.width / f, icon.height / f};
  const double cx = rect.x + rect.width / 2, cy = rect.y + rect.height / 2;
  const LogicalRect b = logical_bounds(monitor);
  if (b.x <= cx && cx < b.x + b.width && b.y <= cy && cy < b.y + b.height) return IconOnMonitor{rect, monitor};
  return std::nullopt;
}

std::vector<IconOnMonitor> monitors_under_point(const std::vector<DisplayInfo>& monitors, const TrayRect& icon) {
  std::vector<IconOnMonitor> kept;
  for (const DisplayInfo& monitor : monitors)
    if (auto found = icon_on_monitor(icon, monitor)) kept.push_back(std::move(*found));
  return kept;
}

Result<StripGeometry> strip_geometry(App& app) {
  const Panels panels = screen_panels(app);
  if (const auto icon = status_item_rect(app)) {
    if (auto monitors = shell_available_monitors(app)) {
      const auto kept = monitors_under_point(*monitors, *icon);
      if (!kept.empty()) {
        const auto fits = std::ranges::find_if(kept, [&](const IconOnMonitor& k) {
          return std::abs(menu_bar_band(k.second, panels).height - k.first.height) <= kIconBandSlack;
        });
        const auto& [rect, monitor] = fits != kept.end() ? *fits : kept.front();
        const double right = rect.x + rect.width;
        return strip_on(menu_bar_band(monitor, panels), right, std::pair{rect.x, right});
      }
    }
  }
  // Without the status item's place: the left half of the band on the mascot's monitor.
  const Window zibo = RZ_TRY(window_by_label(app, kZiboWindow));
  const DisplayInfo monitor = RZ_TRY(monitor_under_zibo(app, zibo));
  return strip_on(menu_bar_band(monitor, panels), std::nullopt, std::nullopt);
}

Result<RoamTrack> place_roam_window(App& app) {
  const Window roam = RZ_TRY(window_by_label(app, kRoamWindow));
  StripGeometry geometry = RZ_TRY(strip_geometry(app));
  const StripRect& r = geometry.rect;
  RZ_TRY(shell_set_window_size(roam, r.width, r.height));
  RZ_TRY(set_window_position(roam, r.x, r.y));
  *RZ_TRY(app.states().get<Roam>().strip_rect.lock()) = r;
  return std::move(geometry.track);
}

Status update_roam_bounds(App& app, bool forced) {
  Roam& roam = app.states().get<Roam>();
  StripRect strip;
  {
    auto cached = RZ_TRY(roam.strip_rect.lock());
    if (!*cached) return ok();
    strip = **cached;
  }

  const std::optional<double> other = leftmost_other_status_item(app, strip);
  std::optional<double> edge = front_menus_edge(app);
  if (auto cached = roam.menus_edge.lock()) {
    if (edge) **cached = edge;
    else edge = **cached;
  }

  const double right = clamp_to(other ? *other - strip.x - kBoundsGap : strip.width, 0, strip.width);
  double left = right / 2;
  if (edge) {
    const double candidate = *edge - strip.x + kBoundsGap;
    if (0 <= candidate && candidate < right) left = candidate;
  }
  const RoamBounds bounds{clamp_to(left, 0, right), right};

  // Held while logging and sending, so the bounds kept and the bounds sent change together.
  auto last = RZ_TRY(roam.last_bounds.lock());
  if (!forced && *last && **last == bounds) return ok();
  *last = bounds;
  log_line("zibo may walk {:.0f}..{:.0f} of the {:.0f} pt strip", whole(bounds.left), whole(bounds.right),
           whole(strip.width));
  return shell_emit_to(app, kRoamWindow, "roam:bounds", roam_bounds_json(bounds));
}

Status emit_roam_track(App& app, const RoamTrack& track) {
  return shell_emit_to(app, kRoamWindow, "roam:track", roam_track_json(track));
}

bool accessibility_trusted(App& app, bool prompt) {
  const bool ask = prompt && !accessibility_prompted.exchange(true);
  return shell_accessibility_trusted(app, ask);
}

Json roam_track_json(const RoamTrack& track) {
  Json home = nullptr;
  if (track.home) home = Json::array({number_or_null(track.home->first), number_or_null(track.home->second)});
  return Json{{"w", number_or_null(track.w)}, {"h", number_or_null(track.h)}, {"home", std::move(home)}};
}

Json roam_bounds_json(const RoamBounds& bounds) {
  return Json{{"left", number_or_null(bounds.left)}, {"right", number_or_null(bounds.right)}};
}

std::string write_roam_track(const RoamTrack& track) { return roam_track_json(track).dump(); }

std::string write_roam_bounds(const RoamBounds& bounds) { return roam_bounds_json(bounds).dump(); }

}  // namespace rz
