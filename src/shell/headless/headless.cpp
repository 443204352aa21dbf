/*
 * Simulates the desktop in memory for tests: windows, monitors, the cursor, status items,
 * shortcuts, notifications and the activation policy are plain data guarded by one mutex, and the
 * App hooks read and change that data instead of calling a toolkit. Tests script the desktop
 * through the set_ and fail_ methods, act as the user through user_move, user_close,
 * press_shortcut, choose_tray_item and call, and read the results back through copying accessors.
 * Geometry changes made under the lock queue Moved and Resized events in pending_, and pump
 * delivers them outside the lock, so most driving methods pump before and after acting to keep
 * events in order.
 */
#include "shell/headless/headless.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace rz {
namespace {

// The Xvfb screen the windowed tests run on.
DisplayInfo default_monitor() {
  // A single 1440x900 monitor at scale 1 whose work area starts 25 pixels down, leaving 1440x875
  // below a top band.
  DisplayInfo m;
  m.name = "Xvfb";
  m.position = {0, 0};
  m.size = {1440, 900};
  m.work_position = {0, 25};
  m.work_size = {1440, 875};
  m.scale_factor = 1.0;
  return m;
}

std::unexpected<std::string> no_window(const std::string& label) {
  return fail(fmt::format("window '{}' does not exist", label));
}

// The maximum is applied before the minimum, so the minimum wins when they conflict: value 250
// with min 300 and max 200 gives 200 and then 300.
double clamp_side(double value, std::optional<double> min, std::optional<double> max) {
  if (max) value = std::min(value, *max);
  if (min) value = std::max(value, *min);
  return value;
}

WindowEvent window_event(WindowEventKind kind) {
  WindowEvent event;
  event.kind = kind;
  return event;
}

// A guard against handlers that keep moving windows in answer to each other's moves.
constexpr int kMaxPumpRounds = 1000;

}  // namespace

HeadlessApp::HeadlessApp(AppBuilder builder, Context context)
    : App(std::move(builder), context), monitors_{default_monitor()}, primary_(0) {}

std::unique_ptr<HeadlessApp> HeadlessApp::create(AppBuilder builder) {
  return std::make_unique<HeadlessApp>(std::move(builder), Context{&generated_config()});
}

// --- geometry ---------------------------------------------------------------------------------

const DisplayInfo* HeadlessApp::monitor_holding(const HeadlessWindow& w) const {
  // Window coordinates are logical while monitor rectangles are physical, so each monitor is
  // divided by its scale before the window's centre is tested, half-open on the right and bottom.
  // A monitor at 2880,0 sized 2880x1800 at scale 2 covers logical x 1440 to 2880; a window at x
  // 1500 with width 400 has its centre at 1700 and lies on it.
  const double cx = w.x + w.width * 0.5, cy = w.y + w.height * 0.5;
  for (const DisplayInfo& m : monitors_) {
    // A scale of zero or below counts as 1 so the division stays defined.
    const double s = m.scale_factor > 0 ? m.scale_factor : 1.0;
    const double left = m.position.x / s, top = m.position.y / s;
    if (cx >= left && cx < left + m.size.width / s && cy >= top && cy < top + m.size.height / s) return &m;
  }
  return nullptr;
}

double HeadlessApp::scale_of(const HeadlessWindow& w) const {
  if (const DisplayInfo* m = monitor_holding(w)) return m->scale_factor;
  // A window whose centre lies on no monitor takes the primary's scale, or 1 when there is no
  // primary.
  if (primary_ && *primary_ < monitors_.size()) return monitors_[*primary_].scale_factor;
  return 1.0;
}

PhysicalPosition HeadlessApp::physical_position(const HeadlessWindow& w) const {
  const double s = scale_of(w);
  // Physical values are logical values times the scale, rounded to nearest: x 100.4 at scale 1.5
  // gives 150.6, which becomes 151.
  return {static_cast<int32_t>(std::lround(w.x * s)), static_cast<int32_t>(std::lround(w.y * s))};
}

