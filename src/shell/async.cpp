#include "shell/async.h"

#include "shell/shell.h"

namespace rz {

// Each task gets a detached worker: tasks are rare (a user's update check) and may block for long,
// so they must not wait behind one another.
Status async_spawn(std::function<void()> task) { return thread_spawn(std::move(task)); }

void async_block_on(const std::function<void()>& operation) { operation(); }

}  // namespace rz
