// Opening the main window.
#pragma once

#include <optional>
#include <string>

#include "model/command_table.h"
#include "shell/shell.h"

namespace rz {

struct OpenAppArgs {
  std::optional<std::string> section;
  static constexpr auto fields() { return std::tuple{arg("section", &OpenAppArgs::section)}; }
};

Status open_app(App& app, std::optional<std::string> section);

}  // namespace rz