PhysicalSize HeadlessApp::physical_size(const HeadlessWindow& w) const {
  const double s = scale_of(w);
  // Negative products clamp to 0 before the unsigned cast.
  return {static_cast<uint32_t>(std::max(0L, std::lround(w.width * s))),
          static_cast<uint32_t>(std::max(0L, std::lround(w.height * s)))};
}

void HeadlessApp::geometry_changed(const std::string& label, PhysicalPosition old_position, PhysicalSize old_size) {
  HeadlessWindow& w = windows_.at(label);
  w.scale_factor = scale_of(w);
  const PhysicalPosition position = physical_position(w);
  const PhysicalSize size = physical_size(w);
  if (position != old_position) {
    pending_.push_back({label, window_event(WindowEventKind::Moved)});
    pending_.back().event.position = position;
  }
  if (size != old_size) {
    pending_.push_back({label, window_event(WindowEventKind::Resized)});
    pending_.back().event.size = size;
  }
}

// --- scripting the desktop --------------------------------------------------------------------

void HeadlessApp::set_monitors(std::vector<DisplayInfo> monitors, std::optional<size_t> primary) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
  // A primary index outside the new list is dropped; window scales are refreshed for the new
  // layout without raising events.
  primary_ = primary && *primary < monitors_.size() ? primary : std::nullopt;
  for (auto& [label, w] : windows_) w.scale_factor = scale_of(w);
}

void HeadlessApp::set_cursor(double x, double y) {
  std::lock_guard lock(mutex_);
  cursor_ = {x, y};
}

void HeadlessApp::fail_window_ops(std::string label, std::string text) {
  std::lock_guard lock(mutex_);
  // A failure stored under the empty label makes every window operation fail, see check_failure.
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

void HeadlessApp::remove_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  windows_.erase(label);
  // Removes the window from the records only; no event is raised here.
  std::erase(order_, label);
}

void HeadlessApp::set_tray_rect(const std::string& id, std::optional<TrayRect> rect) {
  std::lock_guard lock(mutex_);
  // Unknown ids are ignored.
  if (auto it = trays_.find(id); it != trays_.end()) it->second.rect = rect;
}

// --- driving the program ----------------------------------------------------------------------

void HeadlessApp::deliver(std::vector<Pending> events) {
  for (Pending& p : events) on_window_event(p.label, p.event);
}

void HeadlessApp::pump() {
  // Handlers may queue new events while a batch is delivered, so rounds continue until a swap
  // finds nothing; after kMaxPumpRounds rounds whatever is still queued waits for the next pump.
  for (int round = 0; round < kMaxPumpRounds; ++round) {
    std::vector<Pending> batch;
    {
      std::lock_guard lock(mutex_);
      // Swapping under the lock and delivering after it is released lets handlers call window
      // operations, which take the lock themselves.
      batch.swap(pending_);
    }
    if (batch.empty()) return;
    deliver(std::move(batch));
  }
}

Status HeadlessApp::start(RunEventHandler handler) {
  {
    std::lock_guard lock(mutex_);
    // A second start fails without calling the handler again.
    if (started_) return fail("the event loop is already running");
    started_ = true;
    run_handler_ = handler;
  }
  // Events queued by the ready handler are delivered before start returns with the ready status.
  Status ready = on_loop_ready(handler);
  pump();
  return ready;
}

void HeadlessApp::run_event(const RunEvent& event) {
  RunEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    // The handler is copied under the lock and called outside it.
    handler = run_handler_;
  }
  if (handler) handler(*this, event);
  pump();
}

Result<Json> HeadlessApp::call(const std::string& label, const std::string& cmd, Json args) {
  std::string message;
  try {
    // The command takes the same text path as a page's posted message; a value that cannot be
    // serialized fails here before the shell sees it.
    message = Json{{"cmd", cmd}, {"args", std::move(args)}}.dump();
  } catch (const Json::exception& e) {
    return fail(std::string("the page could not post this message: ") + e.what());
  }
  // Shared, so that a handler keeping the reply past this call cannot reach a dead local.
  auto answer = std::make_shared<std::optional<Result<Json>>>();
  shell_handle_page_message(*this, label, message, Reply([answer](Result<Json> r) { *answer = std::move(r); }));
  pump();
  // Only replies made during the handling or the following pump are seen; a later reply only fills
  // the shared slot after this call has already failed.
  if (!*answer) return fail("the page got no reply");
  return std::move(**answer);
}

