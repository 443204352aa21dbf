/*
 * Opens the main window, but shows it only once its page has reported that it mounted. open_app
 * records the requested section in the shared MainWindowPage state and loads the page while it is
 * unmounted. app_ready marks the page mounted and carries out the latest opening that waited. Both
 * release the page lock before calling the shell.
 */
#include "windows/main_window.h"

#include <utility>

#include "windows/geometry.h"
#include "windows/main_window_state.h"

namespace rz {
namespace {

Status show_main_window(App& app, const Window& window, const std::optional<std::string>& section) {
  RZ_TRY(shell_unminimize_window(window));
  RZ_TRY(shell_show_window(window));
  RZ_TRY(shell_focus_window(window));
  RZ_TRY(shell_emit(app, "app:opened", Json(nullptr)));
  // The section goes only to the app window, and only after it is shown and focused.
  if (section) RZ_TRY(shell_emit_to(app, kAppWindow, "app:section", Json(*section)));
  return ok();
}

}  // namespace

Status open_app(App& app, std::optional<std::string> section) {
  const Window window = RZ_TRY(window_by_label(app, kAppWindow));
  bool mounted = false;
  {
    auto page = RZ_TRY(app.states().get<MainWindowPage>().page.lock());
    mounted = page->mounted;
    // Shown only once its page listens, so that the section asked for is the one it shows.
    if (!mounted) page->waiting_open = section;
  }
  // Returns without showing the window; app_ready shows it once the page reports.
  if (!mounted) return shell_load_page(window);
  return show_main_window(app, window, section);
}

Status load_main_page(App& app) { return shell_load_page(RZ_TRY(window_by_label(app, kAppWindow))); }

Status app_ready(App& app) {
  const Window window = RZ_TRY(window_by_label(app, kAppWindow));
  std::optional<std::optional<std::string>> waiting;
  {
    auto page = RZ_TRY(app.states().get<MainWindowPage>().page.lock());
    page->mounted = true;
    // Taking the waiting opening out clears it, so a repeated ready report does not reopen the
    // window. The outer optional is set only if an opening waited; its inner value may still be
    // nullopt for no section.
    waiting = std::exchange(page->waiting_open, std::nullopt);
  }
  if (waiting) return show_main_window(app, window, *waiting);
  return ok();
}

}  // namespace rz
