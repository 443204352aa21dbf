#include "shell/updater/bundle.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include <fmt/format.h>

namespace rz {
namespace {

namespace fs = std::filesystem;

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

std::string archive_error(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

// Splits a member name into its components; fails on absolute paths, "..", and empty names.
Result<std::vector<std::string>> member_components(std::string_view name) {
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

void remove_quietly(const Path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

Status swap_folders(const Path& fresh, const Path& installed) {
  if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) == 0) return ok();
  if (errno != EINVAL && errno != ENOSYS) return fail(std::string(kInstallFailed));
  // A file system without atomic exchange: move the old folder aside, then the new one in.
  const Path aside = fresh.parent_path() / "previous";
  if (::rename(installed.c_str(), aside.c_str()) != 0) return fail(std::string(kInstallFailed));
  if (::rename(fresh.c_str(), installed.c_str()) != 0) {
    (void)::rename(aside.c_str(), installed.c_str());
    return fail(std::string(kInstallFailed));
  }
  // The new folder is in place; what remains under fresh's parent is the old one.
  (void)::rename(aside.c_str(), fresh.c_str());
  return ok();
}

}  // namespace

Result<Path> installed_executable() {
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
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open_memory(in.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return fail(fmt::format("the release archive is damaged: {}", archive_error(in.get())));
  WriteArchive out(archive_write_disk_new(), archive_write_free);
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
    if (++count > limits.max_entries) return fail("the release archive holds too many entries");
    const char* raw_name = archive_entry_pathname(entry);
    auto parts = member_components(raw_name ? raw_name : "");
    if (!parts) return fail(parts.error());
    if (top.empty()) top = parts->front();
    if (parts->front() != top)
      return fail(fmt::format("the release archive holds an entry outside its folder: {}", raw_name));
    const mode_t type = archive_entry_filetype(entry);
    if (parts->size() == 1 && type != AE_IFDIR)
      return fail(fmt::format("the release archive does not hold a folder: {}", raw_name));
    if (archive_entry_hardlink(entry)) return fail(fmt::format("the release archive holds a hard link: {}", raw_name));
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(*parts, target))
        return fail(fmt::format("the release archive holds a link that points outside its folder: {}", raw_name));
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return fail(fmt::format("the release archive holds a special file: {}", raw_name));
    }
    total += static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
    if (total > limits.max_bytes) return fail("the release archive unpacks to more than the allowed size");

    Path target = destination;
    for (const std::string& part : *parts) target /= part;
    archive_entry_set_pathname(entry, target.c_str());
    // Nothing set-id, nothing writable by others.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    archive_entry_set_uid(entry, getuid());
    archive_entry_set_gid(entry, getgid());
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
      return fail(fmt::format("could not unpack {}: {}", raw_name, archive_error(out.get())));
    if (type == AE_IFREG) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      uint64_t written = 0;
      for (;;) {
        const int r = archive_read_data_block(in.get(), &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return fail(fmt::format("the release archive is damaged: {}", archive_error(in.get())));
        written += size;
        if (written > limits.max_bytes) return fail("the release archive unpacks to more than the allowed size");
        if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
          return fail(fmt::format("could not unpack {}: {}", raw_name, archive_error(out.get())));
      }
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
      return fail(fmt::format("could not unpack {}: {}", raw_name, archive_error(out.get())));
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK)
    return fail(fmt::format("could not unpack the update: {}", archive_error(out.get())));
  if (top.empty()) return fail("the release archive is empty");
  return destination / top;
}

Status install_bundle(std::span<const uint8_t> archive, const Path& executable, std::string_view identifier,
                      BundleLimits limits) {
  const Path install_dir = executable.parent_path().parent_path();
  const Path parent = install_dir.parent_path();
  // Only a folder that is the program's own: never a build tree or a shared prefix.
  if (executable.parent_path().filename() != "bin" || !is_bundle(install_dir, identifier, executable.filename()) ||
      is_shared_prefix(install_dir) || access(install_dir.c_str(), W_OK) != 0 || access(parent.c_str(), W_OK) != 0)
    return fail(std::string(kInstallFailed));

  std::string pattern = (parent / ("." + install_dir.filename().string() + ".update-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return fail(std::string(kInstallFailed));
  const Path staging = pattern;
  auto fresh = extract_bundle(archive, staging, limits);
  if (!fresh) {
    remove_quietly(staging);
    return fail(fresh.error());
  }
  if (!is_bundle(*fresh, identifier, executable.filename())) {
    remove_quietly(staging);
    return fail("the release archive does not hold the program's folder");
  }
  if (Status swapped = swap_folders(*fresh, install_dir); !swapped) {
    remove_quietly(staging);
    return swapped;
  }
  remove_quietly(staging);  // now the old folder
  return ok();
}

}  // namespace rz
