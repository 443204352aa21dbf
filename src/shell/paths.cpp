// Folders (XDG base directories) and file operations, with errors that name the path.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "shell/shell.h"

namespace rz {
namespace {

namespace fs = std::filesystem;

// XDG: an unset, empty or relative value is to be ignored.
std::optional<Path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // A value such as "data" or "~/share" fails the leading-slash test and is treated like an unset
  // one, so the caller falls back to its default.
  if (!value || !*value || value[0] != '/') return std::nullopt;
  return Path(value);
}

}  // namespace

Result<Path> path_home_dir() {
  // HOME wins when set and non-empty; the password database for the current user id is consulted
  // only otherwise.
  if (const char* home = std::getenv("HOME"); home && *home) return Path(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the limit is indeterminate, so 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with found left null when no entry exists, so a zero return alone is not
  // enough; an empty pw_dir also counts as failure.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return Path(found->pw_dir);
  return fail("could not determine the home folder");
}

Result<Path> path_data_dir() {
  // A relative or empty XDG_DATA_HOME is ignored, giving HOME/.local/share, for example
  // /home/u/.local/share.
  if (auto xdg = absolute_env("XDG_DATA_HOME")) return *xdg;
  auto home = path_home_dir();
  if (!home) return fail(home.error());
  return *home / ".local" / "share";
}

Result<Path> path_app_data_dir(const App& app) {
  auto data = path_data_dir();
  if (!data) return fail(data.error());
  // Each app gets its own subfolder named by its bundle identifier.
  return *data / app.config().identity.bundle_identifier;
}

Path path_join(const Path& base, const Path& relative) { return base / relative; }

bool fs_is_dir(const Path& path) {
  std::error_code ec;
  // The error_code overload turns a missing path or a permission error into false instead of
  // throwing.
  return fs::is_directory(path, ec);
}

bool fs_is_file(const Path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

Status fs_metadata(const Path& path) {
  struct stat info {};
  // Only whether stat succeeds matters; the filled-in info is discarded.
  if (::stat(path.c_str(), &info) != 0)
    return fail(fmt::format("could not read the status of {}: {}", path.string(), std::strerror(errno)));
  return ok();
}

Status fs_create_dir_all(const Path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(fmt::format("could not create folder {}: {}", path.string(), ec.message()));
  // This second check catches a path that exists but is not a folder and reports it as EEXIST.
  if (!fs::is_directory(path, ec))
    return fail(fmt::format("could not create folder {}: {}", path.string(), std::strerror(EEXIST)));
  return ok();
}

// Contents and permission bits; an existing destination is replaced.
Status fs_copy(const Path& from, const Path& to) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec))
    return fail(fmt::format("could not copy {} to {}: {}", from.string(), to.string(),
                            ec ? ec.message() : "the source is not a regular file"));
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  // Permission bits are copied only after the contents are; a failure in either step lands in ec
  // and is reported below.
  if (!ec) fs::permissions(to, fs::status(from, ec).permissions(), ec);
  if (ec) return fail(fmt::format("could not copy {} to {}: {}", from.string(), to.string(), ec.message()));
  return ok();
}

// Files only: unlike std::filesystem::remove this never takes an empty folder with it.
Status fs_remove_file(const Path& path) {
  // A folder path makes unlink fail, and that errno text goes into the message.
  if (::unlink(path.c_str()) != 0)
    return fail(fmt::format("could not remove {}: {}", path.string(), std::strerror(errno)));
  return ok();
}

}  // namespace rz
