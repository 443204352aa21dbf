// Replacing a file so that a reader (or a crash) sees either the old or the new bytes, never a mix.
#pragma once

#include <filesystem>
#include <string_view>

#include "shell/types.h"

namespace rz {

// Writes `bytes` to a temporary file beside `target`, flushes it to disk, renames it over
// `target` and flushes the folder. The folder must exist.
Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace rz
