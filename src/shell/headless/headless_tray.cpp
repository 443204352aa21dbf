// The status item, its menu and global shortcuts of the headless desktop.
#include "shell/headless/headless.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "shell/backend.h"

namespace rz {
// --- App hooks: events, status item, shortcuts, the rest --------------------------------------

Status HeadlessApp::build_tray_impl(const TrayBuilder& builder) {
  // The lock covers both trays_ and tray_order_, and a duplicate id is turned away before either
  // is touched, so a failed build leaves no trace.
  std::lock_guard lock(mutex_);
  if (trays_.contains(builder.id)) return fail(fmt::format("a status item with id '{}' already exists", builder.id));
  HeadlessTray tray;
  tray.id = builder.id;
  if (builder.icon) tray.icon = *builder.icon;
  tray.icon_is_template = builder.icon_is_template;
  tray.tooltip = builder.tooltip;
  // Copies the menu's vector of shared entry pointers, so the status item and the builder's menu
  // point at the same entry states.
  if (builder.menu) tray.items = builder.menu->items;
  tray.menu_on_left_click = builder.menu_on_left_click;
  trays_.emplace(builder.id, std::move(tray));
  // tray_order_ keeps the order in which status items were built; trays_ is only looked up by id.
  tray_order_.push_back(builder.id);
  return ok();
}

Status HeadlessApp::tray_set_icon_impl(const std::string& id, const Image& icon) {
  std::lock_guard lock(mutex_);
  auto it = trays_.find(id);
  if (it == trays_.end()) return tray_missing_error(id);
  it->second.icon = icon;
  return ok();
}

Result<std::optional<TrayRect>> HeadlessApp::tray_rect_impl(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = trays_.find(id);
  if (it == trays_.end()) return tray_missing_error(id);
  // Returns whatever place the status item holds, which may be none.
  return it->second.rect;
}

// Does nothing here; menu_item_set_checked stores the mark itself once this returns success.
Status HeadlessApp::menu_item_set_checked_impl(const MenuItemState&, bool) { return ok(); }

Status HeadlessApp::shortcut_register_impl(const Shortcut& shortcut) {
  std::lock_guard lock(mutex_);
  // While refusal is switched on, every registration fails with refusal_text_, even before the
  // duplicate check.
  if (refuse_shortcuts_) return fail(refusal_text_);
  // Shortcuts count as the same when their ids are equal; nothing else about them is compared.
  if (std::ranges::any_of(shortcuts_, [&](const Shortcut& s) { return s.id == shortcut.id; }))
    return fail("this shortcut is already registered");
  shortcuts_.push_back(shortcut);
  return ok();
}

Status HeadlessApp::shortcut_unregister_impl(const Shortcut& shortcut) {
  std::lock_guard lock(mutex_);
  // erase_if returns how many entries it removed, so zero means no shortcut had this id.
  if (std::erase_if(shortcuts_, [&](const Shortcut& s) { return s.id == shortcut.id; }) == 0)
    return fail("this shortcut is not registered");
  return ok();
}

}  // namespace rz
