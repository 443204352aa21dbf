// Window operations and the run-time window builder: the checks every backend shares, then the
// backend's hook on the main thread.
#include "shell/windows.h"

#include <cmath>

#include <fmt/format.h>

#include "shell/backend.h"
#include "shell/events.h"

namespace rz {
namespace {

// The hook `op` of the window's backend, on the main thread.
template <class Op>
auto window_op(const Window& window, Op op) {
  // `op`'s return type (Status, or Result of a value) becomes `window_op`'s return type. It is
  // whatever `on_main` gives back from running the lambda on the main thread.
  App& app = window.app();
  return on_main(app, [&] { return op(app_hooks(app), window.label()); });
}

}  // namespace

std::unexpected<std::string> window_missing_error(std::string_view label) {
  return fail(fmt::format("window '{}' does not exist", label));
}

std::optional<Window> shell_get_window(App& app, std::string_view label) {
  std::string name(label);
  // The existence check runs on the main thread. A Window holds only the app and the label, so it
  // is not tied to the window's lifetime.
  if (!on_main(app, [&] { return app_hooks(app).has_window_impl(name); })) return std::nullopt;
  return Window(app, std::move(name));
}

Status shell_show_window(const Window& window) {
  return window_op(window, [](AppHooks& hooks, const std::string& label) { return hooks.show_window_impl(label); });
}

Status shell_load_page(const Window& window) {
  return window_op(window, [](AppHooks& hooks, const std::string& label) { return hooks.load_page_impl(label); });
}

Status shell_hide_window(const Window& window) {
  return window_op(window, [](AppHooks& hooks, const std::string& label) { return hooks.hide_window_impl(label); });
}

Status shell_unminimize_window(const Window& window) {
  return window_op(window,
                   [](AppHooks& hooks, const std::string& label) { return hooks.unminimize_window_impl(label); });
}

Status shell_focus_window(const Window& window) {
  return window_op(window, [](AppHooks& hooks, const std::string& label) { return hooks.focus_window_impl(label); });
}

Status shell_set_window_size(const Window& window, double width, double height) {
  // Written as `!(width >= 0)` so that NaN also fails, because every comparison with NaN is false;
  // `isfinite` then rejects infinities. Example: 0 x 0 passes, while -1 x 10 or NaN x 10 fails.
  if (!(width >= 0) || !(height >= 0) || !std::isfinite(width) || !std::isfinite(height))
    return fail(fmt::format("invalid window size {} x {}", width, height));
  return window_op(window, [&](AppHooks& hooks, const std::string& label) {
    return hooks.set_window_size_impl(label, width, height);
  });
}

Status shell_set_window_position(const Window& window, double x, double y) {
  // Negative coordinates are let through; only NaN and infinities are rejected.
  if (!std::isfinite(x) || !std::isfinite(y)) return fail(fmt::format("invalid window position {}, {}", x, y));
  return window_op(window,
                   [&](AppHooks& hooks, const std::string& label) { return hooks.set_window_position_impl(label, x, y); });
}

Status shell_set_ignore_cursor_events(const Window& window, bool ignore) {
  return window_op(window, [&](AppHooks& hooks, const std::string& label) {
    return hooks.set_ignore_cursor_events_impl(label, ignore);
  });
}

Status shell_set_window_level(const Window& window, int level) {
  return window_op(window,
                   [&](AppHooks& hooks, const std::string& label) { return hooks.set_window_level_impl(label, level); });
}

Status shell_start_dragging(const Window& window) {
  return window_op(window, [](AppHooks& hooks, const std::string& label) { return hooks.start_drag_impl(label); });
}

// Only marks the event; no window hook is called here.
void shell_prevent_close(WindowEvent& event) { event.close_prevented = true; }

Result<bool> shell_window_is_visible(const Window& window) {
  return window_op(window, [](AppHooks& hooks, const std::string& label) { return hooks.window_is_visible_impl(label); });
}

Result<PhysicalPosition> shell_window_outer_position(const Window& window) {
  return window_op(window,
                   [](AppHooks& hooks, const std::string& label) { return hooks.window_outer_position_impl(label); });
}

Result<PhysicalSize> shell_window_outer_size(const Window& window) {
  return window_op(window, [](AppHooks& hooks, const std::string& label) { return hooks.window_outer_size_impl(label); });
}

Result<double> shell_window_scale_factor(const Window& window) {
  return window_op(window,
                   [](AppHooks& hooks, const std::string& label) { return hooks.window_scale_factor_impl(label); });
}

Result<std::optional<DisplayInfo>> shell_window_current_monitor(const Window& window) {
  return window_op(window,
                   [](AppHooks& hooks, const std::string& label) { return hooks.window_current_monitor_impl(label); });
}

// The builder keeps a pointer to `app`. Build fails without one, as with a default-constructed
// WindowBuilder.
WindowBuilder shell_window_builder_new(App& app, std::string label, std::string page) {
  WindowBuilder builder;
  builder.app = &app;
  builder.attrs.label = std::move(label);
  builder.attrs.page = std::move(page);
  return builder;
}

void shell_window_builder_title(WindowBuilder& builder, std::string title) { builder.attrs.title = std::move(title); }

// Only the parent's label is stored; whether that window still exists is checked at build time.
void shell_window_builder_parent(WindowBuilder& builder, const Window& parent) { builder.attrs.parent = parent.label(); }

Result<Window> shell_window_builder_build(WindowBuilder builder) {
  if (!builder.app) return fail("the window builder has no application");
  App& app = *builder.app;
  const std::string& label = builder.attrs.label;
  // Labels name windows in events and commands: the same characters as event names.
  if (!is_valid_event_name(label)) return fail(fmt::format("invalid window label '{}'", label));
  // Both existence checks and the creation run in one main-thread call. Nothing else on that
  // thread can run between checking the label and creating the window.
  RZ_TRY(on_main(app, [&]() -> Status {
    AppHooks& hooks = app_hooks(app);
    if (hooks.has_window_impl(label)) return fail(fmt::format("a window with label '{}' already exists", label));
    if (builder.attrs.parent && !hooks.has_window_impl(*builder.attrs.parent))
      return window_missing_error(*builder.attrs.parent);
    return hooks.create_window_impl(builder.attrs);
  }));
  // `label` refers into `builder.attrs`, which is still valid because `builder` is this function's
  // own by-value parameter.
  return Window(app, label);
}

}  // namespace rz
