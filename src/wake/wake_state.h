// The wake-ups' managed state: the generation of each kind's latest arming, and the one thread per
// kind that waits for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "shell/sync.h"
#include "shell/types.h"

namespace rz {

class App;

// Milliseconds since the Unix epoch on the wall clock (the pages' clock); 0 before the epoch.
double wall_clock_ms();

// What a wake-up waits with; tests give their own clock and sleep.
struct WakeClock {
  std::function<double()> now_ms = wall_clock_ms;
  // One slice of waiting. Unset, the kind's thread waits on its own condition, which a new arming
  // of the kind and a stop cut short.
  std::function<void(std::chrono::milliseconds)> sleep;
};

struct WakeTimer {
  App* app = nullptr;
  std::string kind;
  uint64_t generation = 0;
  double due_ms = 0;
};

struct WakeTarget {
  WakeTimer timer;
  WakeClock clock;
};

// One waiting thread per kind, started when an arming finds none waiting and re-targeted by every
// later arming; it ends when its kind has nothing left to wait for. The threads are owned here
// and stopped and joined by `stop_all` (at the application's teardown, and at the latest when the
// state goes).
class WakeWaiters {
 public:
  using Body = std::function<void(std::stop_token)>;
  WakeWaiters() = default;
  WakeWaiters(const WakeWaiters&) = delete;
  WakeWaiters& operator=(const WakeWaiters&) = delete;
  ~WakeWaiters() { stop_all(); }

  // Gives the kind's thread its new target (none: the kind waits for nothing). Fails with "failed
  // to spawn thread" when no thread waits and none can start.
  Status retarget(const std::string& kind, std::optional<WakeTarget> target);
  // Stops every thread and waits for it; later armings start nothing.
  void stop_all();
  // How many threads wait now.
  std::size_t waiting() const;

  // Starts a thread, throwing std::system_error when it cannot (as std::jthread does).
  std::function<std::jthread(Body)> spawn = [](Body body) { return std::jthread(std::move(body)); };

 private:
  struct Slot {
    std::optional<WakeTarget> target;
    bool running = false;
    std::jthread thread;
    std::condition_variable_any changed;
  };
  void run(Slot& slot, const std::stop_token& stop);

  mutable std::mutex mutex_;
  std::map<std::string, Slot> slots_;  // never erased: a thread holds its slot by reference
  bool stopped_ = false;
};

struct Wakes {
  Guarded<std::map<std::string, uint64_t>> generations;
  // Last, so that its threads end before the generations they read go.
  WakeWaiters waiters;
};

}  // namespace rz
