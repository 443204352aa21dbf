// The pages' saves of the store files, off the main thread: writing, flushing and renaming a file
// can take long on a slow or network home folder, and the main thread draws every window. Saves
// of one file are written in the order they were asked for, one at a time, each by a worker of
// that file; every request is answered exactly once, on the main thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "shell/shell.h"

namespace rz {

// The "plugin:store|save" request of a page ({path}): the store's content is taken now, the file
// is written by the file's worker, and `reply` is settled on the main thread afterwards. Without
// background saves (the default; the desktop backend turns them on) it all happens at once.
void store_save_in_order(App& app, const Json& args, Reply reply);

// Background saves on or off for the whole process.
void store_saves_in_background(bool on);

// Waits until every save asked for so far has been written, at most `limit`; false on timeout.
// For the end of the run, so that a save asked for just before Quit still reaches the disk.
bool store_saves_finish(std::chrono::milliseconds limit);

// Tests: called on the worker before each file is written (to stand in for a slow disk).
void store_set_write_hook(std::function<void(const std::filesystem::path&)> hook);

}  // namespace rz
