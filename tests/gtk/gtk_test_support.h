// The windowed tests share one GTK application (its pages load once): a test invoke handler, a
// recorder in every page, and helpers that drive the main loop from the test thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

#include "page_script.h"
#include "shell/gtk/gtk_app.h"

namespace rz::test {

using namespace std::chrono_literals;

struct SeenWindowEvent {
  std::string label;
  WindowEventKind kind;
  PhysicalPosition position;
  PhysicalSize size;
};

// The shared application, started (declared windows created, setup run) on first use.
GtkApp& app();
// Window events the core would have seen, in order (main thread).
std::vector<SeenWindowEvent>& window_events();

void pump_for(std::chrono::milliseconds duration);

// run_js (page_script.h) in a window of the shared application.
Result<Json> run_js(const std::string& label, const std::string& body, const Json& input = nullptr);

// Adds the page recorder to a window whose page has not started loading yet: it records every
// event the page's __rz_event receives (window.__test_got), counts pointer presses
// (window.__test_clicks) and turns alert() into a flag (window.__alerted).
void install_recorder(const std::string& label);
void install_recorder(GtkApp& shared, const std::string& label);
// The events recorded in the page of `label` whose names start with `prefix`.
Json recorded(const std::string& label, const std::string& prefix = "test:");

// JSON equality without regard to the order of object keys (pages hand objects back in any order).
inline bool same_json(const Json& a, const Json& b) { return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump()); }

// The program's own application (its real commands and states), started without its setup hook:
// no status item, no background threads. Shared by the tests that use it, never destroyed.
GtkApp& program_app();

// Window state as the X server has it, bypassing what the shell remembers of its own requests.
bool mapped(GtkApp& on, const std::string& label);
inline bool mapped(const std::string& label) { return mapped(app(), label); }
GdkRectangle server_frame(GtkApp& on, const std::string& label);
inline GdkRectangle server_frame(const std::string& label) { return server_frame(app(), label); }

// Presses the first button at a point of the screen with xdotool, as a user would.
bool click_at(int x, int y);
// The pointer presses the page of `label` has counted (window.__test_clicks); -1 when unreadable.
int clicks(GtkApp& on, const std::string& label);
inline int clicks(const std::string& label) { return clicks(app(), label); }

// Creates the run-time windows badge, emote and roam (once) and waits for every page to load.
void open_all_pages();
inline const std::vector<std::string> kAllPages = {"zibo", "app", "badge", "emote", "roam"};

// A dock of tests/e2e/dock.py: a plain window that reserves its band with _NET_WM_STRUT_PARTIAL,
// shown a moment after it started.
class Dock {
 public:
  Dock(const char* edge, int x, int width, int height) {
    const std::string dock = std::string(RZ_SOURCE_DIR) + "/tests/e2e/dock.py";
    const std::string xs = std::to_string(x), ws = std::to_string(width), hs = std::to_string(height);
    const char* argv[] = {"/usr/bin/python3", dock.c_str(), "--edge", edge, "--x", xs.c_str(), "--width",
                          ws.c_str(), "--height", hs.c_str(), nullptr};
    started_ = g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                             nullptr, &pid_, nullptr);
  }
  ~Dock() { stop(); }
  void stop() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
    pid_ = 0;
  }
  bool started() const { return started_; }

 private:
  GPid pid_ = 0;
  bool started_ = false;
};

}  // namespace rz::test
