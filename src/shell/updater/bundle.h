// The program's own install folder ("bundle"): bin/ruvelozibo, its desktop entry and icons, and a
// marker file naming the program. Updates unpack a new folder beside it and swap the two.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "shell/types.h"

namespace rz {

using Path = std::filesystem::path;

// At the top of the install folder; its first line is the bundle identifier.
inline constexpr std::string_view kBundleMarker = ".ruvelozibo-app";
inline constexpr std::string_view kInstallFailed = "Failed to move the new app into place";

struct BundleLimits {
  uint64_t max_bytes = uint64_t{1} << 30;  // unpacked
  size_t max_entries = 20000;
};

// The running program's executable, resolved at the first call and kept: once an update swapped
// the folders, /proc/self/exe names the old binary, while this path names the new one.
Result<Path> installed_executable();

// Unpacks a gzip-compressed tar that holds one folder into the empty folder `destination`, and
// returns the unpacked folder. Refuses absolute paths, "..", hard links, device nodes, fifos,
// symbolic links that point outside the folder, writing through symbolic links, entries outside
// the folder, and archives that are truncated or exceed `limits`.
Result<Path> extract_bundle(std::span<const uint8_t> archive, const Path& destination, BundleLimits limits = {});

// Replaces the install folder of `executable` (its bin/..) by the folder in `archive`, but only
// when that folder carries the marker naming `identifier`. The old folder stays in place on any
// failure and goes only once the new one is in place.
Status install_bundle(std::span<const uint8_t> archive, const Path& executable, std::string_view identifier,
                      BundleLimits limits = {});

}  // namespace rz
