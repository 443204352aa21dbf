// The headless desktop's main thread. By default every thread counts as the main thread and
// posted tasks run at once; once a test calls queue_main_thread(), its thread is the main thread
// and other threads' calls wait in a queue until it runs them, as on the desktop.
#include "shell/headless/headless.h"

#include <algorithm>

namespace rz {

void HeadlessApp::queue_main_thread() {
  std::lock_guard lock(queue_mutex_);
  main_thread_ = std::this_thread::get_id();
}

bool HeadlessApp::is_main_thread_impl() const {
  std::lock_guard lock(queue_mutex_);
  return !main_thread_ || *main_thread_ == std::this_thread::get_id();
}

void HeadlessApp::post_to_main_impl(std::function<void()> task) {
  if (!task) return;
  {
    std::lock_guard lock(queue_mutex_);
    if (main_thread_) {
      queue_.push_back(std::move(task));
      queue_cv_.notify_all();
      return;
    }
  }
  task();
}

size_t HeadlessApp::queued_tasks() const {
  std::lock_guard lock(queue_mutex_);
  return queue_.size();
}

size_t HeadlessApp::run_pending() {
  if (!is_main_thread_impl()) return 0;
  size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(queue_mutex_);
      if (queue_.empty()) return ran;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    ++ran;
  }
}

bool HeadlessApp::run_main_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    run_pending();
    pump();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // `done` may watch what a thread changes without asking the main thread: look again often.
    std::unique_lock lock(queue_mutex_);
    queue_cv_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(5)), [&] { return !queue_.empty(); });
  }
}

}  // namespace rz
