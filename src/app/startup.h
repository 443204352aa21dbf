// Process entry and the start-up sequence.
#pragma once

#include <functional>

#include "shell/shell.h"

namespace rz {

// A program that cannot go on (no thread for its work, no context) stops with this status.
inline constexpr int kPanicExitStatus = 101;

[[noreturn]] void program_entry();
[[noreturn]] void run();
// The same with the builder given (the update test build adds its test state to it).
[[noreturn]] void run(AppBuilder builder);
// Steps before the context: plugins, managed states and the three handlers.
AppBuilder assemble_builder();
// Builds the generated context on its own thread (8 MiB stack) and joins it.
Context build_context_on_thread();
// The same with the build step given, so the failure inside the thread can be exercised.
Context build_context_on_thread(const std::function<Context()>& build);
void on_run_event(App& app, const RunEvent& event);

}  // namespace rz
