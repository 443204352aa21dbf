// Menu entries and the status item (the "tray"): what the core builds, and how it finds it again.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/types.h"

namespace rz {

class App;

enum class MenuItemKind { Plain, Check, Separator, Quit };

// Shared by every menu and builder that holds the same MenuItem. checked is atomic, and
// menu_item_set_checked stores it from whatever thread calls it.
struct MenuItemState {
  std::string id;
  std::string text;
  MenuItemKind kind = MenuItemKind::Plain;
  bool enabled = true;
  std::atomic<bool> checked{false};
  // Set by the menu_* constructors; when null, menu_item_set_checked skips the backend.
  App* app = nullptr;
};
using MenuItem = std::shared_ptr<MenuItemState>;

struct Menu {
  std::vector<MenuItem> items;
};

using TrayMenuHandler = std::function<void(App&, const std::string& id)>;

// Filled by the tray_builder_* and set_tray_* functions and consumed by value by
// tray_builder_build. Its id must be unused among the App's status items.
struct TrayBuilder {
  std::string id;
  std::optional<Image> icon;
  bool icon_is_template = false;
  std::string tooltip;
  std::optional<Menu> menu;
  // tray_builder_menu overwrites this default with its own argument.
  bool menu_on_left_click = true;
  TrayMenuHandler menu_handler;
};

// A status item's place on screen, in physical pixels or in logical points.
struct TrayRect {
  double x = 0, y = 0, width = 0, height = 0;
  // Says which of the two units the four values are in.
  bool physical = true;
};

// A light handle of app pointer and id. Copying it copies no status item, and the App must outlive
// every handle.
class Tray {
 public:
  Tray(App& app, std::string id) : app_(&app), id_(std::move(id)) {}
  App& app() const { return *app_; }
  const std::string& id() const { return id_; }

 private:
  App* app_;
  std::string id_;
};

Result<MenuItem> menu_item_new(App& app, std::string id, std::string text);
Result<MenuItem> check_menu_item_new(App& app, std::string id, std::string text, bool checked);
Result<MenuItem> menu_quit_item(App& app, std::string text);
Result<MenuItem> menu_separator(App& app);
Result<Menu> menu_with_items(App& app, std::vector<MenuItem> items);
Status menu_item_set_checked(const MenuItem& item, bool checked);

TrayBuilder new_tray_builder(std::string id);
void tray_builder_icon(TrayBuilder& builder, Image icon, bool is_template);
void set_tray_tooltip(TrayBuilder& builder, std::string tooltip);
void tray_builder_menu(TrayBuilder& builder, Menu menu, bool menu_on_left_click);
void set_tray_menu_handler(TrayBuilder& builder, TrayMenuHandler handler);
Result<Tray> tray_builder_build(App& app, TrayBuilder builder);
std::optional<Tray> tray_by_id(App& app, std::string_view id);
Status tray_set_icon(const Tray& tray, Image icon);
Result<std::optional<TrayRect>> tray_rect(const Tray& tray);

}  // namespace rz
