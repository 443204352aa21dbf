// An in-memory desktop for tests: scripted monitors and pointer, windows, the status item,
// shortcuts and pages, with logs of everything the program did. Thread-safe. By default every
// thread counts as the main thread and each operation runs on its caller's thread under one lock,
// so tests are deterministic; a test of background threads opts into a queued main thread
// (`queue_main_thread`), where calls from other threads wait until the test's loop runs them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace rz {

struct HeadlessWindow {
  WindowSpec attrs;
  double x = 0, y = 0;           // logical top-left of the outer frame
  double width = 0, height = 0;  // logical outer size
  double scale_factor = 1.0;     // of the monitor it was last placed on
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool ignore_cursor_events = false;
  int level = 0;
  int drags = 0;  // start_drag calls
  bool page_loaded = true;  // false until a deferred page is loaded or the window shown
};

struct HeadlessEvent {
  std::optional<std::string> target;  // none: every page
  std::string name;
  Json payload;
};

struct HeadlessTray {
  std::string id;
  Image icon;
  bool icon_is_template = false;
  std::string tooltip;
  std::vector<MenuItem> items;
  bool menu_on_left_click = true;
  std::optional<TrayRect> rect;
};

struct HeadlessNotification {
  std::string title;
  std::string body;
};

inline WindowEvent window_event(WindowEventKind kind) {
  WindowEvent event;
  event.kind = kind;
  return event;
}

class HeadlessApp : public App {
 public:
  HeadlessApp(AppBuilder builder, Context context);
  // Stops the program's threads first, serving what they queued for the main thread, then runs
  // the teardown hooks.
  ~HeadlessApp() override;

  // Builds a headless application from `builder` with the generated configuration.
  static std::unique_ptr<HeadlessApp> create(AppBuilder builder);

  // --- scripting the desktop ---
  void set_monitors(std::vector<DisplayInfo> monitors, std::optional<size_t> primary = 0);
  void set_cursor(double x, double y);  // physical
  // Makes window operations on `label` (on every window when `label` is empty) fail with `text`,
  // until clear_failures(). Creating a window with that label fails too.
  void fail_window_ops(std::string label, std::string text);
  void clear_failures();
  void refuse_shortcuts(bool refuse, std::string text = "shortcut is taken");
  void remove_window(const std::string& label);
  // Where the status item `id` shows on screen (none by default, as on the GTK desktop).
  void set_tray_rect(const std::string& id, std::optional<TrayRect> rect);
  // Whether a notification service answers on the session bus (one does by default).
  void set_notification_service(bool present);
  // The menu bar beyond the monitors: other programs' windows, the front program's menus and
  // whether the program is trusted to read them (none, none and untrusted by default, as on X11).
  void set_screen_windows(std::optional<std::vector<ScreenWindow>> windows);
  void set_front_menu_bar(std::optional<std::vector<MenuBarEntry>> entries);
  void set_accessibility_trusted(bool trusted);
  int accessibility_prompts() const;  // how often the program asked the user
  // The desktop's panels (none by default: the work areas tell where the menu bars are).
  void set_screen_panels(std::optional<std::vector<ScreenPanel>> panels);

  // --- driving the program as the desktop and the pages would ---
  // The event loop becomes ready: declared windows, setup hook, Ready run event.
  Status start(RunEventHandler handler = nullptr);
  void run_event(const RunEvent& event);
  // A page of window `label` calls a command; returns its reply.
  Result<Json> call(const std::string& label, const std::string& cmd, Json args = Json::object());
  // The user moves (to a logical top-left) or closes a window; the window event follows at once.
  void user_move(const std::string& label, double x, double y);
  void user_close(const std::string& label);
  // The program's own moves and resizes raise Moved/Resized window events the way the desktop
  // does: after the operation, when the loop turns. start(), run_event(), call(), the user_* and
  // press/choose methods deliver them before they return; a test that calls core functions
  // directly calls pump().
  void pump();
  void press_shortcut(const Shortcut& shortcut, ShortcutState state = ShortcutState::Pressed);
  void choose_tray_item(const std::string& id);

  // --- the main thread (opt-in) ---
  // From now on the calling thread is the main thread: what other threads ask of the desktop
  // (window operations, queries, events...) waits in a queue until this thread runs it.
  void queue_main_thread();
  // Runs what other threads queued, on the main thread; returns how many tasks ran.
  size_t run_pending();
  // Runs queued tasks as they come until `done()` holds (true) or `timeout` passes (false).
  bool run_main_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  size_t queued_tasks() const;

  // --- what the program did ---
  std::optional<HeadlessWindow> window(const std::string& label) const;
  std::vector<std::string> window_labels() const;  // in creation order
  std::vector<HeadlessEvent> events() const;
  void clear_events();
  std::optional<HeadlessTray> tray(const std::string& id) const;
  std::vector<Shortcut> registered_shortcuts() const;
  std::vector<HeadlessNotification> notifications() const;
  std::optional<ActivationPolicy> activation_policy() const;
  bool quit_requested() const;
  // Blocks until quit is requested (shell_run of this backend).
  void wait_for_quit();
  // Stops and waits for the program's own threads and runs the teardown hooks (as going away does);
  // a derived desktop calls it in its destructor, before its own members go.
  void stop_threads();

 protected:
  // --- App hooks (headless_*.cpp by subject) ---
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
  mutable std::recursive_mutex mutex_;
  // Implementation state is the implementer's; keep it behind this comment.
  struct Pending {
    std::string label;
    WindowEvent event;
  };
  Status check_failure(const std::string& label) const;  // under mutex_
  HeadlessWindow* find(const std::string& label);         // under mutex_
  const DisplayInfo* monitor_holding(const HeadlessWindow& window) const;
  double scale_of(const HeadlessWindow& window) const;
  PhysicalPosition physical_position(const HeadlessWindow& window) const;
  PhysicalSize physical_size(const HeadlessWindow& window) const;
  // Queues the window events that a change of geometry from `before` raises.
  void geometry_changed(const std::string& label, PhysicalPosition old_position, PhysicalSize old_size);
  void deliver(std::vector<Pending> events);

  std::vector<DisplayInfo> monitors_;
  std::optional<size_t> primary_;
  CursorPosition cursor_{720, 450};
  std::map<std::string, HeadlessWindow> windows_;
  std::vector<std::string> order_;
  std::map<std::string, std::string> failures_;
  bool refuse_shortcuts_ = false;
  std::string refusal_text_;
  std::vector<Shortcut> shortcuts_;
  std::vector<HeadlessEvent> events_;
  std::map<std::string, HeadlessTray> trays_;
  std::vector<std::string> tray_order_;
  std::vector<HeadlessNotification> notifications_;
  bool notification_service_ = true;
  std::optional<std::vector<ScreenWindow>> screen_windows_;
  std::optional<std::vector<MenuBarEntry>> front_menu_bar_;
  std::optional<std::vector<ScreenPanel>> screen_panels_;
  bool trusted_ = false;
  int prompts_ = 0;
  std::optional<ActivationPolicy> policy_;
  std::vector<Pending> pending_;
  RunEventHandler run_handler_;
  bool started_ = false;
  bool quit_ = false;
  std::condition_variable_any quit_cv_;

  // The queued main thread; unset while every thread counts as the main thread.
  mutable std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::optional<std::thread::id> main_thread_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace rz
