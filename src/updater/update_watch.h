// The update watch: a background check a minute after start and every six hours, and, once a
// release is installed, the restart into it at a moment the user will not notice.
#pragma once

#include <chrono>
#include <stop_token>

#include "shell/shell.h"

namespace rz {

inline constexpr std::chrono::seconds kUpdateWakePeriod{60};
inline constexpr std::chrono::seconds kUpdateCheckPeriod{21600};
inline constexpr std::chrono::seconds kFirstUpdateCheck{60};

using WallClock = std::chrono::system_clock;

// The watch thread's own schedule: when the next check is due, on the wall clock.
struct UpdateWatchSchedule {
  WallClock::time_point deadline;
};

enum class UpdateWatchAction { Sleep, Check, Restart };

// Only the mascot shows: it is visible, and neither the main window nor the emote overlay is.
// A window that is missing or whose visibility cannot be read counts as hidden.
bool restart_unnoticed(App& app);

// One wake-up of the watch at wall-clock time `now`. A due check moves the deadline on before
// it runs, so the check's own length does not shift the next one.
UpdateWatchAction update_watch_wake(App& app, UpdateWatchSchedule& schedule, WallClock::time_point now);

// The thread body: first removes what stopped installations left, then watches; it ends by
// restarting the program, or returns once told to stop.
void run_update_watch(App& app, std::stop_token stop);

}  // namespace rz
