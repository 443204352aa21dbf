#include "wake/wake.h"

#include <algorithm>
#include <cmath>

#include "model/log.h"

namespace rz {

double wall_clock_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// A lock left poisoned by another thread still guards a plain map of numbers: go on with it.
uint64_t wake_generation(Wakes& wakes, std::string_view kind) {
  auto generations = wakes.generations.lock_ignoring_poison();
  auto found = generations->find(std::string(kind));
  return found == generations->end() ? 0 : found->second;
}

std::chrono::milliseconds wake_slice(double diff_ms) {
  const double whole = std::trunc(std::min(1000.0, diff_ms));
  return std::chrono::milliseconds(static_cast<int64_t>(std::max(1.0, whole)));
}

void run_wake_timer(WakeTimer timer, const WakeClock& clock) {
  App& app = *timer.app;
  Wakes& wakes = app.states().get<Wakes>();
  const std::string event = "wake:" + timer.kind;
  while (wake_generation(wakes, timer.kind) == timer.generation) {
    const double diff = timer.due_ms - clock.now_ms();
    if (diff <= 0) {
      if (wake_generation(wakes, timer.kind) != timer.generation) return;
      if (auto emitted = shell_emit(app, event, Json(nullptr)); !emitted)
        log_line("could not emit {}: {}", event, emitted.error());
      return;
    }
    clock.sleep(wake_slice(diff));
  }
}

Status arm_wake(App& app, const ArmWakeArgs& args, WakeClock clock) {
  if (args.kind.empty()) return fail("a wake-up needs a kind");
  uint64_t generation = 0;
  {
    auto generations = app.states().get<Wakes>().generations.lock_ignoring_poison();
    generation = ++(*generations)[args.kind];
  }
  // No time, or one that is not a number, only cancels.
  if (!args.at_ms || !std::isfinite(*args.at_ms)) return ok();
  WakeTimer timer{&app, args.kind, generation, *args.at_ms};
  return thread_spawn([timer = std::move(timer), clock = std::move(clock)]() mutable {
    run_wake_timer(std::move(timer), clock);
  });
}

}  // namespace rz
