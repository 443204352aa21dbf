// The headless application: scripting the desktop, driving the program as the desktop and its
// pages would, and what the program did.
#include "shell/headless/headless.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "shell/backend.h"

namespace rz {
namespace {

// The Xvfb screen the windowed tests run on.
DisplayInfo default_monitor() {
  // The work area starts 25 below the top and is 25 shorter (875 = 900 − 25), so a strip along the
  // top lies outside it the way a menu bar's does; with scale 1.0, logical and physical
  // coordinates are the same numbers.
  DisplayInfo m;
  m.name = "Xvfb";
  m.position = {0, 0};
  m.size = {1440, 900};
  m.work_position = {0, 25};
  m.work_size = {1440, 875};
  m.scale_factor = 1.0;
  return m;
}

// A guard against handlers that keep moving windows in answer to each other's moves.
constexpr int kMaxPumpRounds = 1000;


}  // namespace

// The desktop starts with that one monitor as primary, so monitor queries answer before any test
// calls set_monitors.
HeadlessApp::HeadlessApp(AppBuilder builder, Context context)
    : App(std::move(builder), context), monitors_{default_monitor()}, primary_(0) {}

HeadlessApp::~HeadlessApp() { stop_threads(); }

// The run_pending callback lets queued main-thread tasks be served while the threads are stopped,
// since a thread waiting on such a task could not finish otherwise; the result is dropped, and
// teardown runs only after the threads have been asked to stop.
void HeadlessApp::stop_threads() {
  (void)stop_owned_threads(std::chrono::seconds(10), [this] { run_pending(); });
  teardown();
}

std::unique_ptr<HeadlessApp> HeadlessApp::create(AppBuilder builder) {
  return std::make_unique<HeadlessApp>(std::move(builder), Context{&generated_config()});
}

// --- scripting the desktop --------------------------------------------------------------------

void HeadlessApp::fail_window_ops(std::string label, std::string text) {
  // A later call for the same label replaces the earlier text; the entry for the empty label is
  // the one that covers every window.
  std::lock_guard lock(mutex_);
  failures_[std::move(label)] = std::move(text);
}

void HeadlessApp::clear_failures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
}

void HeadlessApp::refuse_shortcuts(bool refuse, std::string text) {
  std::lock_guard lock(mutex_);
  refuse_shortcuts_ = refuse;
  refusal_text_ = std::move(text);
}

// Erases from both the map and the creation order so window_labels stays in step; an unknown label
// does nothing, and no window event is raised here.
void HeadlessApp::remove_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  windows_.erase(label);
  std::erase(order_, label);
}

void HeadlessApp::set_tray_rect(const std::string& id, std::optional<TrayRect> rect) {
  std::lock_guard lock(mutex_);
  // An id the program has not built yet is ignored, so a test sets the rect after the status item
  // exists.
  if (auto it = trays_.find(id); it != trays_.end()) it->second.rect = rect;
}

// --- driving the program ----------------------------------------------------------------------

void HeadlessApp::deliver(std::vector<Pending> events) {
  // pump calls this without mutex_ held, so handlers may run window operations, and the events
  // those raise land in pending_ for the next round.
  for (Pending& p : events) on_window_event(p.label, p.event);
}

void HeadlessApp::pump() {
  // Each round serves the main-thread queue, then takes every pending event and delivers it;
  // events raised during delivery wait for the next round. It returns when a round finds nothing,
  // or after 1000 rounds with the rest still queued, e.g. two handlers that keep moving each
  // other's windows.
  for (int round = 0; round < kMaxPumpRounds; ++round) {
    run_pending();
    std::vector<Pending> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(pending_);
    }
    if (batch.empty()) return;
    deliver(std::move(batch));
  }
}

Status HeadlessApp::start(RunEventHandler handler) {
  {
    std::lock_guard lock(mutex_);
    if (started_) return fail("the event loop is already running");
    started_ = true;
    run_handler_ = handler;
  }
  // on_loop_ready runs before pump, so events raised by setup reach their handlers before start
  // returns, even when setup failed.
  Status ready = on_loop_ready(handler);
  pump();
  return ready;
}

void HeadlessApp::run_event(const RunEvent& event) {
  // The handler is copied under the lock and called without it, so it may call back into this
  // desktop.
  RunEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = run_handler_;
  }
  if (handler) handler(*this, event);
  pump();
}

Result<Json> HeadlessApp::call(const std::string& label, const std::string& cmd, Json args) {
  std::string message;
  // Building the message can throw on text the JSON library cannot encode; that becomes a failed
  // reply instead of an exception.
  try {
    message = Json{{"cmd", cmd}, {"args", std::move(args)}}.dump();
  } catch (const Json::exception& e) {
    return fail(std::string("the page could not post this message: ") + e.what());
  }
  // Shared, so that a handler keeping the reply past this call cannot reach a dead local.
  auto answer = std::make_shared<std::optional<Result<Json>>>();
  // The reply may arrive at once or from work queued during the call; pump gives the latter its
  // turn, and only an answer still empty afterwards counts as no reply.
  shell_handle_page_message(*this, label, message, Reply([answer](Result<Json> r) { *answer = std::move(r); }));
  pump();
  if (!*answer) return fail("the page got no reply");
  return std::move(**answer);
}

void HeadlessApp::user_move(const std::string& label, double x, double y) {
  // Serving earlier events first keeps them ahead of this move's Moved event.
  pump();
  WindowEvent event = window_event(WindowEventKind::Moved);
  {
    std::lock_guard lock(mutex_);
    HeadlessWindow* w = find(label);
    if (!w) return;
    w->x = x;
    w->y = y;
    // The scale follows the monitor at the new place, and the event carries the physical position
    // derived from it.
    w->scale_factor = scale_of(*w);
    event.position = physical_position(*w);
  }
  on_window_event(label, event);
  pump();
}

