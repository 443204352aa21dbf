// The main window's page: whether it has mounted, and an opening that waits for it.
#pragma once

#include <optional>
#include <string>

#include "shell/sync.h"

namespace rz {

struct MainWindowPage {
  struct Value {
    bool mounted = false;
    // An opening asked for before the page could take its section; the latest one wins.
    std::optional<std::optional<std::string>> waiting_open;
  };
  Guarded<Value> page;
};

}  // namespace rz
