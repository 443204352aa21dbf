// Where the menu-bar strip lies (from the status item's place and the monitors' panel bands), the
// window `roam` sized and placed on it, and the free stretch of it the walker may use.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/shell.h"
#include "windows/roam_state.h"

namespace rz {

inline constexpr std::string_view kRoamWindow = "roam";
inline constexpr const char* kMenuBarHidden = "the menu bar is hidden on this screen";

// The payload of "roam:track": the strip's size and the status item's span on it.
struct RoamTrack {
  double w = 0;
  double h = 0;
  std::optional<std::pair<double, double>> home;
  bool operator==(const RoamTrack&) const = default;
};

struct StripGeometry {
  StripRect rect;
  RoamTrack track;
};

// The band of a monitor that serves as its menu bar, in logical points: a top panel when it is 16
// points or taller, else a bottom one of 16 points or more, else the (too thin) top band. With the
// desktop's panels known, the band is a panel of that monitor and reaches as far along its edge
// as that panel does (the widest of its kind); without, it is the work area's top or bottom margin
// across the whole monitor.
struct MenuBarBand {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  bool operator==(const MenuBarBand&) const = default;
};
using Panels = std::optional<std::vector<ScreenPanel>>;
MenuBarBand menu_bar_band(const DisplayInfo& monitor, const Panels& panels = std::nullopt);

// The status item's rectangle in one monitor's logical points, and that monitor.
using IconOnMonitor = std::pair<LogicalRect, DisplayInfo>;
std::optional<IconOnMonitor> icon_on_monitor(const TrayRect& icon, const DisplayInfo& monitor);
std::vector<IconOnMonitor> monitors_under_point(const std::vector<DisplayInfo>& monitors, const TrayRect& icon);

Result<StripGeometry> strip_geometry(App& app);
Result<RoamTrack> place_roam_window(App& app);
Status update_roam_bounds(App& app, bool forced);
Status emit_roam_track(App& app, const RoamTrack& track);
// Asks the user at most once per run, on the first call with `prompt`.
bool accessibility_trusted(App& app, bool prompt);

Json roam_track_json(const RoamTrack& track);
Json roam_bounds_json(const RoamBounds& bounds);
std::string write_roam_track(const RoamTrack& track);
std::string write_roam_bounds(const RoamBounds& bounds);

}  // namespace rz
