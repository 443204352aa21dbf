// The program's windows: operations and queries by label, window events and the run-time builder.
// Every operation on a window that does not exist fails with `window_missing_error`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/config.h"
#include "shell/types.h"

namespace rz {

class App;

enum class WindowEventKind { Moved, Resized, CloseRequested, Focused, ScaleFactorChanged, Destroyed, Other };
struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Other;
  PhysicalPosition position;  // Moved
  PhysicalSize size;          // Resized
  bool close_prevented = false;
};

class Window {
 public:
  Window(App& app, std::string label) : app_(&app), label_(std::move(label)) {}
  App& app() const { return *app_; }
  const std::string& label() const { return label_; }

 private:
  App* app_;
  std::string label_;
};

struct WindowBuilder {
  App* app = nullptr;
  WindowSpec attrs;
};

// "window '{label}' does not exist"
std::unexpected<std::string> window_missing_error(std::string_view label);

std::optional<Window> shell_get_window(App& app, std::string_view label);
Status shell_show_window(const Window& window);
// Starts loading the page of a window built with defer_page; nothing for a page loaded already.
Status shell_load_page(const Window& window);
Status shell_hide_window(const Window& window);
Status shell_unminimize_window(const Window& window);
Status shell_focus_window(const Window& window);
// Logical sizes and places; a size of 0 is applied (the desktop may keep 1 pixel).
Status shell_set_window_size(const Window& window, double width, double height);
Status shell_set_window_position(const Window& window, double x, double y);
Status shell_set_ignore_cursor_events(const Window& window, bool ignore);
Status shell_set_window_level(const Window& window, int level);
// The user drags the window with the pointer from where it is now.
Status shell_start_dragging(const Window& window);
void shell_prevent_close(WindowEvent& event);
Result<bool> shell_window_is_visible(const Window& window);
Result<PhysicalPosition> shell_window_outer_position(const Window& window);
Result<PhysicalSize> shell_window_outer_size(const Window& window);
Result<double> shell_window_scale_factor(const Window& window);
Result<std::optional<DisplayInfo>> shell_window_current_monitor(const Window& window);

WindowBuilder shell_window_builder_new(App& app, std::string label, std::string page);
void shell_window_builder_title(WindowBuilder& builder, std::string title);
void shell_window_builder_parent(WindowBuilder& builder, const Window& parent);
Result<Window> shell_window_builder_build(WindowBuilder builder);

}  // namespace rz
