// The platform layer the core is written against. No GTK, WebKit or X11 type appears here: the
// same core runs on the desktop (gtk/) and in tests (headless/).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/config.h"
#include "shell/registry.h"
#include "shell/types.h"

namespace rz {

class App;
class StoreService;

// ---------------------------------------------------------------------------------------------
// Start-up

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

enum class WindowEventKind { Moved, Resized, CloseRequested, Focused, ScaleFactorChanged, Destroyed, Other };
struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Other;
  PhysicalPosition position;  // Moved
  PhysicalSize size;          // Resized
  bool close_prevented = false;
};

// The one reply of a page's request. Settling it a second time is ignored.
class Reply {
 public:
  using Sink = std::function<void(Result<Json>)>;
  Reply() = default;
  explicit Reply(Sink sink);
  void resolve(Json value);
  void reject(std::string text);
  bool settled() const;

 private:
  struct Shared {
    Sink sink;
    std::atomic<bool> done{false};
  };
  std::shared_ptr<Shared> shared_;
};

struct CommandRequest {
  App& app;
  std::string name;
  Json args;
  bool raw_bytes = false;  // the page sent a bytes payload instead of a JSON object
  std::string window_label;
  Reply reply;
};

class Window {
 public:
  Window(App& app, std::string label) : app_(&app), label_(std::move(label)) {}
  App& app() const { return *app_; }
  const std::string& label() const { return label_; }

 private:
  App* app_;
  std::string label_;
};

using InvokeHandler = std::function<bool(CommandRequest&)>;
using WindowEventHandler = std::function<void(const Window&, WindowEvent&)>;
using SetupHook = std::function<Status(App&)>;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;

struct AppBuilder {
  std::vector<PluginSpec> plugins;
  std::shared_ptr<StateRegistry> states = std::make_shared<StateRegistry>();
  InvokeHandler invoke_handler;
  WindowEventHandler window_event_handler;
  SetupHook setup;
};

struct Context {
  const AppConfig* config = nullptr;
};

AppBuilder shell_default_builder();
void shell_register_plugin(AppBuilder& builder, PluginSpec plugin);
template <class T>
T& shell_manage(AppBuilder& builder, T value) {
  return builder.states->manage(std::make_shared<T>(std::move(value)));
}
void shell_set_invoke_handler(AppBuilder& builder, InvokeHandler handler);
void shell_on_window_event(AppBuilder& builder, WindowEventHandler handler);
void shell_set_setup(AppBuilder& builder, SetupHook hook);
// Defined by the backend that is linked in.
Result<std::unique_ptr<App>> shell_build(AppBuilder builder, Context context);
[[noreturn]] void shell_run(std::unique_ptr<App> app, RunEventHandler handler);

// ---------------------------------------------------------------------------------------------
// Menus and the status item

enum class MenuItemKind { Plain, Check, Separator, Quit };

struct MenuItemState {
  std::string id;
  std::string text;
  MenuItemKind kind = MenuItemKind::Plain;
  bool enabled = true;
  std::atomic<bool> checked{false};
  App* app = nullptr;
};
using MenuItem = std::shared_ptr<MenuItemState>;

struct Menu {
  std::vector<MenuItem> items;
};

using TrayMenuHandler = std::function<void(App&, const std::string& id)>;

struct TrayBuilder {
  std::string id;
  std::optional<Image> icon;
  bool icon_is_template = false;
  std::string tooltip;
  std::optional<Menu> menu;
  bool menu_on_left_click = true;
  TrayMenuHandler menu_handler;
};

// A status item's place on screen, in physical pixels or in logical points.
struct TrayRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool physical = true;
};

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

// ---------------------------------------------------------------------------------------------
// Global shortcuts

namespace modifier {
inline constexpr uint32_t Shift = 1, Control = 2, Alt = 4, Super = 8;
}

struct Shortcut {
  uint32_t modifiers = 0;
  uint32_t key = 0;  // X11 keysym value of the (unshifted) key
  uint32_t id = 0;   // derived from modifiers and key
  bool operator==(const Shortcut&) const = default;
};

enum class ShortcutState { Pressed, Released };
struct ShortcutEvent {
  ShortcutState state = ShortcutState::Pressed;
};
using ShortcutHandler = std::function<void(App&, const Shortcut&, const ShortcutEvent&)>;

