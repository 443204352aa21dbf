#include "tray/tray.h"

#include "tray/tray_actions.h"
#include "windows/tray_checks.h"
#include "windows/tray_picture.h"

namespace rz {

Status build_tray(App& app) {
  // Created in this order, shown in menu order below.
  const MenuItem timer = RZ_TRY(menu_item_new(app, "timer", "Timer"));
  const MenuItem reminders = RZ_TRY(menu_item_new(app, "reminders", "Reminders"));
  // The marks start as if the mascot were on the desktop; its first placement puts them in step.
  const MenuItem desktop = RZ_TRY(check_menu_item_new(app, "zibo_desktop", "Zibo on Desktop", true));
  const MenuItem menu_bar = RZ_TRY(check_menu_item_new(app, "zibo_menubar", "Zibo in Menu Bar", false));
  const MenuItem settings = RZ_TRY(menu_item_new(app, "settings", "Settings"));
  const MenuItem updates = RZ_TRY(menu_item_new(app, "updates", "Check for Updates\u2026"));
  const MenuItem quit = RZ_TRY(menu_quit_item(app, "Quit Ruvelo Zibo"));
  const MenuItem separator = RZ_TRY(menu_separator(app));
  Menu menu = RZ_TRY(menu_with_items(app, {reminders, timer, desktop, menu_bar, settings, updates, separator, quit}));

  TrayBuilder builder = new_tray_builder(std::string(kTrayId));
  // Yellow whatever colour was saved: the mascot page sends its colour as soon as it starts.
  // Drawn in its own colours on light and dark bars alike, so never a template.
  tray_builder_icon(builder, RZ_TRY(tray_icon_image("yellow", false)), false);
  set_tray_tooltip(builder, "Ruvelo Zibo");
  tray_builder_menu(builder, std::move(menu), true);
  set_tray_menu_handler(builder, on_tray_menu);
  // The handle is not kept: the shell knows the status item by its id from now on.
  RZ_TRY(tray_builder_build(app, std::move(builder)));

  app.states().manage<TrayChecks>(desktop, menu_bar);
  return ok();
}

}  // namespace rz
