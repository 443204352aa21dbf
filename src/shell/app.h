// The application handle: how the core builds it (plugins, managed states, handlers, setup hook),
// the entry points through which a backend hands the desktop's events to the core, and the hooks
// a backend fills in. The hooks are not the core's: it calls the free functions of the shell,
// which do the shared checks and the crossing to the main thread once, for every backend.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shell/config.h"
#include "shell/menu_bar.h"
#include "shell/menus.h"
#include "shell/pages.h"
#include "shell/registry.h"
#include "shell/shortcuts.h"
#include "shell/types.h"
#include "shell/windows.h"

namespace rz {

class App;
class OwnedThreads;
class StoreService;

enum class Plugin { Store, Autostart, GlobalShortcut, Notification, Updater, Dialog };

struct PluginSpec {
  Plugin plugin;
  Json settings = Json::object();
};

enum class RunEventKind { Ready, Reopen, ExitRequested, Exit, Other };
struct RunEvent {
  RunEventKind kind = RunEventKind::Other;
  bool has_visible_windows = false;
};

using WindowEventHandler = std::function<void(const Window&, WindowEvent&)>;
using SetupHook = std::function<Status(App&)>;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;
using TeardownHook = std::function<void(App&)>;

struct AppBuilder {
  std::vector<PluginSpec> plugins;
  std::shared_ptr<StateRegistry> states = std::make_shared<StateRegistry>();
  InvokeHandler invoke_handler;
  WindowEventHandler window_event_handler;
  SetupHook setup;
  std::set<std::string> deferred_pages;  // declared windows built with defer_page
  std::vector<TeardownHook> teardown;
};

struct Context {
  const AppConfig* config = nullptr;
};

AppBuilder shell_default_builder();
void shell_register_plugin(AppBuilder& builder, PluginSpec plugin);
template <class T, class... Args>
T& shell_manage(AppBuilder& builder, Args&&... args) {
  return builder.states->manage<T>(std::forward<Args>(args)...);
}
void shell_set_invoke_handler(AppBuilder& builder, InvokeHandler handler);
void shell_on_window_event(AppBuilder& builder, WindowEventHandler handler);
void shell_set_setup(AppBuilder& builder, SetupHook hook);
// The declared window `label` is built with its page not loaded yet (see shell_load_page).
void shell_defer_page(AppBuilder& builder, std::string label);
// `hook` runs once when the application ends (after the desktop's loop, or when a test's
// application goes), newest first, while everything of the application still stands: threads
// of the program's own that use the application are stopped and joined there.
void shell_on_teardown(AppBuilder& builder, TeardownHook hook);
// Defined by the backend that is linked in.
Result<std::unique_ptr<App>> shell_build(AppBuilder builder, Context context);
[[noreturn]] void shell_run(std::unique_ptr<App> app, RunEventHandler handler);

enum class ActivationPolicy { Regular, Accessory, Prohibited };
Status shell_set_activation_policy(App& app, ActivationPolicy policy);
[[noreturn]] void shell_restart(App& app);
void shell_quit(App& app);
Status notification_post(App& app, std::string title, std::string body);
// Granted while a notification service answers on the session bus (one that the bus starts on
// demand included). `done` may run on any thread; the first refusal of a run is logged once.
void notification_permission(App& app, std::function<void(bool granted)> done);

// What a backend provides. Window hooks take the label; a window that does not exist gives
// `window_missing_error`. Every hook but the first two and the menu-bar queries runs on the main
// thread.
class AppHooks {
 public:
  virtual ~AppHooks() = default;
  virtual bool is_main_thread_impl() const = 0;
  virtual void post_to_main_impl(std::function<void()> task) = 0;
  virtual bool has_window_impl(const std::string& label) = 0;
  virtual Status create_window_impl(const WindowSpec& attrs) = 0;
  virtual Status show_window_impl(const std::string& label) = 0;
  virtual Status load_page_impl(const std::string& label) = 0;
  virtual Status hide_window_impl(const std::string& label) = 0;
  virtual Status unminimize_window_impl(const std::string& label) = 0;
  virtual Status focus_window_impl(const std::string& label) = 0;
  // Sizes are finite and not negative (the wrapper checks).
  virtual Status set_window_size_impl(const std::string& label, double width, double height) = 0;
  virtual Status set_window_position_impl(const std::string& label, double x, double y) = 0;
  virtual Status set_ignore_cursor_events_impl(const std::string& label, bool ignore) = 0;
  virtual Status set_window_level_impl(const std::string& label, int level) = 0;
  virtual Status start_drag_impl(const std::string& label) = 0;
  virtual Result<bool> window_is_visible_impl(const std::string& label) = 0;
  virtual Result<PhysicalPosition> window_outer_position_impl(const std::string& label) = 0;
  virtual Result<PhysicalSize> window_outer_size_impl(const std::string& label) = 0;
  virtual Result<double> window_scale_factor_impl(const std::string& label) = 0;
  virtual Result<std::optional<DisplayInfo>> window_current_monitor_impl(const std::string& label) = 0;
  virtual Result<std::vector<DisplayInfo>> available_monitors_impl() = 0;
  virtual std::optional<DisplayInfo> primary_monitor_impl() = 0;
  virtual Result<CursorPosition> cursor_position_impl() = 0;
  // Delivers an already validated event; target none means every page.
  virtual void deliver_event_impl(const std::optional<std::string>& target, const std::string& name,
                                  const std::string& payload_json) = 0;
  virtual Status build_tray_impl(const TrayBuilder& builder) = 0;
  virtual Status tray_set_icon_impl(const std::string& id, const Image& icon) = 0;
  virtual Result<std::optional<TrayRect>> tray_rect_impl(const std::string& id) = 0;
  virtual Status menu_item_set_checked_impl(const MenuItemState& item, bool checked) = 0;
  // The menu bar beyond the monitors (shell/menu_bar.h); these three run on the calling thread.
  virtual std::optional<std::vector<ScreenWindow>> on_screen_windows_impl() = 0;
  virtual bool accessibility_trusted_impl(bool prompt) = 0;
  virtual std::optional<std::vector<MenuBarEntry>> front_menu_bar_impl() = 0;
  // On the main thread, like the monitors.
  virtual std::optional<std::vector<ScreenPanel>> screen_panels_impl() = 0;
  virtual Status shortcut_register_impl(const Shortcut& shortcut) = 0;
  virtual Status shortcut_unregister_impl(const Shortcut& shortcut) = 0;
  virtual Status notify_impl(const std::string& title, const std::string& body) = 0;
  // Asks whether a notification service answers; `done` gets the answer, within a few seconds,
  // on any thread.
  virtual void notification_service_impl(std::function<void(Status)> done) = 0;
  virtual Status set_activation_policy_impl(ActivationPolicy policy) = 0;
  virtual void quit_impl() = 0;
  [[noreturn]] virtual void restart_impl() = 0;
};

// Backends derive from App and override the hooks; only the shell's own code reaches them
// (through `app_hooks`, declared in shell/backend.h).
class App : protected AppHooks {
 public:
  App(AppBuilder builder, Context context);
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppConfig& config() const { return *context_.config; }
  StateRegistry& states() const { return *builder_.states; }
  const std::vector<PluginSpec>& plugins() const { return builder_.plugins; }
  bool has_plugin(Plugin plugin) const;
  StoreService& store();
  // The threads that use this application (thread_spawn_owned).
  OwnedThreads& owned_threads() { return *owned_threads_; }

