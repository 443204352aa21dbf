// Threads on pthreads: named ones with a chosen stack (joined), and detached ones.
#include <cxxabi.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "shell/shell.h"

namespace rz {
namespace {

// The kernel keeps 15 bytes of a thread's name; cut at a character boundary.
std::string kernel_thread_name(const std::string& name) {
  // Names that fit are kept whole; otherwise the cut steps back while the byte at the cut is a
  // UTF-8 continuation byte (10xxxxxx), so no character is split. Example: 14 ASCII bytes followed
  // by a two-byte character: name[15] is its second byte, so cut becomes 14 and 14 bytes are kept.
  if (name.size() <= 15) return name;
  size_t cut = 15;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// Rethrows the stored exception to reach its what() text; anything not derived from std::exception
// gets a fixed text.
std::string exception_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

// Lives on the heap behind NamedThread's unique_ptr, so its address stays the same when the
// NamedThread is moved; run receives that raw address.
struct NamedThread::Impl {
  pthread_t handle{};
  bool joinable = false;
  std::string name;
  std::function<void()> body;
  std::exception_ptr error;

  // The pthread entry point: names the thread from inside itself and keeps any escaping exception
  // for join, so a failing body does not end the process.
  static void* run(void* self) {
    auto* impl = static_cast<Impl*>(self);
    pthread_setname_np(pthread_self(), kernel_thread_name(impl->name).c_str());
    try {
      impl->body();
    } catch (abi::__forced_unwind&) {
      throw;  // thread cancellation must unwind
    } catch (...) {
      impl->error = std::current_exception();
    }
    impl->body = nullptr;  // release what the body captured on its own thread
    return nullptr;
  }
};

// The moved-from object is left with a null impl_, so its destructor joins nothing.
NamedThread::NamedThread(NamedThread&&) noexcept = default;

// The thread this object held is joined first, its result dropped, so its Impl is not freed while
// that thread still runs.
NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
  if (this != &other) {
    if (impl_ && impl_->joinable) (void)join();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

// The thread uses its Impl until it ends, so an unjoined thread is joined here rather than
// left with a dangling pointer.
NamedThread::~NamedThread() {
  if (impl_ && impl_->joinable) (void)join();
}

// joinable is cleared before pthread_join, so neither a second join nor the destructor joins the
// same handle again, even when pthread_join fails. A join failure is reported ahead of the body's
// exception.
Status NamedThread::join() {
  if (!impl_ || !impl_->joinable) return fail("the thread is not running or was joined already");
  impl_->joinable = false;
  if (const int rc = pthread_join(impl_->handle, nullptr); rc != 0)
    return fail(fmt::format("could not join thread '{}': {}", impl_->name, std::strerror(rc)));
  if (impl_->error) return fail(exception_text(impl_->error));
  return ok();
}

Result<NamedThread> thread_spawn_named(std::string name, std::size_t stack_bytes, std::function<void()> body) {
  auto impl = std::make_unique<NamedThread::Impl>();
  impl->name = std::move(name);
  impl->body = std::move(body);

  // The stack is at least PTHREAD_STACK_MIN and rounded up to whole pages: with 4096-byte pages,
  // 10000 bytes asked becomes 12288.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t stack = std::max<size_t>(stack_bytes, PTHREAD_STACK_MIN);
  stack = (stack + page - 1) / page * page;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // When the stack size is refused, pthread_create is skipped and rc carries that error into the
  // message.
  int rc = pthread_attr_setstacksize(&attr, stack);
  if (rc == 0) rc = pthread_create(&impl->handle, &attr, &NamedThread::Impl::run, impl.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(fmt::format("could not start thread '{}': {}", impl->name, std::strerror(rc)));
  // Set only after a successful create, so a failed spawn leaves nothing for a destructor to join.
  impl->joinable = true;

  NamedThread thread;
  thread.impl_ = std::move(impl);
  return thread;
}

namespace {
// Counts detached and owned spawns alike; threads_spawned reads it.
std::atomic<std::uint64_t> detached_spawned{0};
}  // namespace

// The count is raised before the attempt and stays raised when std::thread cannot start one and
// throws std::system_error.
Status thread_spawn(std::function<void()> body) {
  detached_spawned.fetch_add(1);
  try {
    std::thread([body = std::move(body)]() mutable {
      try {
        body();
      } catch (abi::__forced_unwind&) {
        throw;
      } catch (...) {
        // Like a failed task elsewhere: the thread ends, the program goes on.
        log_stderr("[ruvelozibo] a background thread failed: " + exception_text(std::current_exception()));
      }
    }).detach();
  } catch (const std::system_error&) {
    return fail("failed to spawn thread");
  }
  return ok();
}

std::uint64_t threads_spawned() { return detached_spawned.load(); }

void thread_sleep(std::chrono::milliseconds duration) {
  // Zero or negative durations return at once.
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

// Nothing ever notifies this local condition variable and the predicate is always false, so only a
// stop request or the timeout ends the wait; the answer is read from the token afterwards.
bool thread_sleep_or_stop(std::stop_token stop, std::chrono::milliseconds duration) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  (void)woken.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

// --- owned threads ------------------------------------------------------------------------------

namespace {
// Bodies of owned threads that have not returned yet, across every OwnedThreads.
std::atomic<int> owned_running{0};
}  // namespace

// Each entry's done flag is shared with its thread's lambda, so it stays valid while entries are
// moved or reaped.
struct OwnedThreads::Impl {
  struct Entry {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex;
  std::vector<Entry> entries;
  bool stopping = false;

  // Joins the threads that have ended, so a long run does not collect them.
  void reap() {
    // Only entries whose body has finished are joined, so the join waits just for the thread's
    // return. The caller's own entry is skipped, since spawn may run on an owned thread and a
    // thread cannot join itself.
    std::erase_if(entries, [](Entry& e) {
      if (!e.done->load() || e.thread.get_id() == std::this_thread::get_id()) return false;
      e.thread.join();
      return true;
    });
  }
};

OwnedThreads::OwnedThreads() : impl_(std::make_unique<Impl>()) {}

OwnedThreads::~OwnedThreads() {
  // A backend stops them earlier, while what they read still exists; this is the last resort.
  if (impl_) (void)stop(std::chrono::seconds(10), nullptr);
}

Status OwnedThreads::spawn(std::function<void(std::stop_token)> body) {
  std::lock_guard lock(impl_->mutex);
  // stopping is never cleared, so after stop every later spawn fails with kProgramEnding.
  if (impl_->stopping) return fail(kProgramEnding);
  impl_->reap();
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Counted before the thread starts, so a look right after the spawn sees it running.
  detached_spawned.fetch_add(1);
  // Undone when the thread cannot be created; detached_spawned is not.
  owned_running.fetch_add(1);
  try {
    impl_->entries.push_back(Impl::Entry{std::jthread([body = std::move(body), done](std::stop_token stop) mutable {
                                           try {
                                             body(stop);
                                           } catch (abi::__forced_unwind&) {
                                             throw;
                                           } catch (...) {
                                             log_stderr("[ruvelozibo] a background thread failed: " +
                                                        exception_text(std::current_exception()));
                                           }
                                           body = nullptr;  // what it captured goes on its own thread
                                           // Lowered before done is set, so once stop sees done
                                           // the running count already leaves this thread out.
                                           owned_running.fetch_sub(1);
                                           done->store(true);
                                         }),
                                         done});
  } catch (const std::system_error&) {
    owned_running.fetch_sub(1);
    return fail("failed to spawn thread");
  }
  return ok();
}

// Entries are taken out under the lock and handled without it, so spawns during the wait fail at
// once instead of blocking. Every thread is asked to stop before any is waited for, so they wind
// down together.
bool OwnedThreads::stop(std::chrono::milliseconds limit, const std::function<void()>& serve) {
  std::vector<Impl::Entry> entries;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    entries = std::move(impl_->entries);
    impl_->entries.clear();
  }
  for (Impl::Entry& e : entries) e.thread.request_stop();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto all_done = [&] {
    return std::ranges::all_of(entries, [](const Impl::Entry& e) { return e.done->load(); });
  };
  // Polled each millisecond until all are done or the deadline passes; serve runs between looks so
  // a thread waiting for the caller's thread can finish.
  while (!all_done() && std::chrono::steady_clock::now() < deadline) {
    if (serve) serve();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  bool all = true;
  for (Impl::Entry& e : entries) {
    // Finished threads are joined; the rest are detached, since destroying a still-joinable
    // jthread would wait for it beyond the limit.
    if (e.done->load()) {
      e.thread.join();
    } else {
      all = false;
      e.thread.detach();
    }
  }
  return all;
}

int owned_threads_running() { return owned_running.load(); }

// Goes through the App's own OwnedThreads, so the threads belong to that App's stop.
Status thread_spawn_owned(App& app, std::function<void(std::stop_token)> body) {
  return app.owned_threads().spawn(std::move(body));
}

}  // namespace rz