void HeadlessApp::user_move(const std::string& label, double x, double y) {
  // Pending events are flushed first so they arrive before this move.
  pump();
  WindowEvent event = window_event(WindowEventKind::Moved);
  {
    std::lock_guard lock(mutex_);
    HeadlessWindow* w = find(label);
    if (!w) return;
    w->x = x;
    w->y = y;
    w->scale_factor = scale_of(*w);
    event.position = physical_position(*w);
  }
  // The move is delivered directly rather than queued, even when the physical position did not
  // change.
  on_window_event(label, event);
  pump();
}

void HeadlessApp::user_close(const std::string& label) {
  pump();
  if (!has_window_impl(label)) return;
  WindowEvent event = window_event(WindowEventKind::CloseRequested);
  // If close_prevented is set on the event after handling, the window stays; otherwise it is
  // removed and a Destroyed event follows.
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
    // Shortcuts are matched by id only; an unregistered one is dropped without notice.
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
    // Trays are searched in creation order and the first non-separator item with the id wins; a
    // missing or disabled item does nothing.
    for (const std::string& tray_id : tray_order_)
      for (const MenuItem& item : trays_.at(tray_id).items)
        if (!chosen && item && item->id == id && item->kind != MenuItemKind::Separator) chosen = item;
  }
  if (!chosen || !chosen->enabled) return;
  // A quit item only requests quit; the program's tray handler is not called for it.
  if (chosen->kind == MenuItemKind::Quit) {
    quit_impl();
    return;
  }
  // A check entry flips its own mark when chosen, as desktop menus do.
  if (chosen->kind == MenuItemKind::Check) chosen->checked.store(!chosen->checked.load());
  on_tray_menu(id);
  pump();
}

// --- inspection -------------------------------------------------------------------------------

std::optional<HeadlessWindow> HeadlessApp::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  // The copy carries the scale for its current position.
  HeadlessWindow copy = it->second;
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
  // Blocks until quit_impl sets quit_ and notifies; the predicate also returns at once if quit was
  // already requested.
  quit_cv_.wait(lock, [&] { return quit_; });
}

// --- App hooks: threads -----------------------------------------------------------------------

// Every operation runs on its caller's thread under the one lock, so each thread counts as the
// main thread and posted tasks run at once.
bool HeadlessApp::is_main_thread_impl() const { return true; }
void HeadlessApp::post_to_main_impl(std::function<void()> task) {
  // A posted task runs before post_to_main returns, on the posting thread.
  if (task) task();
}

// --- App hooks: windows -----------------------------------------------------------------------

Status HeadlessApp::check_failure(const std::string& label) const {
  // Expects the lock held. A label's own failure text takes precedence over the one stored under
  // the empty label, which applies to every window.
  if (auto it = failures_.find(label); it != failures_.end()) return fail(it->second);
  if (auto it = failures_.find(""); it != failures_.end()) return fail(it->second);
  return ok();
}

