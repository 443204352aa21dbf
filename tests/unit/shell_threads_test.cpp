// Threads: named ones with their own stack size, detached ones, and the main-thread helpers.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <stdexcept>

#include "shell/headless/headless.h"

namespace {

struct Seen {
  std::string name;
  size_t stack = 0;
};

// Reads the calling thread's name and stack size; stack stays 0 if pthread_getattr_np fails.
Seen look_at_this_thread() {
  Seen seen;
  // 32 bytes is more than the 16, terminator included, that a thread name may take.
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen.name = name;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &seen.stack);
    pthread_attr_destroy(&attr);
  }
  return seen;
}

TEST(NamedThread, HasItsNameAndStack) {
  struct Case {
    std::string name;
    std::string kernel_name;  // what the system keeps (15 bytes, whole characters)
  };
  const Case cases[] = {{"context", "context"},
                        {"build-context-thread", "build-context-t"},
                        {"éééééééé", "ééééééé"}};  // 16 bytes: the last character would be cut
  // Each case spawns with an 8 MiB stack; the name must be cut to whole UTF-8 characters within 15
  // bytes, so eight two-byte é (16 bytes) become seven (14 bytes).
  for (const Case& c : cases) {
    Seen seen;
    auto thread = rz::thread_spawn_named(c.name, 8 * 1024 * 1024, [&] { seen = look_at_this_thread(); });
    ASSERT_TRUE(thread) << thread.error();
    ASSERT_TRUE(thread->join());
    EXPECT_EQ(seen.name, c.kernel_name);
    // GE rather than EQ, since the system may round the stack size up.
    EXPECT_GE(seen.stack, 8u * 1024 * 1024);
  }
}

// An exception escaping the body becomes join's error: what() for std exceptions, a fixed text for
// anything else; a second join fails.
TEST(NamedThread, JoinReportsAnEscapedException) {
  auto thread = rz::thread_spawn_named("failing", 1 << 20, [] { throw std::runtime_error("context panicked"); });
  ASSERT_TRUE(thread);
  auto joined = thread->join();
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error(), "context panicked");
  EXPECT_FALSE(thread->join()) << "a second join has nothing to wait for";

  auto odd = rz::thread_spawn_named("odd", 1 << 20, [] { throw 42; });
  EXPECT_EQ(odd->join().error(), "unknown exception");
}

// Leaving scope without join must block until the body ends, so finished is already true
// afterwards.
TEST(NamedThread, DestroyedUnjoinedWaitsForTheBody) {
  std::atomic<bool> finished = false;
  {
    auto thread = rz::thread_spawn_named("late", 1 << 20, [&] {
      rz::thread_sleep(std::chrono::milliseconds(20));
      finished = true;
    });
    ASSERT_TRUE(thread);
  }
  EXPECT_TRUE(finished);
}

// thread_spawn runs the body on a detached thread, so the promise is the only way to wait for it.
TEST(ThreadSpawn, RunsDetachedAndSurvivesAFailingBody) {
  std::promise<std::string> name;
  ASSERT_TRUE(rz::thread_spawn([&] { name.set_value(look_at_this_thread().name); }));
  auto future = name.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // get would rethrow a stored exception; the name itself is not compared.
  future.get();

  // The exception object dies when the thread's handler is done with it, after the log line.
  struct Failure : std::runtime_error {
    std::promise<void>* gone;
    Failure(std::promise<void>* p) : std::runtime_error("watch failed"), gone(p) {}
    // Fulfils the promise when the thrown object dies, which follows the log line, so stderr holds
    // the whole message once the future is ready.
    ~Failure() override { gone->set_value(); }
  };
  std::promise<void> gone;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(rz::thread_spawn([&] { throw Failure(&gone); }));
  gone.get_future().wait();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ruvelozibo] a background thread failed: watch failed\n");
}

