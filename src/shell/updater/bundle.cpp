/*
 * Unpacks a gzip tar release archive into a hidden work folder beside the install folder, checks
 * every entry as it is read and every link once all are on the disk, then swaps the unpacked
 * folder with the installed one in a single rename exchange. check_replaceable_locked first makes
 * sure the install folder is the program's own (bin/<executable>, a marker whose first line is the
 * identifier, not a shared prefix), that it and its parent are writable, and that the exchange
 * works on that file system. install_bundle then stages, extracts, checks the result, exchanges
 * and removes the old folder. install_mutex keeps installs, probes and leftover clean-ups of this
 * process one at a time.
 */
#include "shell/updater/bundle.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "shell/log.h"

namespace rz {
namespace {

namespace fs = std::filesystem;

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

// libarchive may have no message for an error.
std::string archive_error(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

// A failed write names the entry, and says so plainly when the disk is full.
std::string write_error(archive* out, std::string_view name) {
  // ENOSPC and EDQUOT both read as a full disk; any other errno keeps libarchive's text.
  const int code = archive_errno(out);
  if (code == ENOSPC || code == EDQUOT) return fmt::format("could not unpack {}: the disk is full", name);
  return fmt::format("could not unpack {}: {}", name, archive_error(out));
}

// Splits a member name into its components; fails on absolute paths, "..", and empty names.
Result<std::vector<std::string>> member_components(std::string_view name) {
  // Empty and "." parts are dropped, so "app/./bin//run" gives [app, bin, run]; any ".." part
  // fails, and a name that is only slashes or dots leaves no parts and fails.
  if (name.starts_with('/')) return fail(fmt::format("the release archive holds an absolute path: {}", name));
  std::vector<std::string> parts;
  for (size_t start = 0; start <= name.size();) {
    size_t slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") return fail(fmt::format("the release archive holds a path that leaves its folder: {}", name));
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (parts.empty()) return fail("the release archive holds an entry without a name");
  return parts;
}

// A link target relative to the link's folder must stay inside the unpacked folder (below its
// first component).
bool link_stays_inside(const std::vector<std::string>& link, std::string_view target) {
  if (target.empty() || target.starts_with('/')) return false;
  // Works on text only, from the link's folder (its components without the link name). ".." may
  // not go above the top folder: a link app/lib/x to "../../y" reaches [app], then fails at the
  // second "..". "../bin/run" from the same link stays inside.
  std::vector<std::string> at(link.begin(), link.end() - 1);
  for (size_t start = 0; start <= target.size();) {
    size_t slash = target.find('/', start);
    std::string_view part = target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") {
      if (at.size() <= 1) return false;
      at.pop_back();
    } else if (!part.empty() && part != ".") {
      at.emplace_back(part);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// Follows `target` from the folder `at` (components below `root`) as path lookup does, through
// every link on the way, and returns where it ends; none when any step leaves `root` or the links
// nest too deeply. The paper check above cannot see that `a -> .` makes "a/a/.." climb out.
std::optional<std::vector<std::string>> follow_inside(const Path& root, std::vector<std::string> at,
                                                      std::string_view target, int& links_left) {
  // Each new component is looked up with lstat; a link is replaced by where its own text leads
  // from the link's folder, by recursion. links_left is shared across the recursion, one per link
  // met, and running out fails. A component lstat cannot find is kept as plain text.
  if (target.empty() || target.starts_with('/')) return std::nullopt;
  for (size_t start = 0; start <= target.size();) {
    size_t slash = target.find('/', start);
    std::string_view part = target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") {
      // Here `at` is below root (the top folder itself is empty), so ".." from root fails.
      if (at.empty()) return std::nullopt;
      at.pop_back();
    } else if (!part.empty() && part != ".") {
      at.emplace_back(part);
      Path here = root;
      for (const std::string& component : at) here /= component;
      struct stat st;
      if (lstat(here.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (--links_left < 0) return std::nullopt;
        std::error_code ec;
        const std::string text = fs::read_symlink(here, ec).string();
        if (ec) return std::nullopt;
        at.pop_back();
        auto next = follow_inside(root, std::move(at), text, links_left);
        if (!next) return std::nullopt;
        at = std::move(*next);
      }
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return at;
}

// Every link of the unpacked folder `root`, resolved on the disk once all of them exist.
Status links_stay_inside(const Path& root) {
  // Runs after every entry is on the disk, because a link may point through links written later.
  // The iterator does not descend through folder links, so each link is checked once, starting
  // from its own folder relative to root.
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    const Path relative = it->path().lexically_relative(root);
    std::vector<std::string> at;
    for (const Path& component : relative.parent_path()) at.push_back(component.string());
    int links_left = 40;  // the kernel's own limit
    const std::string target = fs::read_symlink(it->path(), ec).string();
    if (ec || !follow_inside(root, std::move(at), target, links_left))
      return fail(fmt::format("the release archive holds a link that points outside its folder: {}",
                              (root.filename() / relative).string()));
  }
  // An error while walking the folder fails the whole check.
  if (ec) return fail(fmt::format("could not unpack the update: {}", ec.message()));
  return ok();
}

// symlink_status means a link named like the marker or the executable does not count; the marker's
// first line must equal the identifier.
bool is_bundle(const Path& folder, std::string_view identifier, const Path& executable_name) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(folder / kBundleMarker, ec))) return false;
  if (!fs::is_regular_file(fs::symlink_status(folder / "bin" / executable_name, ec))) return false;
  std::ifstream marker(folder / kBundleMarker);
  std::string first;
  std::getline(marker, first);
  return first == identifier;
}

// Shared prefixes hold other programs' files: never ours to replace, whatever lies in them.
bool is_shared_prefix(const Path& folder) {
  // fs::equivalent compares the folders themselves, so a path reaching one of these another way is
  // still caught; a prefix that does not exist matches nothing.
  std::vector<Path> shared = {"/", "/usr", "/usr/local", "/opt", "/bin", "/home"};
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    shared.emplace_back(home);
    shared.push_back(Path(home) / ".local");
  }
  std::error_code ec;
  for (const Path& prefix : shared)
    if (fs::equivalent(folder, prefix, ec)) return true;
  return false;
}

// Also folders the archive made read-only, which remove_all alone cannot empty without root.
std::error_code remove_tree(const Path& path) {
  // A plain remove_all first; on error, the owner is given full rights on the folder and every
  // subfolder (not through links) and the removal is tried once more, whose error is returned.
  std::error_code ec;
  fs::remove_all(path, ec);
  if (!ec) return ec;
  std::error_code walk;
  if (fs::is_directory(fs::symlink_status(path, walk)))
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, walk);
  for (fs::recursive_directory_iterator it(path, walk), end; !walk && it != end; it.increment(walk))
    if (it->is_directory(walk) && !it->is_symlink(walk))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, walk);
  ec.clear();
  fs::remove_all(path, ec);
  return ec;
}

void remove_quietly(const Path& path) { (void)remove_tree(path); }

// One installation, probe or clean-up at a time in this process.
std::mutex& install_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The hidden work folder beside the install folder; remove_update_leftovers knows its name.
std::string work_folder_prefix(const Path& install_dir) { return "." + install_dir.filename().string() + ".update-"; }
// remove_update_leftovers matches names of exactly prefix plus this many characters.
constexpr size_t kWorkFolderSuffix = 6;  // mkdtemp's XXXXXX

// In the install folder's parent, so the later exchange stays on one file system. Example:
// /home/u/apps/rz gives /home/u/apps/.rz.update- plus six characters from mkdtemp.
Result<Path> make_work_folder(const Path& install_dir) {
  std::string pattern = (install_dir.parent_path() / (work_folder_prefix(install_dir) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return fail(std::string(kInstallFailed));
  return Path(pattern);
}

// The install folder of `executable`: its bin/.., when that is the program's own folder.
std::optional<Path> own_install_folder(const Path& executable, std::string_view identifier) {
  // Example: /x/rz/bin/rz gives /x/rz, only because its folder is named bin and /x/rz passes
  // is_bundle and is no shared prefix.
  const Path install_dir = executable.parent_path().parent_path();
  if (executable.parent_path().filename() != "bin" || !is_bundle(install_dir, identifier, executable.filename()) ||
      is_shared_prefix(install_dir))
    return std::nullopt;
  return install_dir;
}

Status check_replaceable_locked(const Path& executable, std::string_view identifier, FolderExchange exchange) {
  // Only a folder that is the program's own: never a build tree or a shared prefix.
  const auto install_dir = own_install_folder(executable, identifier);
  // Both the folder and its parent must be writable: the parent holds the work folder and the
  // exchange changes entries in it.
  if (!install_dir || access(install_dir->c_str(), W_OK) != 0 || access(install_dir->parent_path().c_str(), W_OK) != 0)
    return fail(std::string(kInstallFailed));
  // The exchange, tried on two empty folders on the same file system.
  const Path probe = RZ_TRY(make_work_folder(*install_dir));
  const Path a = probe / "a", b = probe / "b";
  // The exchange is tried only when both folders were made; the probe is removed whatever
  // happened.
  const bool exchanged = ::mkdir(a.c_str(), 0700) == 0 && ::mkdir(b.c_str(), 0700) == 0 && exchange(a.c_str(), b.c_str()) == 0;
  remove_quietly(probe);
  if (!exchanged) return fail(std::string(kInstallFailed));
  return ok();
}

}  // namespace

// RENAME_EXCHANGE swaps the two paths in one step; returns 0, or -1 with errno set when the file
// system or kernel does not support it.
int exchange_folders(const char* a, const char* b) { return renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE); }

Result<Path> installed_executable() {
  // Resolved once per process; a failure is kept and returned on every later call too.
  static const Result<Path> resolved = []() -> Result<Path> {
    std::error_code ec;
    Path path = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fail("could not find the running executable: " + ec.message());
    // A binary replaced by other means reads "<path> (deleted)"; the path is what starts next.
    std::string text = path.string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (text.ends_with(kDeleted)) text.resize(text.size() - kDeleted.size());
    return Path(text);
  }();
  return resolved;
}

Result<Path> extract_bundle(std::span<const uint8_t> bytes, const Path& destination_in, BundleLimits limits) {
  std::error_code ec;
  // No symbolic link in the destination's own path, so the check below applies to the archive only.
  const Path destination = fs::canonical(destination_in, ec);
  if (ec) return fail(fmt::format("could not unpack the update: {}", ec.message()));

  ReadArchive in(archive_read_new(), archive_read_free);
  // Only gzip compression and tar format are enabled; other archives fail at open or at the first
  // header.
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open_memory(in.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return fail(fmt::format("the release archive is damaged: {}", archive_error(in.get())));
  WriteArchive out(archive_write_disk_new(), archive_write_free);
  // The disk writer refuses to write through links or paths with "..", keeps permissions and
  // times, and never replaces an existing file.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_NO_OVERWRITE);

  std::string top;
  uint64_t total = 0;
  size_t count = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int next = archive_read_next_header(in.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    if (next != ARCHIVE_OK) return fail(fmt::format("the release archive is damaged: {}", archive_error(in.get())));
    // The entry limit is checked before anything else about the entry.
    if (++count > limits.max_entries) return fail("the release archive holds too many entries");
    // Kept as text: setting the entry's path below frees the archive's copy of the name.
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";
    auto parts = member_components(name);
    if (!parts) return fail(parts.error());
    // The first entry's first component sets the top folder; every later entry must start with it.
    if (top.empty()) top = parts->front();
    if (parts->front() != top)
      return fail(fmt::format("the release archive holds an entry outside its folder: {}", name));
    const mode_t type = archive_entry_filetype(entry);
    // A one-component entry can only be the top folder, so it must be a directory.
    if (parts->size() == 1 && type != AE_IFDIR)
      return fail(fmt::format("the release archive does not hold a folder: {}", name));
    if (archive_entry_hardlink(entry)) return fail(fmt::format("the release archive holds a hard link: {}", name));
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(*parts, target))
        return fail(fmt::format("the release archive holds a link that points outside its folder: {}", name));
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return fail(fmt::format("the release archive holds a special file: {}", name));
    }
    // Declared sizes are summed, a negative one counting as 0, and the running sum is held to
    // max_bytes before any data is read.
    total += static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
    if (total > limits.max_bytes) return fail("the release archive unpacks to more than the allowed size");

    Path target = destination;
    for (const std::string& part : *parts) target /= part;
    // The pathname is replaced by the absolute path built from the checked components, so the
    // writer places it below destination whatever the raw name said.
    archive_entry_set_pathname(entry, target.c_str());
    // Nothing set-id, nothing writable by others.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    archive_entry_set_uid(entry, getuid());
    archive_entry_set_gid(entry, getgid());
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
      return fail(write_error(out.get(), name));
    if (type == AE_IFREG) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      uint64_t written = 0;
      for (;;) {
        const int r = archive_read_data_block(in.get(), &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return fail(fmt::format("the release archive is damaged: {}", archive_error(in.get())));
        // The data actually read is counted per entry, since it need not match the declared size.
        written += size;
        if (written > limits.max_bytes) return fail("the release archive unpacks to more than the allowed size");
        if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
          return fail(write_error(out.get(), name));
      }
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) return fail(write_error(out.get(), name));
  }
  // Closing finishes the work the disk writer leaves to the end, so its failure fails the unpack.
  if (archive_write_close(out.get()) != ARCHIVE_OK) return fail(write_error(out.get(), "the update"));
  // No entry at all sets no top folder.
  if (top.empty()) return fail("the release archive is empty");
  RZ_TRY(links_stay_inside(destination / top));
  return destination / top;
}

