// Entry of the windowed tests (run under tests/gtk/run-under-xvfb.sh) and the shared application.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "gtk_test_support.h"

#include "app/startup.h"

namespace rz::test {

namespace {

// Injected at document start in the top frame. It records each event the page's __rz_event handler
// receives and then forwards it unchanged. It also counts pointerdown in the capture phase and
// turns alert into a flag. It expects __rz_event to already be an accessor property, and passes
// non-function values straight through.
constexpr const char* kRecorder = R"JS(
(() => {
  window.__test_got = [];
  window.__test_clicks = 0;
  window.alert = () => { window.__alerted = true; };
  // Wrap whatever the page installs as __rz_event, behind the shell's own start script.
  const shell = Object.getOwnPropertyDescriptor(window, "__rz_event");
  Object.defineProperty(window, "__rz_event", {
    configurable: true,
    get() { return shell.get.call(window); },
    set(value) {
      shell.set.call(window, typeof value !== "function" ? value
        : (name, payload) => { window.__test_got.push([name, payload]); return value(name, payload); });
    },
  });
  addEventListener("pointerdown", () => { window.__test_clicks += 1; }, true);
})();
)JS";

// Returning true marks the request as handled. False leaves it to the shell, which answers unknown
// names with "Command <name> not found".
bool test_command(CommandRequest& request) {
  if (request.name == "echo") {
    request.reply.resolve(Json{{"args", request.args}, {"window", request.window_label}});
    return true;
  }
  if (request.name == "fail") {
    request.reply.reject("it failed");
    return true;
  }
  if (request.name == "later") {
    // Answered from another thread, after the handler has returned.
    std::thread([reply = request.reply]() mutable {
      std::this_thread::sleep_for(20ms);
      reply.resolve("late");
    }).detach();
    return true;
  }
  if (request.name == "drop") return true;  // never answered: the shell must still answer
  return false;
}

// Adds the Store plugin, the test commands and a window-event log to the default builder. Close
// requests are turned into hides, so windows outlive a test that closes them. The setup hook
// installs recorders on "zibo" and "app". Any build failure aborts, since no test could run
// without the app.
std::unique_ptr<GtkApp> make_app() {
  AppBuilder builder = shell_default_builder();
  shell_register_plugin(builder, PluginSpec{Plugin::Store});
  shell_set_invoke_handler(builder, test_command);
  shell_on_window_event(builder, [](const Window& window, WindowEvent& event) {
    window_events().push_back({window.label(), event.kind, event.position, event.size});
    if (event.kind == WindowEventKind::CloseRequested) {
      shell_prevent_close(event);
      (void)shell_hide_window(window);
    }
  });
  // The declared windows exist but have not loaded yet when the setup hook runs.
  shell_set_setup(builder, [](App& started) -> Status {
    auto& gtk = dynamic_cast<GtkApp&>(started);
    install_recorder(gtk, "zibo");
    install_recorder(gtk, "app");
    return ok();
  });
  auto built = shell_build(std::move(builder), Context{&generated_config()});
  if (!built) {
    std::fprintf(stderr, "could not build the application: %s\n", built.error().c_str());
    std::abort();
  }
  // Ownership moves from `built` to the returned unique_ptr only after the cast has succeeded, so
  // the app is held by exactly one owner.
  auto* gtk = dynamic_cast<GtkApp*>(built->get());
  if (!gtk) std::abort();
  (void)built->release();
  return std::unique_ptr<GtkApp>(gtk);
}

}  // namespace

// A function-local static, shared by every test in the process and appended to by the window-event
// handler.
std::vector<SeenWindowEvent>& window_events() {
  static std::vector<SeenWindowEvent> events;
  return events;
}

// Built and started on the first call only, with no run-event callback. A start failure aborts the
// process.
GtkApp& app() {
  // Never destroyed: late main-loop tasks may still refer to it while the process ends.
  static GtkApp* shared = [] {
    auto made = make_app();
    if (Status started = made->start(nullptr); !started) {
      std::fprintf(stderr, "could not start: %s\n", started.error().c_str());
      std::abort();
    }
    return made.release();
  }();
  return *shared;
}

// Pumps until the deadline has passed. The extra second on pump_until's own limit keeps it from
// giving up before the deadline does.
void pump_for(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  pump_until([&] { return std::chrono::steady_clock::now() > end; }, duration + 1s);
}

Result<Json> run_js(const std::string& label, const std::string& body, const Json& input) {
  return run_js(app(), label, body, input);
}

void install_recorder(const std::string& label) { install_recorder(app(), label); }