// Accelerator syntax: modifiers joined with "+", then one key.
Result<Shortcut> shortcut_parse(std::string_view text);
Status shortcut_register(App& app, const Shortcut& shortcut, ShortcutHandler handler);
Status shortcut_unregister(App& app, const Shortcut& shortcut);

// ---------------------------------------------------------------------------------------------
// Windows and displays

struct WindowBuilder {
  App* app = nullptr;
  WindowSpec attrs;
};

std::optional<Window> shell_get_window(App& app, std::string_view label);
Status shell_show_window(const Window& window);
Status shell_hide_window(const Window& window);
Status shell_unminimize_window(const Window& window);
Status shell_focus_window(const Window& window);
Status shell_set_window_size(const Window& window, double width, double height);  // logical
Status shell_set_window_position(const Window& window, double x, double y);       // logical
Status shell_set_ignore_cursor_events(const Window& window, bool ignore);
Status shell_set_window_level(const Window& window, int level);
void shell_prevent_close(WindowEvent& event);
Result<bool> shell_window_is_visible(const Window& window);
Result<PhysicalPosition> shell_window_outer_position(const Window& window);
Result<PhysicalSize> shell_window_outer_size(const Window& window);
Result<double> shell_window_scale_factor(const Window& window);
Result<std::optional<DisplayInfo>> shell_window_current_monitor(const Window& window);
Result<std::vector<DisplayInfo>> shell_available_monitors(App& app);
Result<std::optional<DisplayInfo>> shell_monitor_from_point(App& app, double x, double y);  // physical
std::optional<DisplayInfo> shell_primary_monitor(App& app);
Result<CursorPosition> shell_cursor_position(App& app);  // physical

WindowBuilder shell_window_builder_new(App& app, std::string label, std::string page);
void shell_window_builder_title(WindowBuilder& builder, std::string title);
void shell_window_builder_parent(WindowBuilder& builder, const Window& parent);
Result<Window> shell_window_builder_build(WindowBuilder builder);

// ---------------------------------------------------------------------------------------------
// Events and pages

bool is_valid_event_name(std::string_view name);
Status shell_emit(App& app, std::string_view name, const Json& payload);
Status shell_emit_to(App& app, std::string_view label, std::string_view name, const Json& payload);

// A page's message {cmd, args}: answered exactly once through `reply`.
void shell_handle_page_message(App& app, std::string_view window_label, std::string_view message,
                               Reply reply);
// True when the permission grant lets pages call "plugin|op".
bool shell_grant_allows(const App& app, std::string_view plugin_op);

// ---------------------------------------------------------------------------------------------
// Application, threads, files

enum class ActivationPolicy { Regular, Accessory, Prohibited };
Status shell_set_activation_policy(App& app, ActivationPolicy policy);
void shell_run_on_main_thread(App& app, std::function<void()> task);
// Runs `task` on the main thread and waits for it (at once when already there).
void shell_run_on_main_thread_and_wait(App& app, const std::function<void()>& task);
[[noreturn]] void shell_restart(App& app);
void shell_quit(App& app);

class NamedThread {
 public:
  NamedThread() = default;
  NamedThread(NamedThread&&) noexcept;
  NamedThread& operator=(NamedThread&&) noexcept;
  ~NamedThread();
  // Waits for the thread; fails with the text of an exception that escaped its body.
  Status join();

