#include "shell/store/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace rz {
namespace {

std::string os_error(int error) { return std::strerror(error); }

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ok();
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  // One fixed temporary name per file: a save cut short by a crash leaves at most one stale
  // temporary, which the next save reuses.
  const std::filesystem::path temp = folder / ("." + target.filename().string() + ".tmp");
  const auto failed = [&](std::string_view what, int error) {
    return fail(fmt::format("could not write {}: {} ({})", target.string(), os_error(error), what));
  };

  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return failed("create a temporary file", errno);
  Status written = write_all(fd, bytes);
  int error = 0;
  if (!written) error = errno;
  if (written && ::fsync(fd) != 0) {
    error = errno;
    written = fail("fsync");
  }
  if (::close(fd) != 0 && written) {
    error = errno;
    written = fail("close");
  }
  if (!written) {
    ::unlink(temp.c_str());
    return failed("write the temporary file", error);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
    return failed("replace the file", error);
  }
  // The rename lives in the folder's entry table: flush it too, or a power cut may bring back
  // the old file.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ok();
}

}  // namespace rz