HeadlessWindow* HeadlessApp::find(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

bool HeadlessApp::has_window_impl(const std::string& label) {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

Status HeadlessApp::create_window_impl(const WindowSpec& attrs) {
  std::lock_guard lock(mutex_);
  // Injected failures also stop creation, and are checked before the duplicate and parent checks.
  if (Status failed = check_failure(attrs.label); !failed) return failed;
  if (windows_.contains(attrs.label)) return fail(fmt::format("a window with label '{}' already exists", attrs.label));
  if (attrs.parent && !windows_.contains(*attrs.parent)) return no_window(*attrs.parent);
  HeadlessWindow w;
  w.attrs = attrs;
  w.width = clamp_side(attrs.width, attrs.min_width, attrs.max_width);
  w.height = clamp_side(attrs.height, attrs.min_height, attrs.max_height);
  // Both x and y must be given to place the window; otherwise a centred window goes in the middle
  // of the primary's work area, e.g. 800x600 on the default monitor gives x (1440-800)/2 = 320 and
  // y 25 + (875-600)/2 = 162.5.
  if (attrs.x && attrs.y) {
    w.x = *attrs.x;
    w.y = *attrs.y;
  } else if (attrs.center && primary_ && *primary_ < monitors_.size()) {
    const DisplayInfo& m = monitors_[*primary_];
    const double s = m.scale_factor > 0 ? m.scale_factor : 1.0;
    w.x = m.work_position.x / s + (m.work_size.width / s - w.width) / 2;
    w.y = m.work_position.y / s + (m.work_size.height / s - w.height) / 2;
  }
  w.visible = attrs.visible;
  // A window starts focused only when it is visible, asked to be focused and focusable, and it
  // then takes focus from every other window.
  w.focused = attrs.visible && attrs.focused && attrs.focusable;
  if (w.focused)
    for (auto& [label, other] : windows_) other.focused = false;
  w.scale_factor = scale_of(w);
  windows_.emplace(attrs.label, std::move(w));
  // order_ keeps creation order for window_labels.
  order_.push_back(attrs.label);
  return ok();
}

// The shape of every window operation: the lock, the injected failure, the window.
#define RZ_WINDOW_OR_FAIL(label)                                      \
  std::lock_guard lock(mutex_);                                       \
  if (Status failed = check_failure(label); !failed) return fail(failed.error()); \
  HeadlessWindow* w = find(label);                                    \
  if (!w) return no_window(label)

Status HeadlessApp::show_window_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  w->visible = true;
  return ok();
}

Status HeadlessApp::hide_window_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  w->visible = false;
  // A hidden window also loses focus.
  w->focused = false;
  return ok();
}

Status HeadlessApp::unminimize_window_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  w->minimized = false;
  return ok();
}

Status HeadlessApp::focus_window_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  // Only one window holds focus at a time.
  for (auto& [other_label, other] : windows_) other.focused = false;
  w->focused = true;
  return ok();
}

Status HeadlessApp::set_window_size_impl(const std::string& label, double width, double height) {
  RZ_WINDOW_OR_FAIL(label);
  // The old physical values are taken before the change so geometry_changed can tell what changed.
  const PhysicalPosition old_position = physical_position(*w);
  const PhysicalSize old_size = physical_size(*w);
  // The requested size is clamped to the window's limits as at creation.
  w->width = clamp_side(width, w->attrs.min_width, w->attrs.max_width);
  w->height = clamp_side(height, w->attrs.min_height, w->attrs.max_height);
  geometry_changed(label, old_position, old_size);
  return ok();
}

Status HeadlessApp::set_window_position_impl(const std::string& label, double x, double y) {
  RZ_WINDOW_OR_FAIL(label);
  const PhysicalPosition old_position = physical_position(*w);
  const PhysicalSize old_size = physical_size(*w);
  w->x = x;
  w->y = y;
  geometry_changed(label, old_position, old_size);
  return ok();
}

Status HeadlessApp::set_ignore_cursor_events_impl(const std::string& label, bool ignore) {
  RZ_WINDOW_OR_FAIL(label);
  w->ignore_cursor_events = ignore;
  return ok();
}

Status HeadlessApp::set_window_level_impl(const std::string& label, int level) {
  RZ_WINDOW_OR_FAIL(label);
  w->level = level;
  return ok();
}

Status HeadlessApp::start_drag_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  // Drags are only counted, for tests to inspect.
  ++w->drags;
  return ok();
}

Result<bool> HeadlessApp::window_is_visible_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  return w->visible;
}

Result<PhysicalPosition> HeadlessApp::window_outer_position_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  return physical_position(*w);
}

Result<PhysicalSize> HeadlessApp::window_outer_size_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  return physical_size(*w);
}

Result<double> HeadlessApp::window_scale_factor_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  return scale_of(*w);
}

Result<std::optional<DisplayInfo>> HeadlessApp::window_current_monitor_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  const DisplayInfo* m = monitor_holding(*w);
  return m ? std::optional<DisplayInfo>(*m) : std::nullopt;
}

#undef RZ_WINDOW_OR_FAIL

// --- App hooks: displays ----------------------------------------------------------------------

Result<std::vector<DisplayInfo>> HeadlessApp::available_monitors_impl() {
  std::lock_guard lock(mutex_);
  return monitors_;
}

