// The update check: asks the endpoint for a newer release, installs it, and tells the user (in
// the interactive mode) or the log (both modes).
#pragma once

#include <functional>
#include <string>

#include "shell/shell.h"

namespace rz {

// Runs one check to completion. Interactive: every outcome as a dialog, and a restart right after
// an installation. Background: no dialog; failures and installations are logged.
void check_for_update(App& app, bool interactive);

// The task "Check for Updates…" starts on the async runtime: an interactive check.
std::function<void()> update_check_task(App& app);

// True once a release was installed in this run; the program then waits to restart into it.
bool update_installed(App& app);

// What "Check for Updates…" does: restart at once into an installed release, else start an
// interactive check and return without waiting for it.
Status start_update_check_or_restart(App& app);

// Removes what stopped installations left beside the install folder, with one log line when
// there was any. Runs once at start, off the main thread: a leftover can be a whole copy.
void clean_up_after_updates(App& app);

// An informational dialog with one OK button, shown on the main thread; returns at once.
void show_message(App& app, std::string title, std::string body);

}  // namespace rz
