#include "shell/gtk/gtk_tray.h"

#include <unistd.h>

#include <system_error>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "shell/stale_folders.h"

namespace rz {

struct GtkTray::Entry {
  MenuItem item;  // keeps the core's handle alive for pointer lookups
  GtkWidget* widget = nullptr;
  gulong handler = 0;
  bool mark = false;  // the mark the program set; the menu shows nothing else
  GtkTray* owner = nullptr;
};

namespace {

AppIndicator* as_indicator(void* p) { return static_cast<AppIndicator*>(p); }

Result<std::filesystem::path> make_private_folder() {
  remove_stale_pid_folders(g_get_user_runtime_dir(), "ruvelozibo-");
  std::string pattern = fmt::format("{}/ruvelozibo-{}-XXXXXX", g_get_user_runtime_dir(), getpid());
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (g_mkdtemp_full(buffer.data(), 0700) == nullptr) {
    return fail(fmt::format("could not create a folder for the status item picture: {}", g_strerror(errno)));
  }
  return std::filesystem::path(buffer.data());
}

Status write_png(const Image& icon, const std::filesystem::path& file) {
  if (icon.width == 0 || icon.height == 0) return fail("the status item picture is empty");
  if (icon.rgba.size() != size_t{icon.width} * icon.height * 4) {
    return fail(fmt::format("the status item picture has {} bytes of pixels, {}x{} RGBA needs {}",
                            icon.rgba.size(), icon.width, icon.height, size_t{icon.width} * icon.height * 4));
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(icon.width), static_cast<int>(icon.height),
                                               static_cast<int>(icon.width * 4), nullptr, nullptr);
  GError* error = nullptr;
  gboolean saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string text =
        fmt::format("could not write the status item picture: {}", error ? error->message : "unknown error");
    g_clear_error(&error);
    return fail(text);
  }
  return ok();
}

}  // namespace

Result<std::unique_ptr<GtkTray>> GtkTray::create(const TrayBuilder& builder,
                                                 std::function<void(const std::string&)> on_item,
                                                 std::function<void()> on_quit) {
  if (builder.id.empty()) return fail("a status item needs an id");
  std::unique_ptr<GtkTray> tray(new GtkTray());
  tray->on_item_ = std::move(on_item);
  tray->on_quit_ = std::move(on_quit);
  tray->tooltip_ = builder.tooltip;

  auto folder = make_private_folder();
  if (!folder) return std::unexpected(folder.error());
  tray->folder_ = *folder;

  // The folder is also the theme path, for hosts that look there whatever the name says.
  tray->indicator_ = app_indicator_new_with_path(builder.id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                 tray->folder_.c_str());
  if (tray->indicator_ == nullptr) return fail("could not create the status item");
  AppIndicator* indicator = as_indicator(tray->indicator_);
  // The title is what status-item hosts show as the item's tooltip.
  app_indicator_set_title(indicator, builder.tooltip.c_str());

  if (builder.icon) {
    if (auto set = tray->set_icon(*builder.icon); !set) return std::unexpected(set.error());
  }
  if (auto built = tray->build_menu(builder.menu.value_or(Menu{})); !built) return std::unexpected(built.error());
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

Status GtkTray::build_menu(const Menu& menu) {
  GtkWidget* gtk_menu = gtk_menu_new();
  g_object_ref_sink(gtk_menu);
  menu_ = gtk_menu;
  for (const MenuItem& item : menu.items) {
    if (!item) return fail("the status item menu holds an empty entry");
    auto entry = std::make_unique<Entry>();
    entry->item = item;
    entry->owner = this;
    switch (item->kind) {
      case MenuItemKind::Separator:
        entry->widget = gtk_separator_menu_item_new();
        break;
      case MenuItemKind::Check:
        entry->widget = gtk_check_menu_item_new_with_label(item->text.c_str());
        entry->mark = item->checked.load();
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry->widget), entry->mark);
        break;
      case MenuItemKind::Plain:
      case MenuItemKind::Quit:
        entry->widget = gtk_menu_item_new_with_label(item->text.c_str());
        break;
    }
    gtk_widget_set_sensitive(entry->widget, item->enabled);
    if (item->kind != MenuItemKind::Separator) {
      entry->handler = g_signal_connect(entry->widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                                          auto* e = static_cast<Entry*>(data);
                                          e->owner->on_activate(*e);
                                        }),
                                        entry.get());
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu), entry->widget);
    entries_.push_back(std::move(entry));
  }
  gtk_widget_show_all(gtk_menu);
  app_indicator_set_menu(as_indicator(indicator_), GTK_MENU(gtk_menu));
  return ok();
}

void GtkTray::put_mark(Entry& entry, bool checked) {
  entry.mark = checked;
  // GTK 3 toggles a check item through its activate signal: keep our handler out of it.
  g_signal_handler_block(entry.widget, entry.handler);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry.widget), checked);
  g_signal_handler_unblock(entry.widget, entry.handler);
}

void GtkTray::on_activate(Entry& entry) {
  try {
    if (entry.item->kind == MenuItemKind::Quit) {
      if (on_quit_) on_quit_();
      return;
    }
    // A click flips a check item by itself; only the program decides its mark.
    if (entry.item->kind == MenuItemKind::Check) put_mark(entry, entry.mark);
    if (on_item_) on_item_(entry.item->id);
  } catch (const std::exception& e) {
    log_stderr(fmt::format("[ruvelozibo] status item menu handler failed: {}", e.what()));
  } catch (...) {
    log_stderr("[ruvelozibo] status item menu handler failed");
  }
}

Status GtkTray::set_checked(const MenuItemState& item, bool checked) {
  // By identity: another status item may hold an entry with the same id.
  Entry* found = nullptr;
  for (auto& entry : entries_) {
    if (entry->item.get() == &item) {
      found = entry.get();
      break;
    }
  }
  if (found == nullptr) return fail(fmt::format("menu item '{}' is not in the status item's menu", item.id));
  if (found->item->kind != MenuItemKind::Check) return fail(fmt::format("menu item '{}' has no check mark", item.id));
  put_mark(*found, checked);
  return ok();
}

Status GtkTray::set_icon(const Image& icon) {
  // Hosts cache pictures by name, so every change gets a file of its own.
  std::string name = fmt::format("icon-{}", ++icon_serial_);
  std::filesystem::path file = folder_ / (name + ".png");
  if (auto written = write_png(icon, file); !written) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return written;
  }
  // The full path, not the name: status-item hosts load it as a file, and so does the XEmbed
  // icon used without a host. A name would go through GTK's icon theme, which notices a new file
  // only when the folder's modification time moved on by a whole second.
  app_indicator_set_icon_full(as_indicator(indicator_), file.c_str(), tooltip_.c_str());
  if (!icon_file_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(icon_file_, ignored);
  }
  icon_file_ = file;
  return ok();
}

GtkTray::~GtkTray() {
  if (indicator_ != nullptr) g_object_unref(indicator_);
  if (menu_ != nullptr) {
    for (auto& entry : entries_) {
      if (entry->handler != 0) g_signal_handler_disconnect(entry->widget, entry->handler);
    }
    gtk_widget_destroy(GTK_WIDGET(menu_));
    g_object_unref(menu_);
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

}  // namespace rz
