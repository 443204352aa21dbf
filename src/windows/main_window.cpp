#include "windows/main_window.h"

#include "windows/geometry.h"

namespace rz {

Status open_app(App& app, std::optional<std::string> section) {
  const Window window = RZ_TRY(window_by_label(app, kAppWindow));
  RZ_TRY(shell_unminimize_window(window));
  RZ_TRY(shell_show_window(window));
  RZ_TRY(shell_focus_window(window));
  RZ_TRY(shell_emit(app, "app:opened", Json(nullptr)));
  if (section) RZ_TRY(shell_emit_to(app, kAppWindow, "app:section", Json(*section)));
  return ok();
}

}  // namespace rz
