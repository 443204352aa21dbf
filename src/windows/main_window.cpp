#include "windows/main_window.h"

#include <fmt/format.h>

#include "app/states.h"
#include "windows/followers.h"
#include "windows/geometry.h"

namespace rz {

Status open_app(App& app, std::optional<std::string> section) {
  auto window = window_by_label(app, "app");
  if (!window) return std::unexpected(std::move(window.error()));
  if (auto done = shell_unminimize_window(*window); !done) return done;
  if (auto done = shell_show_window(*window); !done) return done;
  if (auto done = shell_focus_window(*window); !done) return done;
  if (auto done = shell_emit(app, "app:opened", Json(nullptr)); !done) return done;
  if (section) {
    if (auto done = shell_emit_to(app, "app", "app:section", Json(*section)); !done) return done;
  }
  return ok();
}

void handle_window_event(const Window& window, WindowEvent& event) {
  App& app = window.app();
  switch (event.kind) {
    case WindowEventKind::Moved:
    case WindowEventKind::Resized: {
      if (window.label() != "zibo") return;
      if (shell_get_window(app, "badge")) {
        if (auto placed = place_badge(app); !placed) {
          log_stderr(fmt::format("[ruvelozibo] could not place the timer badge: {}", placed.error()));
        }
      }
      // The overlay follows even when the badge could not.
      if (app.states().get<Emote>().active->load()) {
        if (auto placed = place_emote(app); !placed) {
          log_stderr(fmt::format("[ruvelozibo] could not place the emote overlay: {}", placed.error()));
        }
      }
      return;
    }
    case WindowEventKind::CloseRequested:
      // No window of the program is ever closed while it runs; its page keeps its state.
      shell_prevent_close(event);
      (void)shell_hide_window(window);
      return;
    default:
      return;
  }
}

}  // namespace rz
