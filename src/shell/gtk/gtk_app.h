// The desktop backend: GTK 3 windows, WebKitGTK web views, X11. Only files in this folder (and the
// windowed tests) include this header; the core sees nothing but shell.h.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/backend.h"
#include "shell/gtk/gtk_shape.h"
#include "shell/shell.h"

namespace rz {

class GtkTray;
class X11Hotkeys;
class X11Stacking;
class GtkApp;

// One window of the program: the GTK window, its web view and what the shell tracks about them.
// Lives on the main thread only; signal handlers get a pointer to it and are disconnected before
// it goes away.
struct GtkWindowEntry {
  GtkApp* app = nullptr;
  WindowSpec attrs;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::vector<std::pair<gpointer, gulong>> signals;  // (instance, handler id)

  bool ignore_cursor = false;
  int level = 0;
  std::unique_ptr<GtkShape> shape;  // transparent windows only
  // Set by our own moves and resizes until the window manager reports the window's real geometry,
  // so that a query right after a move sees the new place (X answers asynchronously).
  std::optional<PhysicalPosition> requested_position;
  std::optional<PhysicalSize> requested_size;
  gint64 requested_at = 0;  // monotonic microseconds
  // Shown and not mapped yet: the window manager's answer to the show is still to come, so the
  // place asked for stands however long that takes (a busy main thread reads it late).
  bool awaiting_map = false;
  PhysicalSize frame_extra;  // what the window manager's frame adds to the content size
  std::optional<PhysicalPosition> last_position;
  std::optional<PhysicalSize> last_size;
  guint drag_tick = 0;  // the tick callback that follows a drag, while one goes on
  // An activation asked for before the window manager mapped the window, repeated at map-event
  // (the window manager drops one for a window it does not manage yet); the X time it carries.
  std::optional<guint32> activate_at_map;

  // Events for a page that is still loading wait here (see deliver_event_impl).
  bool page_ready = false;
  bool page_requested = false;  // its load began (a deferred page waits for load_page_impl)
  std::deque<std::pair<std::string, std::string>> pending_events;
  int reloads = 0;  // after the web process ended
};

class GtkApp : public App {
 public:
  // GTK must be initialised on the calling thread, which becomes the main thread.
  GtkApp(AppBuilder builder, Context context);
  ~GtkApp() override;

  // The program's run: one instance per desktop session (a second launch hands the running one a
  // Reopen run event and returns 0). Returns the exit status.
  int run(RunEventHandler handler);
  // Makes the loop ready without the single-instance machinery (tests drive the main context
  // themselves): declared windows, setup hook, Ready.
  Status start(RunEventHandler handler);

  // Inspection for the windowed tests; main thread only.
  GtkWindow* gtk_window(const std::string& label) const;
  WebKitWebView* web_view(const std::string& label) const;
  bool page_ready(const std::string& label) const;
  bool quit_requested() const { return quit_requested_; }
  // The X time of the last activation asked for (focus_window_impl); 0 for none.
  guint32 last_activation_time() const { return last_activation_time_; }
  // The time of the user's action being handled: the current GDK event's, else that of a hot-key
  // press (which GDK never sees) or of a second launch; 0 when there is none.
  guint32 user_action_time() const;

  // --- used by the backend's own files (gtk_window.cpp, wkg_webview.cpp) ---
  GtkWindowEntry* entry(const std::string& label) const;
  void window_configured(GtkWindowEntry& entry);
  void window_destroyed(GtkWindowEntry& entry);
  // Raises the shown windows of a higher level back over `raised` (gtk_levels.cpp).
  void keep_levels_above(const GtkWindowEntry& raised);
  void page_load_changed(GtkWindowEntry& entry, WebKitLoadEvent event);
  void page_message(GtkWindowEntry& entry, JSCValue* message, WebKitScriptMessageReply* reply);
  void web_process_ended(GtkWindowEntry& entry, WebKitWebProcessTerminationReason reason);
  // The display the windows live on, for monitor queries.
  Result<GdkDisplay*> display() const;
  // The panels for the monitors' work areas: read again at most once a second, as the badge and
  // the overlay ask at every move of the mascot (gtk_display.cpp).
  const std::optional<std::vector<ScreenPanel>>& panels_for_work_areas();
  // Keeps status-item-level windows above the panels (made on first use).
  X11Stacking& stacking();

