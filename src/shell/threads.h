// The main thread and the program's own threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/types.h"

namespace rz {

class App;

// Runs `task` on the main thread: at once when already there, else posted without waiting.
void shell_run_on_main_thread(App& app, std::function<void()> task);
// Runs `task` on the main thread and waits for it (at once when already there). Never call it
// while holding a lock the main thread may want.
void shell_run_on_main_thread_and_wait(App& app, const std::function<void()>& task);

class NamedThread {
 public:
  NamedThread() = default;
  NamedThread(NamedThread&&) noexcept;
  NamedThread& operator=(NamedThread&&) noexcept;
  ~NamedThread();
  // Waits for the thread; fails with the text of an exception that escaped its body.
  Status join();

 private:
  friend Result<NamedThread> thread_spawn_named(std::string, std::size_t, std::function<void()>);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
Result<NamedThread> thread_spawn_named(std::string name, std::size_t stack_bytes, std::function<void()> body);
// A detached thread with the default stack.
Status thread_spawn(std::function<void()> body);
// How many detached threads were spawned since the process began; a test host uses it to keep
// alive what such a thread may still reach.
std::uint64_t threads_spawned();
void thread_sleep(std::chrono::milliseconds duration);

}  // namespace rz
