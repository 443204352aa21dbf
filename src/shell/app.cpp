// The application handle's shared part: the builder, replies, the ready sequence and the
// entry points through which backends hand events to the core.
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <stdexcept>

#include "shell/backend.h"
#include "shell/shell.h"
#include "shell/store/store.h"

namespace rz {

// --- replies ----------------------------------------------------------------------------------

Reply::Reply(Sink sink) : shared_(std::make_shared<Shared>()) { shared_->sink = std::move(sink); }

// Only the first resolve or reject wins, because done.exchange(true) is atomic; a default-made
// reply with no shared part ignores both calls.
void Reply::resolve(Json value) {
  if (!shared_ || shared_->done.exchange(true)) return;
  // Only the first settler gets here, so the sink is touched by one thread; releasing it frees
  // whatever it holds (a web view's pending reply) at once.
  Sink sink = std::move(shared_->sink);
  if (sink) sink(std::move(value));
}

// Settles like resolve, but passes the sink a failure that carries the text.
void Reply::reject(std::string text) {
  if (!shared_ || shared_->done.exchange(true)) return;
  Sink sink = std::move(shared_->sink);
  if (sink) sink(fail(std::move(text)));
}

// Stays false for a reply that has no shared part.
bool Reply::settled() const { return shared_ && shared_->done.load(); }

// --- the builder ------------------------------------------------------------------------------

AppBuilder shell_default_builder() { return AppBuilder{}; }

// Two plugins conflict when their kinds match, whatever their settings.
void shell_register_plugin(AppBuilder& builder, PluginSpec plugin) {
  const bool twice = std::ranges::any_of(builder.plugins, [&](const PluginSpec& p) { return p.plugin == plugin.plugin; });
  if (twice) throw std::logic_error("plugin registered twice");
  builder.plugins.push_back(std::move(plugin));
}

void shell_set_invoke_handler(AppBuilder& builder, InvokeHandler handler) { builder.invoke_handler = std::move(handler); }
void shell_on_window_event(AppBuilder& builder, WindowEventHandler handler) {
  builder.window_event_handler = std::move(handler);
}
void shell_set_setup(AppBuilder& builder, SetupHook hook) { builder.setup = std::move(hook); }
void shell_defer_page(AppBuilder& builder, std::string label) { builder.deferred_pages.insert(std::move(label)); }
void shell_on_teardown(AppBuilder& builder, TeardownHook hook) { builder.teardown.push_back(std::move(hook)); }

// --- the application --------------------------------------------------------------------------

App::App(AppBuilder builder, Context context) : builder_(std::move(builder)), context_(context) {
  // A context made without a configuration falls back to the generated one, and a builder with no
  // state registry gets an empty one.
  if (!context_.config) context_.config = &generated_config();
  if (!builder_.states) builder_.states = std::make_shared<StateRegistry>();
  // The store asks for its data folder through this lambda, which captures this, so the App must
  // stay at the same address while the store can call it.
  store_ = std::make_unique<StoreService>([this]() { return path_app_data_dir(*this); });
  owned_threads_ = std::make_unique<OwnedThreads>();
}

App::~App() = default;

void App::teardown() {
  // Teardown hooks run at most once, in the reverse of their registration order, however many
  // times teardown is called.
  std::call_once(torn_down_, [this] {
    for (auto hook = builder_.teardown.rbegin(); hook != builder_.teardown.rend(); ++hook) (*hook)(*this);
  });
}

bool App::stop_owned_threads(std::chrono::milliseconds limit, const std::function<void()>& serve) {
  // Returns false and logs one line when some owned thread is still running once the limit has
  // passed; serve is passed on to the thread set unchanged.
  const bool all = owned_threads_->stop(limit, serve);
  if (!all) log_stderr("[ruvelozibo] background threads were still running at the end");
  return all;
}

bool App::has_plugin(Plugin plugin) const {
  return std::ranges::any_of(builder_.plugins, [&](const PluginSpec& p) { return p.plugin == plugin; });
}

StoreService& App::store() { return *store_; }

Status App::on_loop_ready(const RunEventHandler& handler) {
  // Only windows whose spec has create set are made; the first one that fails stops the sequence
  // before the setup hook runs and before the Ready event.
  for (const WindowSpec& attrs : config().windows) {
    if (!attrs.create) continue;
    WindowSpec declared = attrs;
    if (builder_.deferred_pages.contains(attrs.label)) declared.defer_page = true;
    if (Status made = create_window_impl(declared); !made) return fail("Failed to setup app: " + made.error());
  }
  if (builder_.setup) {
    Status hook;
    // An exception thrown by the setup hook is turned into an ordinary failure, so it ends the
    // ready sequence the same way as a returned error.
    try {
      hook = builder_.setup(*this);
    } catch (const std::exception& e) {
      hook = fail(e.what());
    }
    if (!hook) return fail("Failed to setup app: error encountered during setup hook: " + hook.error());
  }
  // Ready goes to the run-event handler only after every declared window exists and the setup hook
  // has succeeded.
  if (handler) handler(*this, RunEvent{.kind = RunEventKind::Ready});
  return ok();
}

void App::on_window_event(const std::string& label, WindowEvent& event) {
  // Pages follow their own window's moves through this event (physical pixels).
  if (event.kind == WindowEventKind::Moved)
    (void)shell_emit_to(*this, label, "window:moved", Json{{"x", event.position.x}, {"y", event.position.y}});
  // The program's own window-event handler sees each event after the page has been told of any
  // move.
  if (builder_.window_event_handler) builder_.window_event_handler(Window(*this, label), event);
}

void App::on_tray_menu(const std::string& item_id) {
  std::vector<TrayMenuHandler> handlers;
  {
    // The handlers are copied under the lock and called after it is released, so a handler may
    // change the tray's items without deadlocking; each one gets the same clicked item id.
    std::lock_guard lock(tray_mutex_);
    for (const std::string& id : tray_ids_)
      if (auto it = tray_handlers_.find(id); it != tray_handlers_.end() && it->second) handlers.push_back(it->second);
  }
  for (const TrayMenuHandler& handler : handlers) handler(*this, item_id);
}

void App::on_shortcut(uint32_t shortcut_id, ShortcutState state) {
  std::optional<std::pair<Shortcut, ShortcutHandler>> found;
  {
    std::lock_guard lock(shortcut_mutex_);
    if (auto it = shortcuts_.find(shortcut_id); it != shortcuts_.end()) found = it->second;
  }
  // The handler may register or unregister shortcuts itself, so it runs without the lock.
  if (found && found->second) found->second(*this, found->first, ShortcutEvent{.state = state});
}

bool App::dispatch_command(CommandRequest& request) {
  // Without an invoke handler every command is left unhandled.
  if (!builder_.invoke_handler) return false;
  return builder_.invoke_handler(request);
}

// --- application policy and the main thread ---------------------------------------------------

Status shell_set_activation_policy(App& app, ActivationPolicy policy) {
  return on_main(app, [&] { return app_hooks(app).set_activation_policy_impl(policy); });
}

void shell_run_on_main_thread(App& app, std::function<void()> task) {
  AppHooks& hooks = app_hooks(app);
  // On the main thread the task runs at once and in order; from any other thread it is posted and
  // runs later.
  if (hooks.is_main_thread_impl()) {
    task();
    return;
  }
  hooks.post_to_main_impl(std::move(task));
}

bool run_on_main_and_wait(App& app, const std::function<void()>& task) {
  AppHooks& hooks = app_hooks(app);
  if (hooks.is_main_thread_impl()) {
    task();
    return true;
  }
  struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool ran = false;
  };
  // Signals when the posted task is destroyed, so a task that the loop drops unrun (it ended)
  // still releases the caller.
  struct Signal {
    explicit Signal(std::shared_ptr<Waiter> w) : waiter(std::move(w)) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    std::shared_ptr<Waiter> waiter;
    ~Signal() {
      std::lock_guard lock(waiter->mutex);
      waiter->done = true;
      waiter->cv.notify_all();
    }
  };
  auto waiter = std::make_shared<Waiter>();
  // The Signal belongs to the posted closure, so its destructor marks done when the closure is
  // destroyed, whether after running or dropped unrun by a loop that has ended; task is captured
  // by reference, which holds because the caller waits below until then.
  hooks.post_to_main_impl([signal = std::make_shared<Signal>(waiter), &task] {
    task();
    std::lock_guard lock(signal->waiter->mutex);
    // ran is set only after task returns, so a dropped task leaves it false and the caller gets
    // false.
    signal->waiter->ran = true;
  });
  std::unique_lock lock(waiter->mutex);
  waiter->cv.wait(lock, [&] { return waiter->done; });
  return waiter->ran;
}

void shell_run_on_main_thread_and_wait(App& app, const std::function<void()>& task) {
  (void)run_on_main_and_wait(app, task);
}

void shell_restart(App& app) {
  app_hooks(app).restart_impl();
  // Aborting keeps this function from returning if restart_impl ever does.
  std::abort();  // restart_impl never returns; the compiler cannot see that through a virtual call
}
void shell_quit(App& app) { app_hooks(app).quit_impl(); }

Status notification_post(App& app, std::string title, std::string body) {
  return on_main(app, [&] { return app_hooks(app).notify_impl(title, body); });
}

void notification_permission(App& app, std::function<void(bool granted)> done) {
  app_hooks(app).notification_service_impl([&app, done = std::move(done)](Status service) {
    // The exchange logs the unavailable service only the first time per application; done still
    // gets false on every refused call.
    if (!service && !app.notification_refusal_logged_.exchange(true))
      log_stderr("[ruvelozibo] notifications are off, no notification service answers: " + service.error());
    done(service.has_value());
  });
}

}  // namespace rz