void HeadlessApp::user_close(const std::string& label) {
  pump();
  if (!has_window_impl(label)) return;
  WindowEvent event = window_event(WindowEventKind::CloseRequested);
  // A CloseRequested handler can set close_prevented; only when none does is the window removed,
  // and Destroyed comes after the removal, so its handlers already see the window gone.
  on_window_event(label, event);
  if (!event.close_prevented) {
    remove_window(label);
    WindowEvent destroyed = window_event(WindowEventKind::Destroyed);
    on_window_event(label, destroyed);
  }
  pump();
}

void HeadlessApp::press_shortcut(const Shortcut& shortcut, ShortcutState state) {
  pump();
  bool registered = false;
  {
    std::lock_guard lock(mutex_);
    // Shortcuts are matched by id alone; a press of one that is not registered is dropped without
    // an event.
    registered = std::ranges::any_of(shortcuts_, [&](const Shortcut& s) { return s.id == shortcut.id; });
  }
  if (registered) on_shortcut(shortcut.id, state);
  pump();
}

void HeadlessApp::choose_tray_item(const std::string& id) {
  pump();
  MenuItem chosen;
  {
    std::lock_guard lock(mutex_);
    // Trays are searched in creation order and the !chosen guard keeps the first match; null
    // entries and separators never match.
    for (const std::string& tray_id : tray_order_)
      for (const MenuItem& item : trays_.at(tray_id).items)
        if (!chosen && item && item->id == id && item->kind != MenuItemKind::Separator) chosen = item;
  }
  if (!chosen || !chosen->enabled) return;
  // A Quit entry only requests the quit: no tray-menu handler runs and nothing is pumped.
  if (chosen->kind == MenuItemKind::Quit) {
    quit_impl();
    return;
  }
  // A check entry flips its own mark when chosen, as desktop menus do.
  if (chosen->kind == MenuItemKind::Check) chosen->checked.store(!chosen->checked.load());
  // The handler runs after the flip, so it reads the new check state.
  on_tray_menu(id);
  pump();
}

// --- inspection -------------------------------------------------------------------------------

std::optional<HeadlessWindow> HeadlessApp::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  HeadlessWindow copy = it->second;
  // The copy's scale is recomputed from the monitors as they are now, whatever was last stored.
  copy.scale_factor = scale_of(copy);
  return copy;
}

std::vector<std::string> HeadlessApp::window_labels() const {
  std::lock_guard lock(mutex_);
  return order_;
}

std::vector<HeadlessEvent> HeadlessApp::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void HeadlessApp::clear_events() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

std::optional<HeadlessTray> HeadlessApp::tray(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = trays_.find(id);
  if (it == trays_.end()) return std::nullopt;
  return it->second;
}

std::vector<Shortcut> HeadlessApp::registered_shortcuts() const {
  std::lock_guard lock(mutex_);
  return shortcuts_;
}

std::vector<HeadlessNotification> HeadlessApp::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::optional<ActivationPolicy> HeadlessApp::activation_policy() const {
  std::lock_guard lock(mutex_);
  return policy_;
}

bool HeadlessApp::quit_requested() const {
  std::lock_guard lock(mutex_);
  return quit_;
}

void HeadlessApp::wait_for_quit() {
  std::unique_lock lock(mutex_);
  // The predicate returns at once if quit was already requested and guards against spurious
  // wakeups; quit_ is never reset, so every later wait returns at once.
  quit_cv_.wait(lock, [&] { return quit_; });
}

// --- App hooks: events, notifications, policy, quitting ---------------------------------------

void HeadlessApp::deliver_event_impl(const std::optional<std::string>& target, const std::string& name,
                                     const std::string& payload_json) {
  std::lock_guard lock(mutex_);
  // Parsing without exceptions turns a malformed payload into the library's discarded value
  // instead of throwing.
  events_.push_back({target, name, Json::parse(payload_json, nullptr, false)});
}

// What the session bus answers when nothing owns or can start the notification service.
constexpr const char* kNoNotificationService =
    "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name org.freedesktop.Notifications was not "
    "provided by any .service files";

void HeadlessApp::set_notification_service(bool present) {
  std::lock_guard lock(mutex_);
  notification_service_ = present;
}

Status HeadlessApp::notify_impl(const std::string& title, const std::string& body) {
  std::lock_guard lock(mutex_);
  // Without the service, nothing is recorded and the caller gets the session bus's error text.
  if (!notification_service_) return fail(kNoNotificationService);
  notifications_.push_back({title, body});
  return ok();
}

void HeadlessApp::notification_service_impl(std::function<void(Status)> done) {
  bool present = false;
  {
    std::lock_guard lock(mutex_);
    present = notification_service_;
  }
  // done runs on the caller's thread, after the lock is released.
  done(present ? ok() : fail(kNoNotificationService));
}

Status HeadlessApp::set_activation_policy_impl(ActivationPolicy policy) {
  std::lock_guard lock(mutex_);
  policy_ = policy;
  return ok();
}

void HeadlessApp::quit_impl() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  quit_cv_.notify_all();
}

// A restart ends this process the way the desktop's restart ends the running one: at once, with
// status 0 and without running destructors. Tests observe it with a death test (EXPECT_EXIT).
void HeadlessApp::restart_impl() { std::quick_exit(0); }

}  // namespace rz
