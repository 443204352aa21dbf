#pragma once

#include <string_view>

namespace rz {

// One line to standard error in a single write.
void log_stderr(std::string_view line);

}  // namespace rz
