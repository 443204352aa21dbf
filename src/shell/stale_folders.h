// Private folders named after the process that made them ("<prefix><pid>-..."), as the status
// item's pictures use: a run that was killed cannot remove its own, so the next one does.
#pragma once

#include <filesystem>
#include <string_view>

namespace rz {

// Removes every folder in `dir` named "<prefix><pid>-<anything>" whose process no longer runs.
// Folders of running processes, other names, files and links are left alone; errors are ignored.
void remove_stale_pid_folders(const std::filesystem::path& dir, std::string_view prefix);

}  // namespace rz
