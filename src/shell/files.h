// The program's folders and plain file operations.
#pragma once

#include <filesystem>

#include "shell/types.h"

namespace rz {

class App;

using Path = std::filesystem::path;
Result<Path> path_data_dir();
// Unlike the other two folder queries, this one depends on the App it is given.
Result<Path> path_app_data_dir(const App& app);
Result<Path> path_home_dir();
Path path_join(const Path& base, const Path& relative);
// These two checks return bool, not Status, so a failed check cannot be told apart from a false
// answer.
bool fs_is_dir(const Path& path);
bool fs_is_file(const Path& path);
Status fs_metadata(const Path& path);
Status fs_create_dir_all(const Path& path);
Status fs_copy(const Path& from, const Path& to);
Status fs_remove_file(const Path& path);

}  // namespace rz
