// Reading a command's arguments by key from the JSON object a page sent. Each reader either gives
// the value or the full rejection text "invalid args `{key}` for command `{command}`: {detail}".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/types.h"

namespace rz {

struct CommandRequest;

// What the readers look at: the command's name, its argument value and whether the page sent raw
// bytes instead of JSON.
struct ArgView {
  std::string_view command;
  const Json& args;
  bool raw_bytes = false;
};

ArgView arg_view(const CommandRequest& request);

Result<std::string> ipc_arg_string(const ArgView& in, std::string_view key);
Result<std::optional<std::string>> ipc_arg_optional_string(const ArgView& in, std::string_view key);
Result<double> ipc_arg_number(const ArgView& in, std::string_view key);
Result<std::optional<double>> read_optional_number_arg(const ArgView& in, std::string_view key);
Result<uint32_t> ipc_arg_integer(const ArgView& in, std::string_view key);
Result<std::optional<uint32_t>> read_optional_count_arg(const ArgView& in, std::string_view key);
Result<bool> ipc_arg_bool(const ArgView& in, std::string_view key);

}  // namespace rz
