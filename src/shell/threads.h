// The main thread and the program's own threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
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
// A thread of the application's own, with the default stack: it may use the application until it
// is told to stop. Before anything such a thread reads goes, the backend asks each of them to stop
// and waits for it (App::stop_owned_threads), so a body honours its token: it sleeps with
// thread_sleep_or_stop(stop, ...) and returns soon after a stop is asked for. Once the threads
// were stopped nothing more starts: the body is dropped unrun with the error kProgramEnding.
Status thread_spawn_owned(App& app, std::function<void(std::stop_token)> body);
inline constexpr const char* kProgramEnding = "the program is ending";
// How many application threads are running now, the owned ones of every application.
int owned_threads_running();
// How many detached or owned threads were spawned since the process began; a test host uses it to
// keep alive what such a thread may still reach.
std::uint64_t threads_spawned();
void thread_sleep(std::chrono::milliseconds duration);
// Sleeps unless a stop is asked for first; false when it was, before or during the sleep.
bool thread_sleep_or_stop(std::stop_token stop, std::chrono::milliseconds duration);

// The owned threads of one application (App keeps one).
class OwnedThreads {
 public:
  OwnedThreads();
  ~OwnedThreads();
  OwnedThreads(const OwnedThreads&) = delete;
  OwnedThreads& operator=(const OwnedThreads&) = delete;
  Status spawn(std::function<void(std::stop_token)> body);
  // Asks every thread to stop and waits until each has ended, running `serve` between looks (the
  // threads may wait for a main thread that is the caller); after `limit` the rest are let go.
  // True when all ended.
  bool stop(std::chrono::milliseconds limit, const std::function<void()>& serve);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rz