Result<std::optional<DisplayInfo>> HeadlessApp::monitor_from_point_impl(double x, double y) {
  std::lock_guard lock(mutex_);
  // Unlike monitor_holding, this takes the point in physical coordinates against unscaled
  // rectangles; no match is a successful empty result.
  for (const DisplayInfo& m : monitors_)
    if (x >= m.position.x && x < m.position.x + static_cast<double>(m.size.width) && y >= m.position.y &&
        y < m.position.y + static_cast<double>(m.size.height))
      return std::optional<DisplayInfo>(m);
  return std::optional<DisplayInfo>();
}

std::optional<DisplayInfo> HeadlessApp::primary_monitor_impl() {
  std::lock_guard lock(mutex_);
  if (primary_ && *primary_ < monitors_.size()) return monitors_[*primary_];
  return std::nullopt;
}

Result<CursorPosition> HeadlessApp::cursor_position_impl() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

// --- App hooks: events, status item, shortcuts, the rest --------------------------------------

void HeadlessApp::deliver_event_impl(const std::optional<std::string>& target, const std::string& name,
                                     const std::string& payload_json) {
  std::lock_guard lock(mutex_);
  // Events are recorded for tests to read through events().
  events_.push_back({target, name, Json::parse(payload_json, nullptr, false)});
}

Status HeadlessApp::build_tray_impl(const TrayBuilder& builder) {
  std::lock_guard lock(mutex_);
  // Duplicate ids are refused; tray_order_ records creation order for choose_tray_item.
  if (trays_.contains(builder.id)) return fail(fmt::format("a status item with id '{}' already exists", builder.id));
  HeadlessTray tray;
  tray.id = builder.id;
  if (builder.icon) tray.icon = *builder.icon;
  tray.icon_is_template = builder.icon_is_template;
  tray.tooltip = builder.tooltip;
  if (builder.menu) tray.items = builder.menu->items;
  tray.menu_on_left_click = builder.menu_on_left_click;
  trays_.emplace(builder.id, std::move(tray));
  tray_order_.push_back(builder.id);
  return ok();
}

Status HeadlessApp::tray_set_icon_impl(const std::string& id, const Image& icon) {
  std::lock_guard lock(mutex_);
  auto it = trays_.find(id);
  if (it == trays_.end()) return fail(fmt::format("status item '{}' does not exist", id));
  it->second.icon = icon;
  return ok();
}

Result<std::optional<TrayRect>> HeadlessApp::tray_rect_impl(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = trays_.find(id);
  if (it == trays_.end()) return fail(fmt::format("status item '{}' does not exist", id));
  return it->second.rect;
}

Status HeadlessApp::menu_item_set_checked_impl(const MenuItemState&, bool) { return ok(); }

Status HeadlessApp::shortcut_register_impl(const Shortcut& shortcut) {
  std::lock_guard lock(mutex_);
  // A refusal set by refuse_shortcuts takes precedence over the duplicate check.
  if (refuse_shortcuts_) return fail(refusal_text_);
  if (std::ranges::any_of(shortcuts_, [&](const Shortcut& s) { return s.id == shortcut.id; }))
    return fail("this shortcut is already registered");
  shortcuts_.push_back(shortcut);
  return ok();
}

Status HeadlessApp::shortcut_unregister_impl(const Shortcut& shortcut) {
  std::lock_guard lock(mutex_);
  // Removal is by id; zero removed entries means it was never registered.
  if (std::erase_if(shortcuts_, [&](const Shortcut& s) { return s.id == shortcut.id; }) == 0)
    return fail("this shortcut is not registered");
  return ok();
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
  // Without a service the call fails with the session bus's own error text, so callers see what a
  // desktop lacking the service reports.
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
  // done is called synchronously, after the lock is released, so it may call back into the app.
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
  // Wakes every thread blocked in wait_for_quit.
  quit_cv_.notify_all();
}

// A restart ends this process the way the desktop's restart ends the running one: at once, with
// status 0 and without running destructors. Tests observe it with a death test (EXPECT_EXIT).
void HeadlessApp::restart_impl() { std::quick_exit(0); }

}  // namespace rz
