// The wake-ups' managed state: the generation of each kind's latest arming.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "shell/sync.h"

namespace rz {

struct Wakes {
  Guarded<std::map<std::string, uint64_t>> generations;
};

}  // namespace rz
