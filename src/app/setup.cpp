#include "app/setup.h"

#include <chrono>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "app/startup.h"
#include "model/log.h"
#include "tray/tray.h"
#include "updater/update_watch.h"
#include "windows/zibo_state.h"
#include "windows/zibo_window.h"

namespace rz {
namespace {

// The maker's earlier product, whose files and login item this program takes over.
constexpr std::string_view kEarlierProduct = "Nollin";
constexpr std::string_view kEarlierBundle = "com.tarnwick.nollin";
// How long the mascot page has to place the mascot before the watchdog shows it.
constexpr std::chrono::milliseconds kPlacementWatchdogDelay{5000};

void set_accessory_policy(App& app) {
  // Without it the program merely shows in the dock; nothing worth stopping for.
  (void)shell_set_activation_policy(app, ActivationPolicy::Accessory);
}

// Copies the earlier product's preferences and timers where ours are still missing.
void carry_over_data_files(App& app) {
  const auto give_up = [](std::string_view error) {
    log_line("could not carry over the {} data folder: {}", kEarlierProduct, error);
  };
  auto data = path_data_dir();
  if (!data) return give_up(data.error());
  const Path old_folder = path_join(*data, kEarlierBundle);
  // The usual case: never had the earlier product, so leave no trace at all.
  if (!fs_is_dir(old_folder)) return;
  auto own_folder = path_app_data_dir(app);
  if (!own_folder) return give_up(own_folder.error());
  if (Status made = fs_create_dir_all(*own_folder); !made) return give_up(made.error());
  for (std::string_view name : {"prefs.json", "timers.json"}) {
    const Path source = path_join(old_folder, name);
    const Path destination = path_join(*own_folder, name);
    // Our own file always wins, however old it is; so a later start copies nothing again.
    if (!fs_is_file(source) || fs_metadata(destination)) continue;
    if (Status copied = fs_copy(source, destination); !copied) return give_up(copied.error());
    log_line("carried {} over from the {} data folder", name, kEarlierProduct);
  }
}

// Replaces the earlier product's login item by ours, so the user keeps starting with a companion.
void carry_over_login_item(App& app) {
  const auto give_up = [](std::string_view error) {
    log_line("could not carry over the {} login item: {}", kEarlierProduct, error);
  };
  auto home = path_home_dir();
  if (!home) return give_up(home.error());
  const Path old_item = path_join(path_join(*home, "Library/LaunchAgents"), fmt::format("{}.plist", kEarlierProduct));
  if (!fs_is_file(old_item)) return;
  if (Status removed = fs_remove_file(old_item); !removed) return give_up(removed.error());
  log_line("removed the {} login item", kEarlierProduct);
  // The user had chosen to start with the earlier product; that choice carries over even when our
  // own setting said otherwise.
  if (Status enabled = autostart_enable(app); !enabled)
    log_line("could not re-enable launch at login: {}", enabled.error());
}

// A program that cannot start its background threads would run half-dead; stop instead. Both
// use the application, so they are its own: told to stop and waited for before it goes.
void spawn_or_stop(App& app, std::function<void(std::stop_token)> body) {
  // An ending program starts nothing more, and that is no failure.
  if (Status spawned = thread_spawn_owned(app, std::move(body)); !spawned && spawned.error() != kProgramEnding) {
    log_stderr("failed to spawn thread");
    std::exit(kPanicExitStatus);
  }
}

// Last, so that both threads find every state, the status item and the declared windows.
void start_background_threads(App& app) {
  spawn_or_stop(app, [&app](std::stop_token stop) { run_update_watch(app, stop); });
  // The watchdog reads the flag through its own reference, not through the state.
  std::shared_ptr<std::atomic<bool>> placed = app.states().get<ZiboPlaced>().placed;
  spawn_or_stop(app, [&app, placed = std::move(placed)](std::stop_token stop) mutable {
    // Its wait, here, so that an ending program need not wait for it.
    if (thread_sleep_or_stop(stop, kPlacementWatchdogDelay)) placement_watchdog(app, std::move(placed), {});
  });
}

}  // namespace

Status setup_app(App& app) {
  set_accessory_policy(app);
  carry_over_data_files(app);
  carry_over_login_item(app);
  RZ_TRY(build_tray(app));
  start_background_threads(app);
  return ok();
}

}  // namespace rz
