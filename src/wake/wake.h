// Wake-ups: at a wall-clock time, "wake:{kind}" to every page. One detached thread per arming; each
// arming of a kind supersedes the one before (the kind's generation in `Wakes` goes up).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/shell.h"
#include "wake/wake_commands.h"
#include "wake/wake_state.h"

namespace rz {

// Milliseconds since the Unix epoch on the wall clock (the pages' clock); 0 before the epoch.
double wall_clock_ms();

// What a wake-up thread waits with; tests give their own clock and sleep.
struct WakeClock {
  std::function<double()> now_ms = wall_clock_ms;
  std::function<void(std::chrono::milliseconds)> sleep = thread_sleep;
};

struct WakeTimer {
  App* app = nullptr;
  std::string kind;
  uint64_t generation = 0;
  double due_ms = 0;
};

// The kind's current generation; 0 for a kind never armed.
uint64_t wake_generation(Wakes& wakes, std::string_view kind);
// How long one wait lasts when `diff_ms` remain: whole milliseconds, at least 1, at most a second,
// so the wall clock is read again at least once a second.
std::chrono::milliseconds wake_slice(double diff_ms);
void run_wake_timer(WakeTimer timer, const WakeClock& clock = {});
Status arm_wake(App& app, const ArmWakeArgs& args, WakeClock clock = {});

}  // namespace rz
