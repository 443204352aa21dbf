// Menu entries and the status item: the shared bookkeeping in front of the backend hooks.
#include <algorithm>

#include <fmt/format.h>

#include "shell/menus.h"

#include "shell/backend.h"

namespace rz {
namespace {

// Each call makes a fresh shared state with a back-pointer to app. checked starts false for every
// kind except a check entry created with true.
MenuItem new_item(App& app, std::string id, std::string text, MenuItemKind kind, bool checked = false) {
  auto item = std::make_shared<MenuItemState>();
  item->id = std::move(id);
  item->text = std::move(text);
  item->kind = kind;
  item->checked.store(checked);
  item->app = &app;
  return item;
}

}  // namespace

Result<MenuItem> menu_item_new(App& app, std::string id, std::string text) {
  return new_item(app, std::move(id), std::move(text), MenuItemKind::Plain);
}

Result<MenuItem> check_menu_item_new(App& app, std::string id, std::string text, bool checked) {
  return new_item(app, std::move(id), std::move(text), MenuItemKind::Check, checked);
}

// The quit entry always gets the fixed id "quit", so two quit entries share an id.
Result<MenuItem> menu_quit_item(App& app, std::string text) {
  return new_item(app, "quit", std::move(text), MenuItemKind::Quit);
}

// A separator has an empty id and empty text.
Result<MenuItem> menu_separator(App& app) { return new_item(app, "", "", MenuItemKind::Separator); }

Result<Menu> menu_with_items(App&, std::vector<MenuItem> items) {
  // One null entry rejects the whole menu. Otherwise the entries are kept as given, in order, and
  // duplicates are allowed.
  if (std::ranges::any_of(items, [](const MenuItem& item) { return !item; })) return fail("a menu entry is missing");
  return Menu{std::move(items)};
}

Status menu_item_set_checked(const MenuItem& item, bool checked) {
  if (!item) return fail("the menu entry does not exist");
  // Only check entries take a mark; any other kind is refused with its id in the message.
  if (item->kind != MenuItemKind::Check) return fail(fmt::format("menu entry '{}' has no check mark", item->id));
  // The backend hook runs on the main thread first. If it fails, RZ_TRY returns and the stored
  // mark stays as it was. An entry without an app skips the hook.
  if (App* app = item->app) RZ_TRY(on_main(*app, [&] { return app_hooks(*app).menu_item_set_checked_impl(*item, checked); }));
  item->checked.store(checked);
  return ok();
}

TrayBuilder new_tray_builder(std::string id) {
  TrayBuilder builder;
  builder.id = std::move(id);
  return builder;
}

void tray_builder_icon(TrayBuilder& builder, Image icon, bool is_template) {
  builder.icon = std::move(icon);
  builder.icon_is_template = is_template;
}

void set_tray_tooltip(TrayBuilder& builder, std::string tooltip) { builder.tooltip = std::move(tooltip); }

void tray_builder_menu(TrayBuilder& builder, Menu menu, bool menu_on_left_click) {
  builder.menu = std::move(menu);
  builder.menu_on_left_click = menu_on_left_click;
}

void set_tray_menu_handler(TrayBuilder& builder, TrayMenuHandler handler) { builder.menu_handler = std::move(handler); }

// The id and handler are reserved under tray_mutex_ first, so a second build with the same id
// fails at once, even while the first is still in the backend.
Result<Tray> tray_builder_build(App& app, TrayBuilder builder) {
  {
    std::lock_guard lock(app.tray_mutex_);
    if (std::ranges::find(app.tray_ids_, builder.id) != app.tray_ids_.end())
      return fail(fmt::format("a status item with id '{}' already exists", builder.id));
    app.tray_ids_.push_back(builder.id);
    // The handler is stored even when the builder holds none.
    app.tray_handlers_[builder.id] = builder.menu_handler;
  }
  // The backend may have to wait for the main thread, so it runs without the lock.
  if (Status built = on_main(app, [&] { return app_hooks(app).build_tray_impl(builder); }); !built) {
    std::lock_guard lock(app.tray_mutex_);
    // A failed backend build undoes the reservation, so the id can be tried again.
    std::erase(app.tray_ids_, builder.id);
    app.tray_handlers_.erase(builder.id);
    return fail(built.error());
  }
  // The handle carries only the app and the id.
  return Tray(app, builder.id);
}

// Checks only the ids reserved above, so it also finds a status item whose backend build is still
// running.
std::optional<Tray> tray_by_id(App& app, std::string_view id) {
  std::lock_guard lock(app.tray_mutex_);
  if (std::ranges::find(app.tray_ids_, id) == app.tray_ids_.end()) return std::nullopt;
  return Tray(app, std::string(id));
}

std::unexpected<std::string> tray_missing_error(std::string_view id) {
  return fail(fmt::format("status item '{}' does not exist", id));
}

Status tray_set_icon(const Tray& tray, Image icon) {
  App& app = tray.app();
  // Both the icon and the position query go to the backend on the main thread by id; an unknown id
  // is for the backend to report.
  return on_main(app, [&] { return app_hooks(app).tray_set_icon_impl(tray.id(), icon); });
}

Result<std::optional<TrayRect>> tray_rect(const Tray& tray) {
  App& app = tray.app();
  return on_main(app, [&] { return app_hooks(app).tray_rect_impl(tray.id()); });
}

}  // namespace rz
