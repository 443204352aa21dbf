#include "wake/wake.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>
#include <system_error>
#include <vector>

#include "model/log.h"

namespace rz {
namespace {

constexpr int kPanicExitStatus = 101;

enum class WakeEnd { Emitted, Superseded, Stopped };

// A reading this much below the one before counts as the clock set back. It stays clear of the
// one-second step back of a leap second and of small corrections, which delay a wake-up by no more
// than the slices already do.
constexpr double kClockSetBackMs = 2'000;

// The wait for one arming. `sleep` waits one slice and says false when the thread is to stop.
WakeEnd wait_for_wake(const WakeTimer& timer, const WakeClock& clock,
                      const std::function<bool(std::chrono::milliseconds)>& sleep) {
  App& app = *timer.app;
  Wakes& wakes = app.states().get<Wakes>();
  const std::string event = "wake:" + timer.kind;
  // Says false when a later arming superseded this one.
  const auto emit = [&] {
    if (wake_generation(wakes, timer.kind) != timer.generation) return false;
    if (auto emitted = shell_emit(app, event, Json(nullptr)); !emitted)
      log_line("could not emit {}: {}", event, emitted.error());
    return true;
  };
  std::optional<double> before;
  while (wake_generation(wakes, timer.kind) == timer.generation) {
    const double now = clock.now_ms();
    const double diff = timer.due_ms - now;
    if (diff <= 0) return emit() ? WakeEnd::Emitted : WakeEnd::Superseded;
    // The page may have armed this time while the clock was ahead; after the clock is set back it
    // would come that much late. Tell the page now, so that it looks at its list and arms again,
    // and go on waiting: a page that computes the same time again does not arm again.
    if (before && now < *before - kClockSetBackMs && !emit()) return WakeEnd::Superseded;
    before = now;
    if (!sleep(wake_slice(diff))) return WakeEnd::Stopped;
  }
  return WakeEnd::Superseded;
}

}  // namespace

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
  (void)wait_for_wake(timer, clock, [&](std::chrono::milliseconds slice) {
    if (clock.sleep)
      clock.sleep(slice);
    else
      thread_sleep(slice);
    return true;
  });
}

Status WakeWaiters::retarget(const std::string& kind, std::optional<WakeTarget> target) {
  std::lock_guard lock(mutex_);
  if (stopped_) return ok();
  Slot& slot = slots_[kind];
  slot.target = std::move(target);
  if (slot.running) {
    slot.changed.notify_all();
    return ok();
  }
  if (!slot.target) return ok();
  // The kind's last thread, if any, has ended: it gave up the lock for good when it said so.
  if (slot.thread.joinable()) slot.thread.join();
  try {
    slot.thread = spawn([this, &slot](std::stop_token stop) { run(slot, stop); });
  } catch (const std::system_error&) {
    slot.target.reset();
    return fail("failed to spawn thread");
  }
  slot.running = true;
  return ok();
}

void WakeWaiters::run(Slot& slot, const std::stop_token& stop) {
  uint64_t done = 0;  // the generation this thread last finished with
  const auto end = [&] {
    std::lock_guard lock(mutex_);
    slot.running = false;
    if (slot.target && slot.target->timer.generation == done) slot.target.reset();
  };
  try {
    for (;;) {
      WakeTarget target;
      {
        std::lock_guard lock(mutex_);
        // Nothing new to wait for (fired, cancelled, or an arming still on its way: it starts a
        // thread of its own once this one has said it ends).
        if (stop.stop_requested() || !slot.target || slot.target->timer.generation == done) {
          slot.running = false;
          if (slot.target && slot.target->timer.generation == done) slot.target.reset();
          return;
        }
        target = *slot.target;
      }
      const uint64_t own = target.timer.generation;
      const WakeEnd ended = wait_for_wake(target.timer, target.clock, [&](std::chrono::milliseconds slice) {
        if (target.clock.sleep) {
          target.clock.sleep(slice);
        } else {
          std::unique_lock lock(mutex_);
          slot.changed.wait_for(lock, stop, slice,
                                [&] { return !slot.target || slot.target->timer.generation != own; });
        }
        return !stop.stop_requested();
      });
      done = own;
      if (ended == WakeEnd::Stopped) return end();
    }
  } catch (...) {
    // Like a failed task elsewhere: the thread ends, the program goes on.
    std::string what = "unknown exception";
    try {
      throw;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    log_stderr("[ruvelozibo] a background thread failed: " + what);
    end();
  }
}

void WakeWaiters::stop_all() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    for (auto& [kind, slot] : slots_) {
      slot.thread.request_stop();
      slot.changed.notify_all();
    }
  }
  // No slot comes or goes once stopped; the threads need the lock to end.
  for (auto& [kind, slot] : slots_)
    if (slot.thread.joinable()) slot.thread.join();
  std::lock_guard lock(mutex_);
  for (auto& [kind, slot] : slots_) slot.target.reset();
}

std::size_t WakeWaiters::waiting() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::ranges::count_if(slots_, [](const auto& entry) { return entry.second.running; }));
}

void manage_wakes(AppBuilder& builder) {
  shell_manage<Wakes>(builder);
  shell_on_teardown(builder, [](App& app) {
    if (Wakes* wakes = app.states().try_get<Wakes>()) wakes->waiters.stop_all();
  });
}

Status arm_wake(App& app, const ArmWakeArgs& args, WakeClock clock) {
  if (args.kind.empty()) return fail("a wake-up needs a kind");
  Wakes& wakes = app.states().get<Wakes>();
  uint64_t generation = 0;
  {
    auto generations = wakes.generations.lock_ignoring_poison();
    generation = ++(*generations)[args.kind];
  }
  // No time, or one that is not a number, only cancels.
  std::optional<WakeTarget> target;
  if (args.at_ms && std::isfinite(*args.at_ms)) target = WakeTarget{{&app, args.kind, generation, *args.at_ms}, std::move(clock)};
  if (Status armed = wakes.waiters.retarget(args.kind, std::move(target)); !armed) {
    // Without its thread the wake-up would never come and the pages would not know: stop, as for
    // every thread the program cannot start.
    log_stderr(armed.error());
    std::exit(kPanicExitStatus);
  }
  return ok();
}

}  // namespace rz
