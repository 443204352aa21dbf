// The shell's asynchronous task runtime: tasks run on workers of their own, apart from the main
// thread; a caller that needs the outcome runs the operation to completion on its own thread.
#pragma once

#include <functional>

#include "shell/types.h"

namespace rz {

// Starts `task` on a worker and returns at once.
Status async_spawn(std::function<void()> task);
// Runs `operation` to completion on the calling thread.
void async_block_on(const std::function<void()>& operation);

}  // namespace rz
