#include "windows/window_events.h"

#include "model/log.h"
#include "windows/emote_state.h"
#include "windows/followers.h"
#include "windows/geometry.h"

namespace rz {

void handle_window_event(const Window& window, WindowEvent& event) {
  App& app = window.app();
  switch (event.kind) {
    case WindowEventKind::Moved:
    case WindowEventKind::Resized: {
      if (window.label() != kZiboWindow) return;
      if (shell_get_window(app, kBadgeWindow)) {
        if (auto placed = place_badge(app); !placed) log_line("could not place the timer badge: {}", placed.error());
      }
      // The overlay follows even when the badge could not.
      if (app.states().get<Emote>().active.load()) {
        if (auto placed = place_emote(app); !placed) log_line("could not place the emote overlay: {}", placed.error());
      }
      return;
    }
    case WindowEventKind::CloseRequested:
      // No window of the program is ever closed while it runs; its page keeps its state. Only the
      // main window can be closed by the user, which hides it; the mascot and the windows that go
      // with it refuse a window manager's close (wmctrl -c, Alt+F4, a task switcher) and stay.
      shell_prevent_close(event);
      if (window.label() == kAppWindow) (void)shell_hide_window(window);
      return;
    default:
      return;
  }
}

}  // namespace rz
