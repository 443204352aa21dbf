#include "shell/stale_folders.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>

namespace rz {

namespace {

std::optional<pid_t> pid_in(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos) return std::nullopt;
  pid_t pid = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  if (error != std::errc{} || end != name.data() + dash || pid <= 0) return std::nullopt;
  return pid;
}

// EPERM: the pid is taken by a process of another user, which counts as running.
bool running(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

void remove_stale_pid_folders(const std::filesystem::path& dir, std::string_view prefix) {
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = item.path().filename().string();
    const auto pid = pid_in(name, prefix);
    if (!pid || running(*pid)) continue;
    struct stat info {};
    // Only real folders of this user: lstat does not follow a link planted under that name.
    if (lstat(item.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) continue;
    std::error_code ignored;
    std::filesystem::remove_all(item.path(), ignored);
  }
}

}  // namespace rz
