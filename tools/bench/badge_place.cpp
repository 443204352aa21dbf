// Time per place_badge while the badge already sits at its place (the stream of move events a
// drag of the mascot sends), over the headless desktop.
//   build/rz_bench_badge [CALLS=200000]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "shell/headless/headless.h"
#include "windows/badge.h"
#include "windows/followers.h"

int main(int argc, char** argv) {
  using namespace rz;
  const long calls = argc > 1 ? std::atol(argv[1]) : 200000;
  AppBuilder builder = assemble_builder();
  builder.setup = [](App&) { return ok(); };
  auto app = HeadlessApp::create(std::move(builder));
  app->set_monitors({DisplayInfo{"main", {0, 0}, {1440, 900}, {0, 25}, {1440, 875}, 1.0}}, 0);
  if (!app->start(on_run_event) || !app->call("zibo", "place_zibo", {{"size", 126}, {"visible", true}}) ||
      !app->call("zibo", "show_badge") || !app->call("badge", "set_badge_size", {{"width", 74}, {"height", 24}})) {
    std::fprintf(stderr, "could not set up the desktop\n");
    return 1;
  }
  for (int i = 0; i < 1000; ++i) (void)place_badge(*app);  // warm up
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < calls; ++i) {
    if (!place_badge(*app)) return 1;
  }
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  std::printf("place_badge inside the dead band: %.0f ns per call (%ld calls)\n", spent.count() / calls, calls);
  return 0;
}