// With the headless app, main-thread tasks run at once on the calling thread, even the waiting
// form called from another thread, so runs is updated before each call returns.
TEST(MainThread, HeadlessRunsTasksAtOnce) {
  auto app = rz::HeadlessApp::create(rz::shell_default_builder());
  int runs = 0;
  rz::shell_run_on_main_thread(*app, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  std::thread([&] { rz::shell_run_on_main_thread_and_wait(*app, [&] { ++runs; }); }).join();
  EXPECT_EQ(runs, 2);
}

// Shared pointers keep the flags alive for the threads even past the app's scope.
TEST(OwnedThreads, GoingAwayStopsEachAndWaitsForIt) {
  auto sleeper_done = std::make_shared<std::atomic<bool>>(false);
  auto asker_done = std::make_shared<std::atomic<bool>>(false);
  auto asks = std::make_shared<std::atomic<int>>(0);
  {
    auto app = rz::HeadlessApp::create(rz::shell_default_builder());
    // queue_main_thread makes main-thread tasks wait in a queue, so the asker blocks until
    // run_main_until serves it.
    app->queue_main_thread();
    rz::App& program = *app;
    // One sleeps for far longer than any test; one keeps waiting for the main thread.
    ASSERT_TRUE(rz::thread_spawn_owned(program, [sleeper_done](std::stop_token stop) {
      // Expects false: the app's destruction requests a stop long before the hour ends.
      EXPECT_FALSE(rz::thread_sleep_or_stop(stop, std::chrono::hours(1)));
      sleeper_done->store(true);
    }));
    ASSERT_TRUE(rz::thread_spawn_owned(program, [&program, asker_done, asks](std::stop_token stop) {
      while (!stop.stop_requested()) rz::shell_run_on_main_thread_and_wait(program, [&] { asks->fetch_add(1); });
      asker_done->store(true);
    }));
    EXPECT_EQ(rz::owned_threads_running(), 2) << "counted from the spawn";
    // Serves queued tasks until the asker has run more than two, giving up after 10 seconds.
    ASSERT_TRUE(app->run_main_until([&] { return asks->load() > 2; }, std::chrono::seconds(10)));
  }
  // Both flags set after the app's scope show its destruction stopped and waited for each owned
  // thread.
  EXPECT_TRUE(sleeper_done->load());
  EXPECT_TRUE(asker_done->load()) << "its last wait for the main thread was served while it was stopped";
  EXPECT_EQ(rz::owned_threads_running(), 0);
}

// Finished owned threads must drop out of the count, and after stop_threads a new spawn must fail
// with kProgramEnding without running its body.
TEST(OwnedThreads, NothingStartsOnceStoppedAndFinishedOnesAreLetGo) {
  auto app = rz::HeadlessApp::create(rz::shell_default_builder());
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(rz::thread_spawn_owned(*app, [](std::stop_token) {}));
  // A failing body is logged and ends its thread like any other.
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(rz::thread_spawn_owned(*app, [](std::stop_token) { throw std::runtime_error("pass failed"); }));
  // Polls up to 1000 times 5 ms, about 5 seconds, for all 51 threads to be let go.
  for (int i = 0; i < 1000 && rz::owned_threads_running() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ruvelozibo] a background thread failed: pass failed\n");
  EXPECT_EQ(rz::owned_threads_running(), 0);

  app->stop_threads();
  bool ran = false;
  auto late = rz::thread_spawn_owned(*app, [&](std::stop_token) { ran = true; });
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), rz::kProgramEnding);
  EXPECT_FALSE(ran);
}

// true means the whole sleep passed; false means a stop was requested, here already before the
// call.
TEST(ThreadSleepOrStop, SleepsUnlessStopped) {
  std::stop_source source;
  EXPECT_TRUE(rz::thread_sleep_or_stop(source.get_token(), std::chrono::milliseconds(1)));
  source.request_stop();
  EXPECT_FALSE(rz::thread_sleep_or_stop(source.get_token(), std::chrono::hours(1)));
}

// Each call adds one newline, so an empty message gives an empty line.
TEST(LogStderr, OneLinePerCall) {
  ::testing::internal::CaptureStderr();
  rz::log_stderr("[ruvelozibo] one");
  rz::log_stderr("");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ruvelozibo] one\n\n");
}

}  // namespace