Status check_replaceable(const Path& executable, std::string_view identifier, FolderExchange exchange) {
  // The _locked variant expects install_mutex to be held already.
  std::lock_guard lock(install_mutex());
  return check_replaceable_locked(executable, identifier, exchange);
}

Status install_bundle(std::span<const uint8_t> archive, const Path& executable, std::string_view identifier,
                      BundleLimits limits, const InstallSeams& seams) {
  std::lock_guard lock(install_mutex());
  // The check is made again under this same lock, so nothing changes between check and install
  // within this process.
  RZ_TRY(check_replaceable_locked(executable, identifier, seams.exchange));
  const Path install_dir = executable.parent_path().parent_path();
  const Path staging = RZ_TRY(make_work_folder(install_dir));
  // Reports progress to the seam, when one is set.
  const auto step = [&](InstallStep reached) {
    if (seams.reached) seams.reached(reached);
  };
  step(InstallStep::Staged);
  auto fresh = extract_bundle(archive, staging, limits);
  if (!fresh) {
    remove_quietly(staging);
    return fail(fresh.error());
  }
  // The unpacked top folder must itself be a bundle with the same identifier and executable name.
  if (!is_bundle(*fresh, identifier, executable.filename())) {
    remove_quietly(staging);
    return fail("the release archive does not hold the program's folder");
  }
  step(InstallStep::Unpacked);
  // One step, or none: at no moment is there no program at the install path.
  if (seams.exchange(fresh->c_str(), install_dir.c_str()) != 0) {
    remove_quietly(staging);
    return fail(std::string(kInstallFailed));
  }
  // After the exchange, install_dir holds the new folder and staging holds the old one at the new
  // folder's former place.
  step(InstallStep::Swapped);
  // The staging folder now holds the old one.
  if (std::error_code ec = remove_tree(staging))
    log_stderr(fmt::format("[ruvelozibo] installed, but could not remove the old folder {}: {}; the next start tries again",
                           staging.string(), ec.message()));
  return ok();
}

// Nothing is looked at for a folder that is not the program's own; the lock is taken only after
// that check.
LeftoverCleanup remove_update_leftovers(const Path& executable, std::string_view identifier) {
  LeftoverCleanup cleanup;
  const auto install_dir = own_install_folder(executable, identifier);
  if (!install_dir) return cleanup;
  std::lock_guard lock(install_mutex());
  const std::string prefix = work_folder_prefix(*install_dir);
  std::vector<Path> found;
  std::error_code ec;
  for (fs::directory_iterator it(install_dir->parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type;
    // Only real folders (not links) whose names are exactly the prefix plus six characters.
    if (name.starts_with(prefix) && name.size() == prefix.size() + kWorkFolderSuffix &&
        fs::is_directory(it->symlink_status(type)))
      found.push_back(it->path());
  }
  // Each folder is listed as removed or, with the error text, as failed.
  for (const Path& folder : found) {
    if (std::error_code removed = remove_tree(folder))
      cleanup.failed.emplace_back(folder, removed.message());
    else
      cleanup.removed.push_back(folder);
  }
  return cleanup;
}

}  // namespace rz
