// The headless desktop's opt-in main thread: other threads' calls wait for the test's loop, as
// on the desktop, so a test of a background thread sees what crosses threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core_fixture.h"

namespace {

using namespace std::chrono_literals;

// queue_main_thread makes calls from other threads wait until this thread runs the loop. Without
// it, as the last test shows, every thread counts as the main thread.
TEST(HeadlessMainThread, AWindowOperationFromAnotherThreadWaitsUntilTheLoopRunsIt) {
  auto desktop = rz::testing::started_desktop();
  desktop->queue_main_thread();
  std::atomic<bool> returned{false};
  rz::Result<bool> visible = false;
  std::thread worker([&] {
    const auto zibo = rz::shell_get_window(*desktop, "zibo");
    if (zibo && rz::shell_show_window(*zibo)) visible = rz::shell_window_is_visible(*zibo);
    returned = true;
  });
  // The pause gives a call that did not wait enough time to return and to show the window, so both
  // expectations below would catch it.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned.load()) << "the call did not wait for the main thread";
  EXPECT_FALSE(desktop->window("zibo")->visible);

  // run_main_until runs the queued window calls on this thread until the worker reports it
  // returned, or until 5 s pass.
  EXPECT_TRUE(desktop->run_main_until([&] { return returned.load(); }, 5s));
  worker.join();
  EXPECT_EQ(visible, rz::Result<bool>(true));
}

TEST(HeadlessMainThread, AnEventFromAnotherThreadIsPostedWithoutWaiting) {
  auto desktop = rz::testing::started_desktop();
  desktop->queue_main_thread();
  desktop->clear_events();
  // shell_emit only posts the event, so the worker finishes while the main thread runs nothing.
  std::thread worker([&] { EXPECT_TRUE(rz::shell_emit(*desktop, "test:ping", 1)); });
  worker.join();  // returned without the main thread
  EXPECT_TRUE(desktop->events().empty());
  // run_pending runs what was queued and reports one task, and only then does the event appear.
  EXPECT_EQ(desktop->run_pending(), 1u);
  ASSERT_EQ(desktop->events().size(), 1u);
  EXPECT_EQ(desktop->events()[0].name, "test:ping");
}

TEST(HeadlessMainThread, ACallTheLoopNeverRunsEndsWithTheDesktop) {
  auto desktop = rz::testing::started_desktop();
  desktop->queue_main_thread();
  rz::Status shown;
  std::atomic<bool> returned{false};
  // The worker keeps a raw pointer because this thread resets the desktop's unique_ptr while the
  // worker still runs.
  std::thread worker([&, app = desktop.get()] {
    shown = rz::shell_show_window(rz::Window(*app, "zibo"));
    returned = true;
  });
  while (desktop->queued_tasks() == 0) std::this_thread::sleep_for(1ms);
  desktop.reset();  // the loop ends with the call still queued
  worker.join();
  EXPECT_TRUE(returned.load());
  // The queued call fails with the loop's error instead of hanging the worker.
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "the event loop is not running");
}

TEST(HeadlessMainThread, ByDefaultEveryThreadIsTheMainThread) {
  auto desktop = rz::testing::started_desktop();
  std::thread worker([&] { EXPECT_TRUE(rz::shell_show_window(rz::Window(*desktop, "zibo"))); });
  worker.join();
  EXPECT_TRUE(desktop->window("zibo")->visible);
}

}  // namespace