 private:
  friend Result<NamedThread> thread_spawn_named(std::string, std::size_t, std::function<void()>);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
Result<NamedThread> thread_spawn_named(std::string name, std::size_t stack_bytes, std::function<void()> body);
// A detached thread with the default stack.
Status thread_spawn(std::function<void()> body);
void thread_sleep(std::chrono::milliseconds duration);

// One line to standard error in a single write.
void log_stderr(std::string_view line);

Result<Image> image_decode_png(std::span<const uint8_t> bytes);

using Path = std::filesystem::path;
Result<Path> path_data_dir();
Result<Path> path_app_data_dir(const App& app);
Result<Path> path_home_dir();
Path path_join(const Path& base, const Path& relative);
bool fs_is_dir(const Path& path);
bool fs_is_file(const Path& path);
Status fs_metadata(const Path& path);
Status fs_create_dir_all(const Path& path);
Status fs_copy(const Path& from, const Path& to);
Status fs_remove_file(const Path& path);

Status autostart_enable(App& app);
Status autostart_disable(App& app);
Result<bool> autostart_is_enabled(App& app);

Status notification_post(App& app, std::string title, std::string body);
// Granted while a notification service answers on the session bus (one that the bus starts on
// demand included). `done` may run on any thread; the first refusal of a run is logged once.
void notification_permission(App& app, std::function<void(bool granted)> done);

// ---------------------------------------------------------------------------------------------
// The application handle. Backends derive from it and fill in the *_impl hooks; the free
// functions above do the shared checks and call them.

class App {
 public:
  App(AppBuilder builder, Context context);
  virtual ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppConfig& config() const { return *context_.config; }
  StateRegistry& states() const { return *builder_.states; }
  const std::vector<PluginSpec>& plugins() const { return builder_.plugins; }
  bool has_plugin(Plugin plugin) const;
  StoreService& store();

  // Backends call these.
  // The event loop is ready: create the declared windows, run the setup hook, then Ready.
  Status on_loop_ready(const RunEventHandler& handler);
  void on_window_event(const std::string& label, WindowEvent& event);
  void on_tray_menu(const std::string& item_id);
  void on_shortcut(uint32_t shortcut_id, ShortcutState state);
  bool dispatch_command(CommandRequest& request);

  // Backend hooks. Window hooks take the label; a window that does not exist gives an error.
  virtual bool is_main_thread_impl() const = 0;
  virtual void post_to_main_impl(std::function<void()> task) = 0;
  virtual bool has_window_impl(const std::string& label) = 0;
  virtual Status create_window_impl(const WindowSpec& attrs) = 0;
  virtual Status show_window_impl(const std::string& label) = 0;
  virtual Status hide_window_impl(const std::string& label) = 0;
  virtual Status unminimize_window_impl(const std::string& label) = 0;
  virtual Status focus_window_impl(const std::string& label) = 0;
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
  virtual Result<std::optional<DisplayInfo>> monitor_from_point_impl(double x, double y) = 0;
  virtual std::optional<DisplayInfo> primary_monitor_impl() = 0;
  virtual Result<CursorPosition> cursor_position_impl() = 0;
  // Delivers an already validated event; target none means every page.
  virtual void deliver_event_impl(const std::optional<std::string>& target, const std::string& name,
                                  const std::string& payload_json) = 0;
  virtual Status build_tray_impl(const TrayBuilder& builder) = 0;
  virtual Status tray_set_icon_impl(const std::string& id, const Image& icon) = 0;
  virtual Result<std::optional<TrayRect>> tray_rect_impl(const std::string& id) = 0;
  virtual Status menu_item_set_checked_impl(const MenuItemState& item, bool checked) = 0;
  virtual Status shortcut_register_impl(const Shortcut& shortcut) = 0;
  virtual Status shortcut_unregister_impl(const Shortcut& shortcut) = 0;
  virtual Status notify_impl(const std::string& title, const std::string& body) = 0;
  // Asks whether a notification service answers; `done` gets the answer, within a few seconds,
  // on any thread.
  virtual void notification_service_impl(std::function<void(Status)> done) = 0;
  virtual Status set_activation_policy_impl(ActivationPolicy policy) = 0;
  virtual void quit_impl() = 0;
  [[noreturn]] virtual void restart_impl() = 0;

 private:
  friend Result<Tray> tray_builder_build(App&, TrayBuilder);
  friend std::optional<Tray> tray_by_id(App&, std::string_view);
  friend Status shortcut_register(App&, const Shortcut&, ShortcutHandler);
  friend Status shortcut_unregister(App&, const Shortcut&);

  AppBuilder builder_;
  Context context_;
  std::unique_ptr<StoreService> store_;

  std::mutex tray_mutex_;
  std::vector<std::string> tray_ids_;
  std::unordered_map<std::string, TrayMenuHandler> tray_handlers_;

  std::mutex shortcut_mutex_;
  std::unordered_map<uint32_t, std::pair<Shortcut, ShortcutHandler>> shortcuts_;

  friend void notification_permission(App&, std::function<void(bool)>);
  std::atomic<bool> notification_refusal_logged_{false};
};

}  // namespace rz
