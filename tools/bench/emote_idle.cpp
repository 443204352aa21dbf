// Idle cost of the emote overlay between runs: CPU of the program (its own process and its web
// processes) with the mascot shown and no overlay, then with the overlay created and hidden after
// a short run, then with the overlay shown but no run playing. Not a test.
//
//   tests/gtk/run-under-xvfb.sh build/rz_emote_bench [SECONDS=20]
//   tests/gtk/run-under-xvfb.sh build/rz_emote_bench shot FILE [GLYPH]
//
// Prints one JSON line per phase: percent of one core over SECONDS. "shot" instead plays an emote
// (water drops, or GLYPH) over the mascot and saves a screen shot of it after 2.5 s (ImageMagick's
// import; start a compositor such as xcompmgr first, or transparent pixels show black).
#include <gtk/gtk.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "app/startup.h"
#include "shell/gtk/gtk_app.h"
#include "windows/emote.h"
#include "windows/zibo_state.h"

namespace {

using namespace std::chrono_literals;

// pid -> (parent, utime + stime ticks) of every process.
std::map<int, std::pair<int, long>> processes() {
  std::map<int, std::pair<int, long>> all;
  for (const auto& dir : std::filesystem::directory_iterator("/proc")) {
    const std::string name = dir.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(dir.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    int ppid = 0;
    long utime = 0, stime = 0;
    rest >> field >> ppid;
    for (int i = 0; i < 9; ++i) rest >> field;
    rest >> utime >> stime;
    all[std::stoi(name)] = {ppid, utime + stime};
  }
  return all;
}

long family_ticks(int root) {
  const auto all = processes();
  long total = 0;
  for (const auto& [pid, info] : all) {
    for (int at = pid; at > 1;) {
      if (at == root) {
        total += info.second;
        break;
      }
      auto it = all.find(at);
      if (it == all.end()) break;
      at = it->second.first;
    }
  }
  return total;
}

void pump_for(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

bool mapped(rz::GtkApp& app, const std::string& label) {
  GtkWindow* window = app.gtk_window(label);
  return window && gtk_widget_get_mapped(GTK_WIDGET(window));
}

void measure(const char* phase, int seconds) {
  pump_for(3s);  // settle
  const long before = family_ticks(getpid());
  const auto t0 = std::chrono::steady_clock::now();
  pump_for(std::chrono::seconds(seconds));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const long ticks = family_ticks(getpid()) - before;
  std::printf("{\"phase\": \"%s\", \"seconds\": %.1f, \"cpu_percent\": %.2f}\n", phase, elapsed,
              100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsed);
  std::fflush(stdout);
}

}  // namespace

int shoot(rz::GtkApp& app, const std::string& file, std::optional<std::string> glyph) {
  auto started = rz::start_emote(app, rz::StartEmoteArgs{8000, std::move(glyph), std::nullopt, std::nullopt});
  if (!started) return std::fprintf(stderr, "%s\n", started.error().c_str()), 1;
  if (!pump_until([&] { return mapped(app, "emote"); }, 20s)) return 1;
  pump_for(2500ms);
  const std::string command = "import -window root " + file;
  gint status = -1;
  return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  const bool shot = argc > 2 && std::string(argv[1]) == "shot";
  const int seconds = !shot && argc > 1 ? std::atoi(argv[1]) : 20;
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) return 1;
  rz::AppBuilder builder = rz::assemble_builder();
  builder.setup = [](rz::App&) { return rz::ok(); };  // no status item or update watch
  auto built = rz::shell_build(std::move(builder), rz::Context{&rz::generated_config()});
  if (!built) return 1;
  auto* app = dynamic_cast<rz::GtkApp*>(built->release());
  if (!app || !app->start(rz::on_run_event)) return 1;
  if (!pump_until([&] { return app->states().get<rz::ZiboPlaced>().placed->load() && mapped(*app, "zibo"); }, 30s))
    return 1;

  if (shot) return shoot(*app, argv[2], argc > 3 ? std::optional<std::string>(argv[3]) : std::nullopt);
  measure("mascot, no overlay", seconds);

  auto started = rz::start_emote(*app, rz::StartEmoteArgs{800, std::nullopt, std::nullopt, std::nullopt});
  if (!started) return std::fprintf(stderr, "%s\n", started.error().c_str()), 1;
  if (!pump_until([&] { return mapped(*app, "emote"); }, 20s)) return 1;
  if (!pump_until([&] { return !app->states().get<rz::Emote>().active.load() && !mapped(*app, "emote"); }, 20s))
    return 1;
  measure("mascot, overlay hidden after a run", seconds);

  if (!rz::shell_show_window(rz::Window(*app, "emote"))) return 1;
  measure("mascot, overlay shown, no run", seconds);
  return 0;
}
