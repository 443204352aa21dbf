#include "tray/tray_actions.h"

#include "model/log.h"
#include "updater/update_check.h"
#include "windows/followers.h"
#include "windows/geometry.h"
#include "windows/main_window.h"
#include "windows/menu_bar_mode.h"
#include "windows/roam_state.h"
#include "windows/tray_checks.h"
#include "windows/zibo_window.h"

namespace rz {
namespace {

void log_failure(const Status& status) {
  if (!status) log_line("tray action failed: {}", status.error());
}

// The walker is on its way out: the mode is off and the strip still shows.
bool walker_leaving(App& app) {
  if (app.states().get<Roam>().roaming.load()) return false;
  auto strip = shell_get_window(app, "roam");
  if (!strip) return false;
  auto visible = shell_window_is_visible(*strip);
  return visible && *visible;
}

Status zibo_to_desktop(App& app, const MenuBarSwitch& mode) {
  Roam& roam = app.states().get<Roam>();
  // While the mode is on, its strip shown or its page still loading: the mascot comes back once
  // the walker has left and the strip is hidden (at once when nothing shows yet).
  if (menu_bar_mode_showing(app) || roam.roaming.load()) {
    roam.return_to_desktop.store(true);
    RZ_TRY(mode.stop(app));
    // The marks follow the mode, off from now on, and the menu flipped the chosen one itself.
    sync_tray_checks(app);
    return ok();
  }
  // Already leaving: the strip's hiding brings the mascot back, not this second choice.
  if (walker_leaving(app)) {
    roam.return_to_desktop.store(true);
    sync_tray_checks(app);
    return ok();
  }
  const Window zibo = RZ_TRY(window_by_label(app, kZiboWindow));
  if (RZ_TRY(shell_window_is_visible(zibo))) {
    sync_tray_checks(app);
    return ok();
  }
  return show_zibo_on_desktop(app);
}

Status zibo_to_menu_bar(App& app, const MenuBarSwitch& mode) {
  if (menu_bar_mode_showing(app)) {
    sync_tray_checks(app);
    return ok();
  }
  const Window zibo = RZ_TRY(window_by_label(app, kZiboWindow));
  const bool was_visible = RZ_TRY(shell_window_is_visible(zibo));
  if (was_visible) {
    RZ_TRY(shell_hide_window(zibo));
    sync_badge(app, false);
    RZ_TRY(emit_zibo_visibility(app, false));
    sync_tray_checks(app);
  }
  Status started = mode.start(app);
  if (started) return ok();

  // A strip that cannot be placed would leave nothing on screen: switch the mode off again and
  // give the mascot back its place on the desktop.
  log_failure(started);
  log_failure(mode.stop(app));
  if (was_visible) return show_zibo_on_desktop(app);
  sync_tray_checks(app);
  return ok();
}

}  // namespace

MenuBarSwitch menu_bar_switch() {
  return {[](App& app) { return start_roam(app); }, [](App& app) { return stop_roam(app); }};
}

void on_tray_menu(App& app, const std::string& id) { tray_action(app, id, menu_bar_switch()); }

void tray_action(App& app, const std::string& id, const MenuBarSwitch& mode) {
  Status done = ok();
  if (id == "timer" || id == "settings" || id == "reminders") {
    done = open_app(app, id);
  } else if (id == "updates") {
    done = start_update_check_or_restart(app);
  } else if (id == "zibo_desktop") {
    done = zibo_to_desktop(app, mode);
  } else if (id == "zibo_menubar") {
    done = zibo_to_menu_bar(app, mode);
  }
  // Every other id, the shell's quit entry among them, needs nothing here.
  log_failure(done);
}

}  // namespace rz
