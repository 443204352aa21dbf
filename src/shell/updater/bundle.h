// The program's own install folder ("bundle"): bin/ruvelozibo, its desktop entry and icons, and a
// marker file naming the program. Updates unpack a new folder beside it and swap the two.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// symbolic links that lead outside the folder (through any other links on the way), writing
// through symbolic links, entries outside the folder, and archives that are truncated or exceed
// `limits`.
Result<Path> extract_bundle(std::span<const uint8_t> archive, const Path& destination, BundleLimits limits = {});

// Makes the two folders trade places in one step (renameat2 with RENAME_EXCHANGE): 0, or -1 with
// errno set. There is no other way in: without it, a swap would have a moment with no program
// at the install path.
using FolderExchange = int (*)(const char* a, const char* b);
int exchange_folders(const char* a, const char* b);

// The steps of an installation that a stop (a kill, a power cut) can fall between.
enum class InstallStep { Staged, Unpacked, Swapped };

// What tests put in place of the real thing: the exchange, and a look at each step.
struct InstallSeams {
  FolderExchange exchange = exchange_folders;
  std::function<void(InstallStep)> reached;
};

// Whether the install folder of `executable` (its bin/..) may be replaced: it carries the marker
// naming `identifier`, is no shared prefix, its parent and itself are writable and the file
// system exchanges folders in one step. Fails with "Failed to move the new app into place".
Status check_replaceable(const Path& executable, std::string_view identifier, FolderExchange exchange = exchange_folders);

// Replaces the install folder of `executable` by the folder in `archive`, but only when
// check_replaceable allows it and the new folder carries the marker naming `identifier`. The old
// folder stays in place on any failure and goes only once the new one is in place; a failure to
// remove it is logged and leaves it for remove_update_leftovers.
Status install_bundle(std::span<const uint8_t> archive, const Path& executable, std::string_view identifier,
                      BundleLimits limits = {}, const InstallSeams& seams = {});

// The hidden work folders that installations (and their checks) make beside the install folder,
// and that a stopped one leaves there: up to a whole copy of the program each.
struct LeftoverCleanup {
  std::vector<Path> removed;
  std::vector<std::pair<Path, std::string>> failed;  // the folder, why
};

// Removes them beside the install folder of `executable`, when that is the program's own
// folder. Waits for an installation that runs in this process.
LeftoverCleanup remove_update_leftovers(const Path& executable, std::string_view identifier);

}  // namespace rz