  // Backends call these.
  // The event loop is ready: create the declared windows, run the setup hook, then Ready.
  Status on_loop_ready(const RunEventHandler& handler);
  void on_window_event(const std::string& label, WindowEvent& event);
  void on_tray_menu(const std::string& item_id);
  void on_shortcut(uint32_t shortcut_id, ShortcutState state);
  bool dispatch_command(CommandRequest& request);
  // Runs the teardown hooks, once; backends call it before anything of theirs goes (a class
  // that derives from a backend and overrides its hooks calls it in its own destructor).
  void teardown();

 protected:
  // Before anything the owned threads read goes (the backend's own state first of all): asks each
  // to stop and waits for it, running `serve` meanwhile (what they wait for on the main thread);
  // after `limit` the rest are let go. Nothing more starts afterwards. True when all ended.
  bool stop_owned_threads(std::chrono::milliseconds limit, const std::function<void()>& serve);

 private:
  friend AppHooks& app_hooks(App& app);
  friend Result<Tray> tray_builder_build(App&, TrayBuilder);
  friend std::optional<Tray> tray_by_id(App&, std::string_view);
  friend Status shortcut_register(App&, const Shortcut&, ShortcutHandler);
  friend Status shortcut_unregister(App&, const Shortcut&);

  AppBuilder builder_;
  Context context_;
  std::unique_ptr<StoreService> store_;
  std::unique_ptr<OwnedThreads> owned_threads_;

  std::mutex tray_mutex_;
  std::vector<std::string> tray_ids_;
  std::unordered_map<std::string, TrayMenuHandler> tray_handlers_;

  std::mutex shortcut_mutex_;
  std::unordered_map<uint32_t, std::pair<Shortcut, ShortcutHandler>> shortcuts_;

  friend void notification_permission(App&, std::function<void(bool)>);
  std::atomic<bool> notification_refusal_logged_{false};
  std::once_flag torn_down_;
};

}  // namespace rz