 protected:
  // --- App hooks (gtk_*.cpp, wkg_webview.cpp by subject) ---
  bool is_main_thread_impl() const override;
  void post_to_main_impl(std::function<void()> task) override;
  bool has_window_impl(const std::string& label) override;
  Status create_window_impl(const WindowSpec& attrs) override;
  Status show_window_impl(const std::string& label) override;
  Status load_page_impl(const std::string& label) override;
  Status hide_window_impl(const std::string& label) override;
  Status unminimize_window_impl(const std::string& label) override;
  Status focus_window_impl(const std::string& label) override;
  Status set_window_size_impl(const std::string& label, double width, double height) override;
  Status set_window_position_impl(const std::string& label, double x, double y) override;
  Status set_ignore_cursor_events_impl(const std::string& label, bool ignore) override;
  Status set_window_level_impl(const std::string& label, int level) override;
  Status start_drag_impl(const std::string& label) override;
  Result<bool> window_is_visible_impl(const std::string& label) override;
  Result<PhysicalPosition> window_outer_position_impl(const std::string& label) override;
  Result<PhysicalSize> window_outer_size_impl(const std::string& label) override;
  Result<double> window_scale_factor_impl(const std::string& label) override;
  Result<std::optional<DisplayInfo>> window_current_monitor_impl(const std::string& label) override;
  Result<std::vector<DisplayInfo>> available_monitors_impl() override;
  std::optional<DisplayInfo> primary_monitor_impl() override;
  Result<CursorPosition> cursor_position_impl() override;
  void deliver_event_impl(const std::optional<std::string>& target, const std::string& name,
                          const std::string& payload_json) override;
  Status build_tray_impl(const TrayBuilder& builder) override;
  Status tray_set_icon_impl(const std::string& id, const Image& icon) override;
  Result<std::optional<TrayRect>> tray_rect_impl(const std::string& id) override;
  Status menu_item_set_checked_impl(const MenuItemState& item, bool checked) override;
  std::optional<std::vector<ScreenWindow>> on_screen_windows_impl() override;
  bool accessibility_trusted_impl(bool prompt) override;
  std::optional<std::vector<MenuBarEntry>> front_menu_bar_impl() override;
  std::optional<std::vector<ScreenPanel>> screen_panels_impl() override;
  Status shortcut_register_impl(const Shortcut& shortcut) override;
  Status shortcut_unregister_impl(const Shortcut& shortcut) override;
  Status notify_impl(const std::string& title, const std::string& body) override;
  void notification_service_impl(std::function<void(Status)> done) override;
  Status set_activation_policy_impl(ActivationPolicy policy) override;
  void quit_impl() override;
  [[noreturn]] void restart_impl() override;

 private:
  void deliver_to(GtkWindowEntry& entry, const std::string& name, const std::string& payload_json);
  void request_page(GtkWindowEntry& entry);
  // Creates the entry's web view (sharing the first view's web process) and its page bridge.
  void attach_page(GtkWindowEntry& entry);
  void on_activate();
  // SIGTERM and SIGINT end the run as Quit does, so that the clean-up after the loop happens.
  template <int Signal>
  static gboolean on_stop_signal(gpointer data);
  [[noreturn]] void exec_self();

  std::thread::id main_thread_;
  GtkApplication* application_ = nullptr;  // only while run() runs
  bool loop_ready_ = false;
  bool destroying_ = false;
  RunEventHandler run_handler_;
  bool quit_requested_ = false;
  bool restart_requested_ = false;
  int exit_status_ = 0;
  uint32_t action_time_ = 0;  // see user_action_time
  guint32 last_activation_time_ = 0;

  WebKitWebContext* web_context_ = nullptr;
  WebKitSettings* web_settings_ = nullptr;
  WebKitSettings* opaque_settings_ = nullptr;  // for windows that are not transparent
  WebKitSettings* changes_only_settings_ = nullptr;  // made for the first window that asks
  std::map<std::string, std::unique_ptr<GtkWindowEntry>> windows_;
  std::vector<std::string> window_order_;

  std::map<std::string, std::unique_ptr<GtkTray>> trays_;
  std::unique_ptr<X11Hotkeys> hotkeys_;
  std::unique_ptr<X11Stacking> stacking_;

  std::optional<std::vector<ScreenPanel>> work_area_panels_;
  gint64 work_area_panels_read_ = 0;  // g_get_monotonic_time(); 0: never read
};

// Connects `handler` to `signal` of `instance` with the entry as its data, and remembers the
// handler so that the entry disconnects it before it goes away.
template <class F>
void gtk_connect(GtkWindowEntry& entry, gpointer instance, const char* signal, F handler) {
  gulong id = g_signal_connect(instance, signal, G_CALLBACK(handler), &entry);
  entry.signals.emplace_back(instance, id);
}

// One monitor in physical pixels (GDK reports logical ones).
DisplayInfo gtk_display_info(GdkMonitor* monitor, int index);

// Tells the entry's page that `button` went up at the root position (gtk_pointer.cpp); for a
// window drag, whose release the window manager keeps.
void gtk_release_page_pointer(GtkWindowEntry& entry, GdkDevice* pointer, int root_x, int root_y, guint button);

// Ctrl+Q and Ctrl+W on the entry's window (gtk_keys.cpp).
void gtk_connect_key_equivalents(GtkWindowEntry& entry);

// Asks compositors for no shadow around the entry's transparent window (gtk_no_shadow.cpp).
void gtk_no_shadow_attach(GtkWindowEntry& entry);

// A developer's start: RUVELOZIBO_INSPECTOR set to anything but "" or "0" turns on the pages' web
// inspector and the engine's full context menu.
bool gtk_inspector_enabled();

// Settings for the pages: the rendering policy and the switches every page shares.
WebKitSettings* gtk_page_settings(WebKitHardwareAccelerationPolicy policy);

// The "rz" scheme: serves the embedded pages.
void gtk_register_scheme(WebKitWebContext* context);

// The address a page is loaded from: "rz://localhost/<page>".
std::string gtk_page_uri(std::string_view page);

}  // namespace rz
