// Menu-bar mode: the mascot leaves the desktop and walks along the strip window `roam` laid over
// the menu bar. `start_roam` and `stop_roam` are what the status item's entries call.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

#include "shell/shell.h"

namespace rz {

// How the mode's threads pace themselves; the program uses the defaults. `before_watch_end` runs
// when a watch pass found the mode off, before the thread lets go of `watching`.
struct RoamTiming {
  std::chrono::milliseconds watch_interval{1500};
  std::chrono::milliseconds hide_delay{5000};
  std::function<void()> before_watch_end;
};

Status start_roam(App& app);
Status start_roam(App& app, const RoamTiming& timing);
Status stop_roam(App& app);
Status stop_roam(App& app, const RoamTiming& timing);
// The strip page's commands.
Status roam_ready(App& app);
Status roam_hidden(App& app);
Status hide_menu_bar_strip(App& app);
// menu_bar_mode_showing is declared with the mascot's followers.

// The mode's threads; each ends early, doing nothing more, once told to stop.
void menu_bar_watch(App& app, const RoamTiming& timing, std::stop_token stop);
// How many watch threads are running now (counted from their start).
int menu_bar_watches_running();
void spawn_hide_strip_later(App& app, std::chrono::milliseconds delay);
void hide_strip_later(App& app, std::chrono::milliseconds delay, std::stop_token stop);

}  // namespace rz
