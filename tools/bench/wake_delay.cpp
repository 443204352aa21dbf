// How late "wake:timers" reaches the mascot page after the `atMs` that the page armed: the real
// program's commands, shell and pages (setup hook left out: no status item, no update watch).
// The page itself arms each wake-up a little ahead and notes the event's arrival on its clock,
// the wall clock the core sleeps on. Then the page arms BURST wake-ups as fast as it can, all an
// hour ahead and the last one at once, and the process's threads are counted meanwhile. Run inside
// tools/bench/wake_delay.sh. Not a test.
//
//   rz_bench_wake_delay [WAKES=20] [BURST=10000]
#include <glib.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <numeric>
#include <optional>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "gtk/page_script.h"
#include "shell/gtk/gtk_app.h"

namespace {

using namespace std::chrono_literals;

using rz::test::pump_until;
using rz::test::run_js;

// Arms one wake-up 300 to 1,000 ms ahead at a time and waits for its event; gives the delays in
// ms, or {error} when arm_wake fails or an event does not come within 5 s of its time.
constexpr const char* kMeasure = R"JS(
  const { wakes } = JSON.parse(input);
  let arrived = null;
  const deliver = window.__rz_event;
  window.__rz_event = (name, payload) => {
    if (name === "wake:timers" && arrived) arrived(Date.now());
    return deliver(name, payload);
  };
  const delays = [];
  try {
    for (let i = 0; i < wakes; i++) {
      const atMs = Date.now() + 300 + Math.round(Math.random() * 700);
      const seen = new Promise((resolve) => { arrived = resolve; });
      const late = new Promise((resolve) => setTimeout(() => resolve(null), atMs - Date.now() + 5000));
      await window.webkit.messageHandlers.rz.postMessage({ cmd: "arm_wake", args: { kind: "timers", atMs } });
      const at = await Promise.race([seen, late]);
      arrived = null;
      if (at === null) return { error: `no wake:timers within 5 s of atMs (wake ${i + 1})` };
      delays.push(at - atMs);
    }
  } catch (error) {
    return { error: String(error && error.message ? error.message : error) };
  } finally {
    window.__rz_event = deliver;
  }
  return { delays };
)JS";

// Sends `burst` armings without waiting for each reply, the last one due at once; gives the time
// they took and whether "wake:timers" came once.
constexpr const char* kBurst = R"JS(
  const { burst } = JSON.parse(input);
  let seen = 0;
  const deliver = window.__rz_event;
  window.__rz_event = (name, payload) => {
    if (name === "wake:timers") seen++;
    return deliver(name, payload);
  };
  try {
    const started = Date.now();
    const replies = [];
    for (let i = 0; i < burst; i++) {
      const atMs = i === burst - 1 ? Date.now() : Date.now() + 3600000 + i;
      replies.push(window.webkit.messageHandlers.rz.postMessage({ cmd: "arm_wake", args: { kind: "timers", atMs } }));
    }
    await Promise.all(replies);
    const took = Date.now() - started;
    await new Promise((resolve) => setTimeout(resolve, 2500));
    return { took, seen };
  } catch (error) {
    return { error: String(error && error.message ? error.message : error) };
  } finally {
    window.__rz_event = deliver;
  }
)JS";

std::size_t thread_count() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Field 20 (num_threads) counts from after the command name's closing parenthesis.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 20 && fields >> field; ++i) {
  }
  return std::strtoul(field.c_str(), nullptr, 10);
}

// Samples the thread count on a thread of its own, so a busy main loop does not hide a peak.
struct ThreadSampler {
  std::atomic<bool> running{true};
  std::atomic<std::size_t> most{0};
  std::thread sampler{[this] {
    while (running.load()) {
      most.store(std::max(most.load(), thread_count()));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }};
  ~ThreadSampler() {
    running.store(false);
    sampler.join();
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int wakes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int burst = argc > 2 ? std::max(0, std::atoi(argv[2])) : 10'000;
  rz::AppBuilder builder = rz::assemble_builder();
  builder.setup = [](rz::App&) { return rz::ok(); };
  auto built = rz::shell_build(std::move(builder), rz::Context{&rz::generated_config()});
  if (!built) {
    std::fprintf(stderr, "could not build the application: %s\n", built.error().c_str());
    return 1;
  }
  auto* app = dynamic_cast<rz::GtkApp*>(built->get());
  if (!app) return 1;
  if (rz::Status started = app->start(rz::on_run_event); !started) {
    std::fprintf(stderr, "could not start: %s\n", started.error().c_str());
    return 1;
  }
  // The mascot page is up once its bridge listens; then its own start settles for a moment.
  const bool ready = pump_until(
      [&] {
        auto up = run_js(*app, "zibo", "return typeof window.__rz_event === 'function';", nullptr, 2s);
        return up && *up == rz::Json(true);
      },
      30s);
  if (!ready) {
    std::fprintf(stderr, "the mascot page did not start within 30 s\n");
    return 1;
  }
  pump_until([] { return false; }, 3s);

  auto measured = run_js(*app, "zibo", kMeasure, rz::Json{{"wakes", wakes}}, std::chrono::seconds(wakes * 7 + 10));
  if (!measured) {
    std::fprintf(stderr, "measuring failed: %s\n", measured.error().c_str());
    return 1;
  }
  if (measured->contains("error")) {
    std::fprintf(stderr, "measuring failed: %s\n", (*measured)["error"].get<std::string>().c_str());
    return 1;
  }
  std::vector<double> delays = (*measured)["delays"].get<std::vector<double>>();
  std::ranges::sort(delays);
  auto at = [&](double q) { return delays[std::min(delays.size() - 1, size_t(q * double(delays.size())))]; };
  const double mean = std::accumulate(delays.begin(), delays.end(), 0.0) / double(delays.size());
  std::printf("wake:timers after atMs over %zu wake-ups (ms): min %.0f  median %.0f  p95 %.0f  max %.0f  mean %.1f\n",
              delays.size(), delays.front(), at(0.5), at(0.95), delays.back(), mean);
  std::fflush(stdout);

  if (burst > 0) {
    const std::size_t before = thread_count();
    std::optional<rz::Result<rz::Json>> sent;
    {
      ThreadSampler sampler;
      sent = run_js(*app, "zibo", kBurst, rz::Json{{"burst", burst}}, std::chrono::seconds(120));
      pump_until([] { return false; }, 200ms);
      const std::size_t most = sampler.most.load();
      if (!*sent || (**sent).contains("error")) {
        std::fprintf(stderr, "the burst failed: %s\n",
                     !*sent ? sent->error().c_str() : (**sent)["error"].get<std::string>().c_str());
        return 1;
      }
      std::printf("%d arm_wake calls in %lld ms: threads %zu before, at most %zu meanwhile, %zu after; "
                  "wake:timers arrived %lld time(s)\n",
                  burst, (long long)(**sent)["took"].get<int64_t>(), before, most, thread_count(),
                  (long long)(**sent)["seen"].get<int64_t>());
    }
    std::fflush(stdout);
  }
  std::_Exit(0);  // the windows and web processes go with the process
}
