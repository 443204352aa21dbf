// The program's own log lines: "[ruvelozibo] " and the text, one write per line to standard error.
#pragma once

#include <utility>

#include <fmt/format.h>

#include "shell/shell.h"

namespace rz {

template <class... Args>
void log_line(fmt::format_string<Args...> format, Args&&... args) {
  log_stderr(fmt::format("[ruvelozibo] {}", fmt::format(format, std::forward<Args>(args)...)));
}

}  // namespace rz
