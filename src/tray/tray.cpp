#include "tray/tray.h"

#include <memory>

#include <fmt/format.h>

#include "app/states.h"
#include "tray/tray_icon.h"

namespace rz {

Status build_tray(App& app) {
  // Created in this order, shown in menu order below.
  auto timer = menu_item_new(app, "timer", "Timer");
  if (!timer) return fail(timer.error());
  auto reminders = menu_item_new(app, "reminders", "Reminders");
  if (!reminders) return fail(reminders.error());
  // The marks start as if the mascot were on the desktop; its first placement puts them in step.
  auto desktop = check_menu_item_new(app, "zibo_desktop", "Zibo on Desktop", true);
  if (!desktop) return fail(desktop.error());
  auto menu_bar = check_menu_item_new(app, "zibo_menubar", "Zibo in Menu Bar", false);
  if (!menu_bar) return fail(menu_bar.error());
  auto settings = menu_item_new(app, "settings", "Settings");
  if (!settings) return fail(settings.error());
  auto updates = menu_item_new(app, "updates", "Check for Updates\u2026");
  if (!updates) return fail(updates.error());
  auto quit = menu_quit_item(app, "Quit Ruvelo Zibo");
  if (!quit) return fail(quit.error());
  auto separator = menu_separator(app);
  if (!separator) return fail(separator.error());

  auto menu = menu_with_items(app, {*reminders, *timer, *desktop, *menu_bar, *settings, *updates, *separator, *quit});
  if (!menu) return fail(menu.error());

  TrayBuilder builder = new_tray_builder("main");
  // Yellow whatever colour was saved: the mascot page sends its colour as soon as it starts.
  auto icon = tray_icon_image("yellow", false);
  if (!icon) return fail(icon.error());
  // Drawn in its own colours on light and dark bars alike, so never a template.
  tray_builder_icon(builder, std::move(*icon), false);
  set_tray_tooltip(builder, "Ruvelo Zibo");
  tray_builder_menu(builder, std::move(*menu), true);
  set_tray_menu_handler(builder, on_tray_menu);
  // The handle is not kept: the shell knows the status item by its id from now on.
  if (auto tray = tray_builder_build(app, std::move(builder)); !tray) return fail(tray.error());

  app.states().manage(std::make_shared<TrayChecks>(TrayChecks{.desktop = *desktop, .menu_bar = *menu_bar}));
  return ok();
}

// The shell quits by itself for its own quit entry; every other entry arrives here.
void on_tray_menu(App& /*app*/, const std::string& id) { log_stderr(fmt::format("[ruvelozibo] tray menu: {}", id)); }

}  // namespace rz