// Does nothing when `label` has no view. The script is added to the view's content manager, so it
// runs at the start of each later load of that view.
void install_recorder(GtkApp& shared, const std::string& label) {
  WebKitWebView* view = shared.web_view(label);
  if (!view) return;
  WebKitUserScript* script = webkit_user_script_new(kRecorder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

// The prefix goes in as JSON input rather than being spliced into the script. Returns null when
// the script fails, for example before the page has loaded.
Json recorded(const std::string& label, const std::string& prefix) {
  auto got = run_js(label, "return window.__test_got.filter(([name]) => name.startsWith(JSON.parse(input)));", prefix);
  return got ? *got : Json(nullptr);
}

// Creates "badge", "emote" and "roam" only when they are missing: hidden, transparent, undecorated
// and unfocusable, with the badge parented to "zibo". It then waits up to 20 s for each page in
// kAllPages. A failed ASSERT here returns from this helper, not from the calling test.
void open_all_pages() {
  GtkApp& shared = app();
  for (const char* label : {"badge", "emote", "roam"}) {
    if (shared.web_view(label)) continue;
    WindowBuilder builder = shell_window_builder_new(shared, label, std::string(label) + ".html");
    shell_window_builder_title(builder, std::string("Ruvelo Zibo — ") + label);
    builder.attrs.visible = false;
    builder.attrs.transparent = true;
    builder.attrs.decorations = false;
    builder.attrs.focusable = false;
    if (std::strcmp(label, "badge") == 0) shell_window_builder_parent(builder, Window(shared, "zibo"));
    auto built = shell_window_builder_build(std::move(builder));
    ASSERT_TRUE(built) << built.error();
    install_recorder(label);
  }
  for (const std::string& label : kAllPages)
    ASSERT_TRUE(pump_until([&] { return shared.page_ready(label); }, 20s)) << label << " did not load";
}

// Uses the program's own assembled builder, with its setup hook replaced by a no-op, and starts it
// with on_run_event. It is kept in its own static, separate from app().
GtkApp& program_app() {
  static GtkApp* shared = [] {
    AppBuilder builder = assemble_builder();
    builder.setup = [](App&) { return ok(); };
    auto built = shell_build(std::move(builder), Context{&generated_config()});
    if (!built) std::abort();
    auto* gtk = dynamic_cast<GtkApp*>(built->release());
    if (!gtk || !gtk->start(on_run_event)) std::abort();
    return gtk;
  }();
  return *shared;
}

bool mapped(GtkApp& on, const std::string& label) {
  GtkWindow* window = on.gtk_window(label);
  return window && gtk_widget_get_mapped(GTK_WIDGET(window));
}

GdkRectangle server_frame(GtkApp& on, const std::string& label) {
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(on.gtk_window(label))), &frame);
  return frame;
}

// Runs xdotool synchronously. The result is true only when the spawn succeeded and the wait status
// is 0.
bool click_at(int x, int y) {
  const std::string command = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
  gint status = -1;
  return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
}

// Returns -1 when the script fails or its result is not a number.
int clicks(GtkApp& on, const std::string& label) {
  auto got = run_js(on, label, "return window.__test_clicks;");
  return got && got->is_number() ? got->get<int>() : -1;
}

}  // namespace rz::test

namespace {
int run_instance(int argc, char** argv);
}

// Instance launches are dispatched before gtest or GTK touch argv. The X11 backend is selected
// before gtk_init_check, which it must precede to take effect.
int main(int argc, char** argv) {
  // A launch of the program as the single-instance test starts it (see instance_test.cpp).
  if (argc >= 2 && std::strcmp(argv[1], "--rz-instance") == 0) return run_instance(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "cannot open the X display; run under tests/gtk/run-under-xvfb.sh\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}

namespace {

// Flushes after each line so that a parent reading the pipe sees it at once.
void say(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// "--rz-instance": says "ready" when the loop is ready and quits on a Reopen.
// "--rz-instance restart": says "ready <n>" and restarts itself, first from another thread, then
// from the main thread, then quits (n counts the launches through the environment).
int run_instance(int argc, char** argv) {
  // Restart mode needs "restart" as the second argument.
  const bool restart = argc >= 3 && std::strcmp(argv[2], "restart") == 0;
  auto built = rz::shell_build(rz::shell_default_builder(), rz::Context{&rz::generated_config()});
  if (!built) {
    std::fprintf(stderr, "%s\n", built.error().c_str());
    return 1;
  }
  rz::shell_run(std::move(*built), [restart](rz::App& app, const rz::RunEvent& event) {
    if (event.kind == rz::RunEventKind::Reopen) {
      say("reopen");
      rz::shell_quit(app);
    }
    if (event.kind != rz::RunEventKind::Ready) return;
    if (!restart) return say("ready");
    // The launch count starts at 0 when RZ_TEST_LAUNCH is unset. It is raised before restarting,
    // so the next process inherits n + 1. Launch 0 restarts from a detached thread, launch 1 from
    // the main thread, and any later launch quits.
    const char* seen = std::getenv("RZ_TEST_LAUNCH");
    const int launch = seen ? std::atoi(seen) : 0;
    say(("ready " + std::to_string(launch)).c_str());
    setenv("RZ_TEST_LAUNCH", std::to_string(launch + 1).c_str(), 1);
    if (launch == 0) {
      std::thread([&app] { rz::shell_restart(app); }).detach();
    } else if (launch == 1) {
      rz::shell_restart(app);
    } else {
      rz::shell_quit(app);
    }
  });
}

}  // namespace
