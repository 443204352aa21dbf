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

// --- the XEmbed icon, for trays without a status-item host -----------------------------------------
//
// The indicator's own fallback names its GtkStatusIcon once the icon is shown. GTK names an
// embedded icon by unrealizing its window and realizing a new one; a resize of the first window
// that the tray had not answered yet stays counted as pending, so the new window's resize replies
// unfreeze it once too often and its first map logs "gdk_window_thaw_toplevel_updates: assertion
// 'window->update_and_descendants_freeze_count > 0' failed" (GTK 3.24 with trayer, most starts).
// This fallback never renames the icon, so its window class stays the program's. It can go once
// the library no longer calls gtk_status_icon_set_name on a shown icon.

struct RzTrayIndicator {
  AppIndicator parent;
};

struct RzTrayIndicatorClass {
  AppIndicatorClass parent_class;
};

G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // GtkStatusIcon is the XEmbed icon GTK 3 offers

// The icon follows the indicator's picture (a file; a name goes through the icon theme), status and title.
void sync_fallback(AppIndicator* indicator, GtkStatusIcon* icon) {
  AppIndicatorStatus status = app_indicator_get_status(indicator);
  const gchar* picture = app_indicator_get_icon(indicator);
  if (status == APP_INDICATOR_STATUS_ATTENTION && app_indicator_get_attention_icon(indicator) != nullptr) {
    picture = app_indicator_get_attention_icon(indicator);
  }
  if (picture != nullptr && *picture != '\0') {
    if (g_file_test(picture, G_FILE_TEST_EXISTS)) {
      gtk_status_icon_set_from_file(icon, picture);
    } else {
      gtk_status_icon_set_from_icon_name(icon, picture);
    }
  }
  const gchar* title = app_indicator_get_title(indicator);
  gtk_status_icon_set_title(icon, title != nullptr ? title : "");
  gtk_status_icon_set_tooltip_text(icon, title);
  gtk_status_icon_set_visible(icon, status != APP_INDICATOR_STATUS_PASSIVE);
}

void sync_fallback_on_signal(AppIndicator* indicator, gpointer icon) {
  sync_fallback(indicator, GTK_STATUS_ICON(icon));
}

// "new-status" carries the status's name as well.
void sync_fallback_on_status(AppIndicator* indicator, const gchar*, gpointer icon) {
  sync_fallback(indicator, GTK_STATUS_ICON(icon));
}

void sync_fallback_on_notify(GObject* indicator, GParamSpec*, gpointer icon) {
  sync_fallback(APP_INDICATOR(indicator), GTK_STATUS_ICON(icon));
}

// A left click and the menu key or right click open the same menu, under or over the icon.
void popup_fallback_menu(GtkStatusIcon* icon, guint button, guint32 time, AppIndicator* indicator) {
  GtkMenu* menu = app_indicator_get_menu(indicator);
  if (menu == nullptr) return;
  gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

void on_fallback_activate(GtkStatusIcon* icon, gpointer indicator) {
  popup_fallback_menu(icon, 1, gtk_get_current_event_time(), APP_INDICATOR(indicator));
}

void on_fallback_popup_menu(GtkStatusIcon* icon, guint button, guint time, gpointer indicator) {
  popup_fallback_menu(icon, button, time, APP_INDICATOR(indicator));
}

GtkStatusIcon* make_fallback(AppIndicator* indicator) {
  GtkStatusIcon* icon = gtk_status_icon_new();
  // Handlers on the indicator go with the icon; those on the icon with unfallback.
  g_signal_connect_object(indicator, APP_INDICATOR_SIGNAL_NEW_ICON, G_CALLBACK(sync_fallback_on_signal), icon,
                          GConnectFlags{});
  g_signal_connect_object(indicator, APP_INDICATOR_SIGNAL_NEW_ATTENTION_ICON, G_CALLBACK(sync_fallback_on_signal),
                          icon, GConnectFlags{});
  g_signal_connect_object(indicator, APP_INDICATOR_SIGNAL_NEW_STATUS, G_CALLBACK(sync_fallback_on_status), icon,
                          GConnectFlags{});
  g_signal_connect_object(indicator, "notify::title", G_CALLBACK(sync_fallback_on_notify), icon, GConnectFlags{});
  g_signal_connect(icon, "activate", G_CALLBACK(on_fallback_activate), indicator);
  g_signal_connect(icon, "popup-menu", G_CALLBACK(on_fallback_popup_menu), indicator);
  sync_fallback(indicator, icon);
  return icon;
}

void drop_fallback(AppIndicator* indicator, GtkStatusIcon* icon) {
  g_signal_handlers_disconnect_by_data(icon, indicator);
  g_signal_handlers_disconnect_by_data(indicator, icon);
  gtk_status_icon_set_visible(icon, FALSE);
  g_object_unref(icon);
}

G_GNUC_END_IGNORE_DEPRECATIONS

G_DEFINE_TYPE(RzTrayIndicator, rz_tray_indicator, APP_INDICATOR_TYPE)

void rz_tray_indicator_class_init(RzTrayIndicatorClass* klass) {
  AppIndicatorClass* indicator_class = APP_INDICATOR_CLASS(klass);
  indicator_class->fallback = make_fallback;
  indicator_class->unfallback = drop_fallback;
}

void rz_tray_indicator_init(RzTrayIndicator*) {}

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
  tray->indicator_ = g_object_new(rz_tray_indicator_get_type(), "id", builder.id.c_str(), "category",
                                  "ApplicationStatus", "icon-name", "", "icon-theme-path", tray->folder_.c_str(),
                                  nullptr);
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
