// Wake-ups: at a wall-clock time, "wake:{kind}" to every page. Each arming of a kind supersedes
// the one before (the kind's generation in `Wakes` goes up), and the kind's one waiting thread
// takes the new due time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "shell/shell.h"
#include "wake/wake_commands.h"
#include "wake/wake_state.h"

namespace rz {

// The kind's current generation; 0 for a kind never armed.
uint64_t wake_generation(Wakes& wakes, std::string_view kind);
// How long one wait lasts when `diff_ms` remain: whole milliseconds, at least 1, at most a second,
// so the wall clock is read again at least once a second.
std::chrono::milliseconds wake_slice(double diff_ms);
// Waits for one arming on the calling thread, in slices (the clock's sleep, else thread_sleep),
// and emits unless a later arming of the kind superseded it. A clock set back on the way emits
// once more, early, and the wait goes on.
void run_wake_timer(WakeTimer timer, const WakeClock& clock = {});
// Registers the teardown that stops the waiting threads.
void manage_wakes(AppBuilder& builder);
Status arm_wake(App& app, const ArmWakeArgs& args, WakeClock clock = {});

}  // namespace rz
