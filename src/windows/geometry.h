// Window geometry shared by the mascot, badge, emote and strip windows. Logical points throughout.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "shell/shell.h"

namespace rz {

// The labels of the windows the configuration declares.
inline constexpr std::string_view kZiboWindow = "zibo";
inline constexpr std::string_view kAppWindow = "app";
// Created later by the features that follow the mascot.
inline constexpr std::string_view kBadgeWindow = "badge";

inline constexpr const char* kNoMonitor = "no monitor available";

Result<Window> window_by_label(App& app, std::string_view label);
Result<LogicalRect> logical_outer_rect(const Window& window);
Result<DisplayInfo> monitor_at_point(App& app, double x, double y);
std::optional<DisplayInfo> primary_monitor(App& app);
Result<DisplayInfo> monitor_under_zibo(App& app, const Window& window);
LogicalRect logical_bounds(const DisplayInfo& monitor);
LogicalRect logical_work_area(const DisplayInfo& monitor);
std::pair<double, double> clamp_into_monitor(const LogicalRect& area, double box_width, double box_height, double x,
                                             double y, double margin);
Status set_window_position(const Window& window, double x, double y);

}  // namespace rz
