/*
 * Runs one update check from start to finish and reports it. `check_for_update` lets only one
 * check run at a time through the atomic `Updates::checking` flag. Through `run_check` it builds
 * the updater, asks for a release and installs it, collapsing the result into an Outcome. The
 * outcome is always logged when it is a failure or an installation. In interactive mode it is also
 * shown in a dialog or followed by a restart. `Updates::installed` records a finished
 * installation, so "Check for Updates…" restarts instead of checking again.
 */
#include "updater/update_check.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "updater/update_state.h"
#include "shell/async.h"
#include "shell/dialog.h"
#include "shell/updater/updater.h"

namespace rz {
namespace {

struct UpToDate {};
struct Installed {
  std::string version;
};
struct Failed {
  std::string error;
};
using Outcome = std::variant<UpToDate, Installed, Failed>;

// A failure at any step becomes Failed with that step's error text; an empty optional release
// becomes UpToDate.
Outcome run_check(App& app, bool interactive) {
  auto updater = updater_build(app);
  if (!updater) return Failed{updater.error()};
  auto release = updater_check(*updater);
  if (!release) return Failed{release.error()};
  if (!*release) return UpToDate{};
  const std::string& version = (*release)->version_text;
  // The dialog comes before the download, which can take a while; `show_message` returns at once.
  if (interactive)
    show_message(app, "Updating Ruvelo Zibo",
                 fmt::format("Downloading version {}. Ruvelo Zibo will restart by itself when it is done.", version));
  if (Status done = update_download_and_install(*updater, **release); !done) return Failed{done.error()};
  return Installed{version};
}

}  // namespace

void clean_up_after_updates(App& app) {
  auto updater = updater_build(app);
  if (!updater) return;  // without an updater there is nothing it can have left
  const LeftoverCleanup cleanup = updater->remove_leftovers();
  std::vector<std::string> parts;
  // `front()` is reached only for a non-empty list, and the parent folder is taken from the first
  // entry. Example: two removed folders give "removed 2 folders that unfinished updates left
  // beside <parent>".
  if (!cleanup.removed.empty())
    parts.push_back(fmt::format("removed {} {} that unfinished updates left beside {}", cleanup.removed.size(),
                                cleanup.removed.size() == 1 ? "folder" : "folders",
                                cleanup.removed.front().parent_path().string()));
  for (const auto& [folder, why] : cleanup.failed)
    parts.push_back(fmt::format("could not remove {}, left by an unfinished update: {}", folder.string(), why));
  // Everything is reported as one line, with the parts joined by "; ".
  if (!parts.empty()) log_stderr(fmt::format("[ruvelozibo] {}", fmt::join(parts, "; ")));
}

void show_message(App& app, std::string title, std::string body) {
  dialog_message(app, MessageDialog{std::move(title), std::move(body)});
}

void check_for_update(App& app, bool interactive) {
  Updates& updates = app.states().get<Updates>();
  // `exchange` returns the previous value. True means another check holds the flag, so this call
  // returns without clearing it.
  if (updates.checking.exchange(true, std::memory_order_seq_cst)) {
    // The running check owns the flag and reports its own outcome.
    if (interactive) show_message(app, "Already checking", "Ruvelo Zibo is already looking for an update.");
    return;
  }
  Outcome outcome = run_check(app, interactive);
  // Released before reporting, so a new check may start while a dialog is still up.
  updates.checking.exchange(false, std::memory_order_seq_cst);

  if (const auto* installed = std::get_if<Installed>(&outcome)) {
    log_stderr(fmt::format("[ruvelozibo] installed {}; restarting into it when unnoticed", installed->version));
    // Set in background mode too, so a later menu choice restarts into the installed release.
    updates.installed.exchange(true, std::memory_order_seq_cst);
    if (interactive) shell_restart(app);
  } else if (const auto* failed = std::get_if<Failed>(&outcome)) {
    log_stderr(fmt::format("[ruvelozibo] update check failed: {}", failed->error));
    if (interactive) show_message(app, "Could not check for updates", failed->error);
  } else if (interactive) {
    show_message(app, "You're up to date",
                 fmt::format("Ruvelo Zibo {} is the newest version.", app.config().identity.version));
  }
}

std::function<void()> update_check_task(App& app) {
  // Captures `app` by reference: the app must outlive the spawned task.
  return [&app] { check_for_update(app, true); };
}

bool update_installed(App& app) { return app.states().get<Updates>().installed.load(std::memory_order_seq_cst); }

Status start_update_check_or_restart(App& app) {
  if (update_installed(app)) shell_restart(app);
  return async_spawn(update_check_task(app));
}

}  // namespace rz
