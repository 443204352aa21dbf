// The status item on the GTK desktop: an Ayatana app indicator with a GtkMenu exported over
// D-Bus (com.canonical.dbusmenu); in a tray without a status-item host, an XEmbed icon of its own
// with the same picture and menu. Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace rz {

class GtkTray {
 public:
  static Result<std::unique_ptr<GtkTray>> create(const TrayBuilder& builder,
                                                 std::function<void(const std::string& item_id)> on_item,
                                                 std::function<void()> on_quit);
  ~GtkTray();
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

  Status set_icon(const Image& icon);
  // Sets the mark without counting as a choice of the entry.
  Status set_checked(const MenuItemState& item, bool checked);

  // Where the pictures are written (a private folder, removed with the tray).
  const std::filesystem::path& icon_folder() const { return folder_; }

 private:
  struct Entry;
  GtkTray() = default;
  Status build_menu(const Menu& menu);
  void on_activate(Entry& entry);
  void put_mark(Entry& entry, bool checked);

  std::function<void(const std::string&)> on_item_;
  std::function<void()> on_quit_;
  void* indicator_ = nullptr;  // AppIndicator*
  void* menu_ = nullptr;       // GtkMenu*, one owned reference
  std::vector<std::unique_ptr<Entry>> entries_;
  std::filesystem::path folder_;
  std::filesystem::path icon_file_;
  unsigned icon_serial_ = 0;
  std::string tooltip_;
};

}  // namespace rz
