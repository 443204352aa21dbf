#include "shell/store/store_saver.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "shell/store/store.h"

namespace rz {
namespace {

struct Job {
  App* app;
  StoreService::PendingSave save;
  Reply reply;
};

// One file's queue. `problem` carries a move-aside that failed over to the next write, since
// the saves queued behind it were taken when the store believed it done.
struct FileQueue {
  std::deque<Job> jobs;
  bool working = false;
  std::string problem;
};

class Saver {
 public:
  void enqueue(Job job) {
    // One queue per program and file: a worker answers through its program, whose thread it is.
    App& app = *job.app;
    const Key key{&app, job.save.path.string()};
    std::unique_lock lock(mutex_);
    FileQueue& queue = queues_[key];
    queue.jobs.push_back(std::move(job));
    if (queue.working) return;
    queue.working = true;
    lock.unlock();
    // The worker does not heed a stop: the program waits for its saves to reach the disk.
    if (!thread_spawn_owned(app, [this, key](std::stop_token) { drain(key); })) {
      // No thread to be had (or the program is ending): write here rather than never.
      drain(key);
    }
  }

  bool finish(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [&] {
      for (const auto& [key, queue] : queues_)
        if (queue.working) return false;
      return true;
    });
  }

  void set_hook(std::function<void(const std::filesystem::path&)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }

  std::atomic<bool> background{false};

 private:
  using Key = std::pair<const App*, std::string>;

  void drain(const Key& key) {
    std::unique_lock lock(mutex_);
    for (;;) {
      FileQueue& queue = queues_[key];
      if (queue.jobs.empty()) {
        queue.working = false;
        idle_.notify_all();
        return;
      }
      Job job = std::move(queue.jobs.front());
      queue.jobs.pop_front();
      std::string problem = job.save.problem.empty() ? queue.problem : job.save.problem;
      auto hook = hook_;
      lock.unlock();
      if (hook) hook(job.save.path);
      Status written = StoreService::write_store_file(job.save.path, job.save.content, problem);
      answer(job, std::move(written));
      lock.lock();
      queues_[key].problem = problem;
    }
  }

  static void answer(Job& job, Status written) {
    shell_run_on_main_thread(*job.app, [reply = std::move(job.reply), written = std::move(written)]() mutable {
      if (written) reply.resolve(Json(nullptr));
      else reply.reject(written.error());
    });
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  std::map<Key, FileQueue> queues_;
  std::function<void(const std::filesystem::path&)> hook_;
};

Saver& saver() {
  static Saver* one = new Saver();  // never destroyed: a worker let go at the end may still use it
  return *one;
}

}  // namespace

void store_save_in_order(App& app, const Json& args, Reply reply) {
  if (!saver().background.load()) {
    auto saved = app.store().call("save", args);
    if (saved) return reply.resolve(std::move(*saved));
    return reply.reject(std::move(saved.error()));
  }
  if (!args.is_object() || !args.contains("path") || !args["path"].is_string())
    return reply.reject("invalid args for plugin:store|save: `path` must be a string");
  auto pending = app.store().prepare_save(args["path"].get_ref<const std::string&>());
  if (!pending) return reply.reject(std::move(pending.error()));
  saver().enqueue(Job{&app, std::move(*pending), std::move(reply)});
}

void store_saves_in_background(bool on) { saver().background.store(on); }

bool store_saves_finish(std::chrono::milliseconds limit) { return saver().finish(limit); }

void store_set_write_hook(std::function<void(const std::filesystem::path&)> hook) { saver().set_hook(std::move(hook)); }

}  // namespace rz
