// Threads: named ones with their own stack size, detached ones, and the main-thread helpers.
#include <gtest/gtest.h>
#include <pthread.h>

#include <future>
#include <stdexcept>

#include "shell/headless/headless.h"

namespace {

struct Seen {
  std::string name;
  size_t stack = 0;
};

Seen look_at_this_thread() {
  Seen seen;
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
  for (const Case& c : cases) {
    Seen seen;
    auto thread = rz::thread_spawn_named(c.name, 8 * 1024 * 1024, [&] { seen = look_at_this_thread(); });
    ASSERT_TRUE(thread) << thread.error();
    ASSERT_TRUE(thread->join());
    EXPECT_EQ(seen.name, c.kernel_name);
    EXPECT_GE(seen.stack, 8u * 1024 * 1024);
  }
}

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

TEST(ThreadSpawn, RunsDetachedAndSurvivesAFailingBody) {
  std::promise<std::string> name;
  ASSERT_TRUE(rz::thread_spawn([&] { name.set_value(look_at_this_thread().name); }));
  auto future = name.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  future.get();

  // The exception object dies when the thread's handler is done with it, after the log line.
  struct Failure : std::runtime_error {
    std::promise<void>* gone;
    Failure(std::promise<void>* p) : std::runtime_error("watch failed"), gone(p) {}
    ~Failure() override { gone->set_value(); }
  };
  std::promise<void> gone;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(rz::thread_spawn([&] { throw Failure(&gone); }));
  gone.get_future().wait();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ruvelozibo] a background thread failed: watch failed\n");
}

TEST(MainThread, HeadlessRunsTasksAtOnce) {
  auto app = rz::HeadlessApp::create(rz::shell_default_builder());
  int runs = 0;
  rz::shell_run_on_main_thread(*app, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  std::thread([&] { rz::shell_run_on_main_thread_and_wait(*app, [&] { ++runs; }); }).join();
  EXPECT_EQ(runs, 2);
}

TEST(LogStderr, OneLinePerCall) {
  ::testing::internal::CaptureStderr();
  rz::log_stderr("[ruvelozibo] one");
  rz::log_stderr("");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ruvelozibo] one\n\n");
}

}  // namespace
