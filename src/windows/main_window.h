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

// Shows the main window on `section`; before its page has mounted, loads the page and shows the
// window once it reports ready.
Status open_app(App& app, std::optional<std::string> section);
// The page's own report that it has mounted and listens for its section.
Status app_ready(App& app);
// Starts loading the page of the main window, which waits while the mascot starts.
Status load_main_page(App& app);

}  // namespace rz
