// Window operations, display queries and the run-time window builder. Backends answer for a
// missing window with "window '{label}' does not exist" and carry the work to the main thread.
#include <cmath>

#include <fmt/format.h>

#include "shell/shell.h"

namespace rz {

std::optional<Window> shell_get_window(App& app, std::string_view label) {
  std::string name(label);
  if (!app.has_window_impl(name)) return std::nullopt;
  return Window(app, std::move(name));
}

Status shell_show_window(const Window& window) { return window.app().show_window_impl(window.label()); }
Status shell_hide_window(const Window& window) { return window.app().hide_window_impl(window.label()); }
Status shell_unminimize_window(const Window& window) { return window.app().unminimize_window_impl(window.label()); }
Status shell_focus_window(const Window& window) { return window.app().focus_window_impl(window.label()); }

Status shell_set_window_size(const Window& window, double width, double height) {
  if (!(width >= 0) || !(height >= 0) || !std::isfinite(width) || !std::isfinite(height)) return fail(fmt::format("invalid window size {} x {}", width, height));
  return window.app().set_window_size_impl(window.label(), width, height);
}

Status shell_set_window_position(const Window& window, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return fail(fmt::format("invalid window position {}, {}", x, y));
  return window.app().set_window_position_impl(window.label(), x, y);
}

Status shell_set_ignore_cursor_events(const Window& window, bool ignore) {
  return window.app().set_ignore_cursor_events_impl(window.label(), ignore);
}

Status shell_set_window_level(const Window& window, int level) {
  return window.app().set_window_level_impl(window.label(), level);
}

void shell_prevent_close(WindowEvent& event) { event.close_prevented = true; }

Result<bool> shell_window_is_visible(const Window& window) { return window.app().window_is_visible_impl(window.label()); }
Result<PhysicalPosition> shell_window_outer_position(const Window& window) {
  return window.app().window_outer_position_impl(window.label());
}
Result<PhysicalSize> shell_window_outer_size(const Window& window) {
  return window.app().window_outer_size_impl(window.label());
}
Result<double> shell_window_scale_factor(const Window& window) {
  return window.app().window_scale_factor_impl(window.label());
}
Result<std::optional<DisplayInfo>> shell_window_current_monitor(const Window& window) {
  return window.app().window_current_monitor_impl(window.label());
}

Result<std::vector<DisplayInfo>> shell_available_monitors(App& app) { return app.available_monitors_impl(); }
Result<std::optional<DisplayInfo>> shell_monitor_from_point(App& app, double x, double y) {
  return app.monitor_from_point_impl(x, y);
}
std::optional<DisplayInfo> shell_primary_monitor(App& app) { return app.primary_monitor_impl(); }
Result<CursorPosition> shell_cursor_position(App& app) { return app.cursor_position_impl(); }

WindowBuilder shell_window_builder_new(App& app, std::string label, std::string page) {
  WindowBuilder builder;
  builder.app = &app;
  builder.attrs.label = std::move(label);
  builder.attrs.page = std::move(page);
  return builder;
}

void shell_window_builder_title(WindowBuilder& builder, std::string title) { builder.attrs.title = std::move(title); }

void shell_window_builder_parent(WindowBuilder& builder, const Window& parent) { builder.attrs.parent = parent.label(); }

Result<Window> shell_window_builder_build(WindowBuilder builder) {
  if (!builder.app) return fail("the window builder has no application");
  App& app = *builder.app;
  const std::string& label = builder.attrs.label;
  // Labels name windows in events and commands: the same characters as event names.
  if (!is_valid_event_name(label)) return fail(fmt::format("invalid window label '{}'", label));
  if (app.has_window_impl(label)) return fail(fmt::format("a window with label '{}' already exists", label));
  if (builder.attrs.parent && !app.has_window_impl(*builder.attrs.parent))
    return fail(fmt::format("window '{}' does not exist", *builder.attrs.parent));
  if (Status made = app.create_window_impl(builder.attrs); !made) return fail(made.error());
  return Window(app, label);
}

}  // namespace rz
