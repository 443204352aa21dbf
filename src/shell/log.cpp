#include <unistd.h>

#include <cerrno>

#include "shell/shell.h"

namespace rz {

// One write(2) per line, so lines from several threads never interleave.
void log_stderr(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to report a failing standard error
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace rz
