/*
 * Builds the application and runs it: assemble_builder registers the plugins, the managed states
 * and the command, window-event and setup handlers, then run builds the generated context on a
 * separate thread and hands both to the shell. The shell's event loop then owns the process;
 * on_run_event is its only run-event callback and acts on Dock reopens alone. Any failure before
 * the loop starts ends the process: status 101 when the context thread cannot be made or yields
 * nothing, EXIT_FAILURE when the shell cannot build the application.
 */
#include "app/startup.h"

#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "app/setup.h"
#include "commands/dispatcher.h"
#include "hotkey/hotkey.h"
#include "model/log.h"
#include "updater/update_state.h"
#include "wake/wake.h"
#include "windows/badge_state.h"
#include "windows/emote_state.h"
#include "windows/geometry.h"
#include "windows/main_window.h"
#include "windows/main_window_state.h"
#include "windows/roam_state.h"
#include "windows/window_events.h"
#include "windows/zibo_state.h"

namespace rz {
namespace {

// The generated context is built on a thread of its own so that its stack does not depend on the
// main thread's limit.
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

}  // namespace

// Every state that a command, the setup hook or a background thread reads through app.states() has
// to be managed here, before the shell builds the application.
AppBuilder assemble_builder() {
  AppBuilder builder = shell_default_builder();

  // Each plugin kind may be registered only once; a second registration of the same kind throws
  // std::logic_error.
  shell_register_plugin(builder, {Plugin::Store, Json::object()});
  shell_register_plugin(builder, {Plugin::Autostart, Json{{"mode", "launch_agent"}, {"args", Json::array()}}});
  shell_register_plugin(builder, {Plugin::GlobalShortcut, Json::object()});
  shell_register_plugin(builder, {Plugin::Notification, Json::object()});
  shell_register_plugin(builder, {Plugin::Updater, Json::object()});
  shell_register_plugin(builder, {Plugin::Dialog, Json::object()});

  shell_manage<ZiboPlaced>(builder);
  shell_manage<MainWindowPage>(builder);
  shell_manage<RegisteredHotkeys>(builder);
  shell_manage<Badge>(builder);
  shell_manage<Emote>(builder);
  shell_manage<Roam>(builder);
  shell_manage<ZiboColor>(builder);
  manage_wakes(builder);
  shell_manage<Updates>(builder);

  shell_set_invoke_handler(builder, invoke_commands);
  shell_on_window_event(builder, handle_window_event);
  shell_set_setup(builder, setup_app);
  // The main window's page is marked deferred, so the shell creates that window with its page load
  // put off.
  shell_defer_page(builder, std::string(kAppWindow));
  return builder;
}

Context build_context_on_thread() {
  return build_context_on_thread([] { return Context{&generated_config()}; });
}

Context build_context_on_thread(const std::function<Context()>& build) {
  std::optional<Context> context;
  // The build runs on a thread with an 8388608-byte stack, and the lambda writes into the local
  // optional by reference, which is safe only because the thread is joined below before this
  // function returns.
  auto thread = thread_spawn_named("generated-context", kContextStackBytes, [&] { context = build(); });
  if (!thread) {
    log_stderr(fmt::format("unable to create thread with 8MiB stack: {}", thread.error()));
    std::exit(kPanicExitStatus);
  }
  auto joined = thread->join();
  // Both a failed join and a build that left the optional empty count as a panic; the message
  // names the join error when there is one, and otherwise says that no context was built.
  if (!joined || !context) {
    log_stderr(fmt::format("the generated context panicked during its creation: {}",
                           joined ? std::string("no context was built") : joined.error()));
    std::exit(kPanicExitStatus);
  }
  return *context;
}

void on_run_event(App& app, const RunEvent& event) {
  // Exits are never held back: a restart relies on the loop ending.
  if (event.kind != RunEventKind::Reopen) return;
  // A Dock reopen opens the app with no section chosen; a failure is only logged, and the loop
  // keeps running.
  if (auto opened = open_app(app, std::nullopt); !opened) {
    log_line("could not open the app from the Dock: {}", opened.error());
  }
}

void run() { run(assemble_builder()); }

void run(AppBuilder builder) {
  Context context = build_context_on_thread();
  auto app = shell_build(std::move(builder), context);
  if (!app) {
    log_stderr(fmt::format("error while building Ruvelo Zibo: {}", app.error()));
    // A failed build exits with EXIT_FAILURE rather than kPanicExitStatus.
    std::exit(EXIT_FAILURE);
  }
  shell_run(std::move(*app), on_run_event);
}

void program_entry() { run(); }

}  // namespace rz
