/*
 * Drives the self-updater's background thread: each wake-up either sleeps, runs a check once the
 * deadline has passed, or, once a release is installed, restarts when only the mascot shows.
 * `run_update_watch` keeps the schedule and passes `update_watch_wake` the wall-clock time once a
 * minute until stopped.
 */
#include "updater/update_watch.h"

#include "shell/async.h"
#include "updater/update_check.h"

namespace rz {
namespace {

bool visible(App& app, std::string_view label) {
  auto window = shell_get_window(app, label);
  if (!window) return false;
  auto shown = shell_window_is_visible(*window);
  // A visibility that cannot be read counts as hidden, the same as a missing window.
  return shown && *shown;
}

}  // namespace

bool restart_unnoticed(App& app) { return visible(app, "zibo") && !visible(app, "app") && !visible(app, "emote"); }

UpdateWatchAction update_watch_wake(App& app, UpdateWatchSchedule& schedule, WallClock::time_point now) {
  // Once installed, no further check: only the wait for a quiet moment.
  if (update_installed(app)) return restart_unnoticed(app) ? UpdateWatchAction::Restart : UpdateWatchAction::Sleep;
  if (now < schedule.deadline) return UpdateWatchAction::Sleep;
  schedule.deadline = now + kUpdateCheckPeriod;
  return UpdateWatchAction::Check;
}

void run_update_watch(App& app, std::stop_token stop) {
  clean_up_after_updates(app);
  UpdateWatchSchedule schedule{WallClock::now() + kFirstUpdateCheck};
  while (thread_sleep_or_stop(stop, kUpdateWakePeriod)) {
    switch (update_watch_wake(app, schedule, WallClock::now())) {
      case UpdateWatchAction::Restart:
        shell_restart(app);
      case UpdateWatchAction::Check:
        // The watch thread waits for the check; a long check delays the next wake-up but not the
        // next deadline.
        async_block_on([&app] { check_for_update(app, false); });
        break;
      case UpdateWatchAction::Sleep:
        break;
    }
  }
}

}  // namespace rz
