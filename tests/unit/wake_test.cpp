// Wake-ups: one thread per kind that sleeps in slices of at most a second on the wall clock, takes
// every new arming of its kind and emits "wake:{kind}" for the latest one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>

#include "core_fixture.h"
#include "wake/wake.h"

namespace {

using namespace std::chrono_literals;
using rz::ArmWakeArgs;
using rz::HeadlessApp;
using rz::Json;
using rz::WakeClock;
using rz::testing::started_desktop;

std::vector<std::string> event_names(const HeadlessApp& app) {
  std::vector<std::string> names;
  for (const auto& event : app.events()) names.push_back(event.name);
  return names;
}

// The real clock and sleep, carrying a token each wake-up thread holds until it ends: a test waits
// for every thread it started before its desktop goes.
struct TrackedClock {
  std::shared_ptr<int> token = std::make_shared<int>(0);
  WakeClock clock() const {
    return {[t = token] { return rz::wall_clock_ms(); }, [t = token](std::chrono::milliseconds d) { rz::thread_sleep(d); }};
  }
  bool all_ended() const { return token.use_count() == 1; }
};

// A queued main thread, as on the desktop: the wake threads' emissions wait for the test's loop.
struct WakeDesktop {
  std::unique_ptr<HeadlessApp> app = started_desktop();
  TrackedClock tracked;
  WakeDesktop() {
    app->queue_main_thread();
    app->clear_events();
  }
  ~WakeDesktop() { EXPECT_TRUE(app->run_main_until([&] { return tracked.all_ended(); }, 5s)); }
  rz::Status arm(const std::string& kind, std::optional<double> at_ms) {
    return rz::arm_wake(*app, ArmWakeArgs{kind, at_ms}, tracked.clock());
  }
  double now() const { return rz::wall_clock_ms(); }
};

TEST(WakeSlice, WholeMillisecondsBetweenOneAndAThousand) {
  struct Case {
    double diff;
    int64_t want;
  };
  const Case cases[] = {{0.4, 1}, {1, 1}, {1.9, 1}, {250.7, 250}, {999.99, 999}, {1000, 1000}, {1000.5, 1000},
                        {60'000, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diff);
    EXPECT_EQ(rz::wake_slice(c.diff).count(), c.want);
  }
}

TEST(WakeGeneration, CountsArmingsPerKind) {
  auto app = started_desktop();
  auto& wakes = app->states().get<rz::Wakes>();
  EXPECT_EQ(rz::wake_generation(wakes, "timers"), 0u);
  ASSERT_TRUE(rz::arm_wake(*app, {"timers", std::nullopt}));
  ASSERT_TRUE(rz::arm_wake(*app, {"timers", std::nullopt}));
  ASSERT_TRUE(rz::arm_wake(*app, {"reminders", std::nullopt}));
  EXPECT_EQ(rz::wake_generation(wakes, "timers"), 2u);
  EXPECT_EQ(rz::wake_generation(wakes, "reminders"), 1u);
}

TEST(WakeArm, AnEmptyKindIsRefusedAndCountsNothing) {
  auto app = started_desktop();
  app->clear_events();
  auto reply = app->call("zibo", "arm_wake", {{"kind", ""}, {"atMs", 0}});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "a wake-up needs a kind");
  EXPECT_TRUE(app->states().get<rz::Wakes>().generations.lock_ignoring_poison()->empty());
  EXPECT_TRUE(app->events().empty());
}

TEST(WakeArm, NullCancelsThroughTheCommand) {
  auto app = started_desktop();
  EXPECT_EQ(app->call("zibo", "arm_wake", {{"kind", "timers"}, {"atMs", nullptr}}), rz::Result<Json>(nullptr));
  EXPECT_EQ(rz::wake_generation(app->states().get<rz::Wakes>(), "timers"), 1u);
}

TEST(WakeArm, ADueTimeInThePastEmitsAtOnceWithNull) {
  WakeDesktop desktop;
  ASSERT_TRUE(desktop.arm("timers", desktop.now() - 5'000));
  ASSERT_TRUE(desktop.app->run_main_until([&] { return !desktop.app->events().empty(); }, 2s));
  ASSERT_EQ(event_names(*desktop.app), std::vector<std::string>{"wake:timers"});
  EXPECT_EQ(desktop.app->events()[0].payload, Json(nullptr));
  EXPECT_FALSE(desktop.app->events()[0].target);  // every page
}

TEST(WakeArm, OnlyTheLatestArmingOfAKindEmits) {
  WakeDesktop desktop;
  // The first one would still be waiting when the second one fires.
  ASSERT_TRUE(desktop.arm("timers", desktop.now() + 400));
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(desktop.arm("timers", desktop.now() + 150));
  ASSERT_TRUE(desktop.app->run_main_until([&] { return desktop.tracked.all_ended(); }, 3s));
  desktop.app->run_pending();
  EXPECT_EQ(event_names(*desktop.app), std::vector<std::string>{"wake:timers"});
}

TEST(WakeArm, NullCancelsAndALaterTimeArmsAgain) {
  WakeDesktop desktop;
  ASSERT_TRUE(desktop.arm("reminders", desktop.now() + 200));
  ASSERT_TRUE(desktop.arm("reminders", std::nullopt));
  ASSERT_TRUE(desktop.app->run_main_until([&] { return desktop.tracked.all_ended(); }, 3s));
  desktop.app->run_pending();
  EXPECT_TRUE(desktop.app->events().empty());

  ASSERT_TRUE(desktop.arm("reminders", desktop.now() + 20));
  ASSERT_TRUE(desktop.app->run_main_until([&] { return desktop.tracked.all_ended(); }, 3s));
  desktop.app->run_pending();
  EXPECT_EQ(event_names(*desktop.app), std::vector<std::string>{"wake:reminders"});
}

TEST(WakeArm, KindsDoNotAffectEachOther) {
  WakeDesktop desktop;
  ASSERT_TRUE(desktop.arm("timers", desktop.now() + 100));
  ASSERT_TRUE(desktop.arm("reminders", desktop.now() + 100));
  ASSERT_TRUE(desktop.arm("timers", std::nullopt));
  ASSERT_TRUE(desktop.app->run_main_until([&] { return desktop.tracked.all_ended(); }, 3s));
  desktop.app->run_pending();
  EXPECT_EQ(event_names(*desktop.app), std::vector<std::string>{"wake:reminders"});
}

TEST(WakeArm, AKindThatMakesNoEventNameIsAcceptedAndItsFailureLogged) {
  WakeDesktop desktop;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(desktop.arm(" ", desktop.now() - 1));
  const bool ended = desktop.app->run_main_until([&] { return desktop.tracked.all_ended(); }, 3s);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  EXPECT_EQ(rz::wake_generation(desktop.app->states().get<rz::Wakes>(), " "), 1u);
  EXPECT_TRUE(log.starts_with("[ruvelozibo] could not emit wake: : ")) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_TRUE(desktop.app->events().empty());
}

TEST(WakeArm, APoisonedLockIsNeverReported) {
  auto app = started_desktop();
  auto& wakes = app->states().get<rz::Wakes>();
  try {
    auto held = wakes.generations.lock_ignoring_poison();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(wakes.generations.poisoned());
  EXPECT_TRUE(rz::arm_wake(*app, {"timers", std::nullopt}));
  EXPECT_EQ(rz::wake_generation(wakes, "timers"), 1u);
}

// The thread body on the test's own thread, with a scripted wall clock.
struct ScriptedClock {
  double now = 1'000'000;
  std::vector<int64_t> sleeps;
  std::function<void()> on_sleep;
  WakeClock clock() {
    return {[this] { return now; },
            [this](std::chrono::milliseconds d) {
              sleeps.push_back(d.count());
              now += static_cast<double>(d.count());
              if (on_sleep) on_sleep();
            }};
  }
};

rz::WakeTimer armed(HeadlessApp& app, const std::string& kind, double due) {
  EXPECT_TRUE(rz::arm_wake(app, {kind, std::nullopt}));
  return {&app, kind, rz::wake_generation(app.states().get<rz::Wakes>(), kind), due};
}

TEST(WakeThread, SleepsInSlicesUntilDue) {
  auto app = started_desktop();
  app->clear_events();
  ScriptedClock script;
  rz::run_wake_timer(armed(*app, "timers", script.now + 2'500.4), script.clock());
  EXPECT_EQ(script.sleeps, (std::vector<int64_t>{1000, 1000, 500, 1}));
  EXPECT_EQ(event_names(*app), std::vector<std::string>{"wake:timers"});
}

TEST(WakeThread, AForwardJumpOfTheWallClockFiresWithinOneSlice) {
  auto app = started_desktop();
  app->clear_events();
  ScriptedClock script;
  const double due = script.now + 3'600'000;
  script.on_sleep = [&] {
    if (script.sleeps.size() == 2) script.now = due + 10;  // the clock is set forward
  };
  rz::run_wake_timer(armed(*app, "timers", due), script.clock());
  EXPECT_EQ(script.sleeps, (std::vector<int64_t>{1000, 1000}));
  EXPECT_EQ(event_names(*app), std::vector<std::string>{"wake:timers"});
}

TEST(WakeThread, ASupersededThreadEndsAtItsNextSliceWithoutEmitting) {
  auto app = started_desktop();
  app->clear_events();
  ScriptedClock script;
  const rz::WakeTimer timer = armed(*app, "timers", script.now + 5'000);
  script.on_sleep = [&] {
    if (script.sleeps.size() == 1) (void)rz::arm_wake(*app, {"timers", std::nullopt});
  };
  rz::run_wake_timer(timer, script.clock());
  EXPECT_EQ(script.sleeps, std::vector<int64_t>{1000});
  EXPECT_TRUE(app->events().empty());
}

// The clock set back while the wake-up was armed under a clock that was ahead: the page is told at
// once, so that it can look at its list and arm again, and the due time still comes.
TEST(WakeThread, ABackwardJumpOfTheWallClockWakesThePageOnceAndTheDueTimeStillComes) {
  constexpr double kDay = 86'400'000;
  struct Case {
    const char* name;
    double reads_back_by;  // the reading after the slice against the one before it
    bool superseded;       // a new arming of the kind lands with the jump
    int early;             // emissions on the jump
  };
  const Case cases[] = {
      {"a day", kDay, false, 1},
      {"just past the tolerance", 2'001, false, 1},
      {"the tolerance", 2'000, false, 0},
      {"a leap second", 1'000, false, 0},
      {"a day, superseded", kDay, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = started_desktop();
    app->clear_events();
    ScriptedClock script;
    const double start = script.now;
    const double due = start + 3'600'000;
    const rz::WakeTimer timer = armed(*app, "timers", due);
    std::vector<size_t> emitted;  // the events so far, at each slice
    script.on_sleep = [&] {
      emitted.push_back(app->events().size());
      if (script.sleeps.size() == 2) {
        script.now -= 1'000 + c.reads_back_by;  // the slice's own second, and the jump
        if (c.superseded) (void)rz::arm_wake(*app, {"timers", std::nullopt});
      }
    };
    rz::run_wake_timer(timer, script.clock());
    if (c.superseded) {
      EXPECT_EQ(script.sleeps.size(), 2u);
      EXPECT_TRUE(app->events().empty());
      continue;
    }
    // The early one comes with the first reading after the jump, before the next slice.
    ASSERT_GE(emitted.size(), 3u);
    EXPECT_EQ(emitted[1], 0u);
    EXPECT_EQ(emitted[2], static_cast<size_t>(c.early));
    EXPECT_EQ(emitted.back(), static_cast<size_t>(c.early));
    // The thread waited on to the due time on the corrected clock, and emitted once there.
    EXPECT_GE(script.now, due);
    EXPECT_LT(script.now, due + 1'000);
    EXPECT_EQ(app->events().size(), static_cast<size_t>(c.early + 1));
    for (const auto& event : app->events()) {
      EXPECT_EQ(event.name, "wake:timers");
      EXPECT_EQ(event.payload, Json(nullptr));
    }
  }
}

// A kind that makes no event name fails the early emission as it fails at due time.
TEST(WakeThread, AnEarlyEmissionThatFailsIsLoggedAndTheWaitGoesOn) {
  auto app = started_desktop();
  app->clear_events();
  ScriptedClock script;
  const double due = script.now + 5'000;
  script.on_sleep = [&] {
    if (script.sleeps.size() == 1) script.now -= 60'000;
  };
  testing::internal::CaptureStderr();
  rz::run_wake_timer(armed(*app, " ", due), script.clock());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_GE(script.now, due);
  EXPECT_TRUE(log.starts_with("[ruvelozibo] could not emit wake: : ")) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_TRUE(app->events().empty());
}

// The threads of this process, as the kernel counts them.
std::size_t thread_count() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Field 20 (num_threads) counts from after the command name's closing parenthesis.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 20 && fields >> field; ++i) {
  }
  return std::strtoul(field.c_str(), nullptr, 10);
}

TEST(WakeThreads, ABurstOfArmingsKeepsOneThreadPerKindAndTheLatestEmits) {
  WakeDesktop desktop;
  const std::size_t before = thread_count();
  std::size_t most = before;
  for (int i = 0; i < 10'000; ++i) {
    ASSERT_TRUE(desktop.arm(i % 2 ? "timers" : "reminders", desktop.now() + 60'000 + i));
    if (i % 100 == 0) most = std::max(most, thread_count());
  }
  most = std::max(most, thread_count());
  EXPECT_LE(most, before + 2);
  EXPECT_LE(desktop.app->states().get<rz::Wakes>().waiters.waiting(), 2u);

  ASSERT_TRUE(desktop.arm("timers", desktop.now() - 1));
  ASSERT_TRUE(desktop.arm("reminders", std::nullopt));
  ASSERT_TRUE(desktop.app->run_main_until([&] { return desktop.tracked.all_ended(); }, 5s));
  desktop.app->run_pending();
  EXPECT_EQ(event_names(*desktop.app), std::vector<std::string>{"wake:timers"});
  EXPECT_EQ(desktop.app->states().get<rz::Wakes>().waiters.waiting(), 0u);
}

TEST(WakeThreads, AKindArmsAgainAfterItsThreadEnded) {
  WakeDesktop desktop;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(desktop.arm("timers", desktop.now() + 5));
    ASSERT_TRUE(desktop.app->run_main_until([&] { return desktop.app->events().size() == size_t(round + 1); }, 3s));
    ASSERT_TRUE(desktop.app->run_main_until([&] { return desktop.tracked.all_ended(); }, 3s));
  }
  EXPECT_EQ(event_names(*desktop.app), (std::vector<std::string>{"wake:timers", "wake:timers", "wake:timers"}));
}

// The kind's own thread, waiting on its condition, still reads the wall clock at least once a second.
TEST(WakeThreads, AForwardJumpOfTheWallClockReachesTheWaitingThread) {
  WakeDesktop desktop;
  auto offset = std::make_shared<std::atomic<double>>(0);
  const WakeClock jumping{[offset, t = desktop.tracked.token] { return rz::wall_clock_ms() + offset->load(); }, nullptr};
  const double due = desktop.now() + 3'600'000;
  ASSERT_TRUE(rz::arm_wake(*desktop.app, ArmWakeArgs{"timers", due}, jumping));
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(desktop.app->events().empty());
  offset->store(3'600'000);  // the clock is set forward past the due time
  ASSERT_TRUE(desktop.app->run_main_until([&] { return !desktop.app->events().empty(); }, 3s));
  EXPECT_EQ(event_names(*desktop.app), std::vector<std::string>{"wake:timers"});
}

// On the kind's own thread too: the early wake does not end the wait, the due time still comes.
TEST(WakeThreads, ABackwardJumpOfTheWallClockReachesTheWaitingThreadWhichWaitsOn) {
  WakeDesktop desktop;
  auto offset = std::make_shared<std::atomic<double>>(0);
  const WakeClock jumping{[offset, t = desktop.tracked.token] { return rz::wall_clock_ms() + offset->load(); }, nullptr};
  ASSERT_TRUE(rz::arm_wake(*desktop.app, ArmWakeArgs{"reminders", desktop.now() + 3'600'000}, jumping));
  std::this_thread::sleep_for(50ms);
  offset->store(-86'400'000);  // the clock is set back a day
  ASSERT_TRUE(desktop.app->run_main_until([&] { return !desktop.app->events().empty(); }, 3s));
  EXPECT_EQ(event_names(*desktop.app), std::vector<std::string>{"wake:reminders"});
  auto& waiters = desktop.app->states().get<rz::Wakes>().waiters;
  EXPECT_EQ(waiters.waiting(), 1u);
  offset->store(3'600'000);  // and then past the due time
  ASSERT_TRUE(desktop.app->run_main_until([&] { return waiters.waiting() == 0; }, 3s));
  desktop.app->run_pending();
  EXPECT_EQ(event_names(*desktop.app), (std::vector<std::string>{"wake:reminders", "wake:reminders"}));
}

// The application going stops the waiting threads and waits for them, whatever they wait for.
TEST(WakeThreads, EndBeforeTheApplicationGoes) {
  auto token = std::make_shared<int>(0);
  // Waits on its own condition (no sleep given), so the stop reaches it at once.
  const WakeClock clock{[t = token] { return rz::wall_clock_ms(); }, nullptr};
  {
    auto app = started_desktop();
    ASSERT_TRUE(rz::arm_wake(*app, ArmWakeArgs{"timers", rz::wall_clock_ms() + 3'600'000}, clock));
    ASSERT_TRUE(rz::arm_wake(*app, ArmWakeArgs{"reminders", rz::wall_clock_ms() + 3'600'000}, clock));
    std::this_thread::sleep_for(20ms);
    EXPECT_GT(token.use_count(), 2);
  }
  EXPECT_EQ(token.use_count(), 2);  // the test's own and the clock's
}

TEST(WakeThreadsDeathTest, AThreadThatCannotStartStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto app = started_desktop();
        app->states().get<rz::Wakes>().waiters.spawn = [](rz::WakeWaiters::Body) -> std::jthread {
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        };
        (void)app->call("zibo", "arm_wake", {{"kind", "reminders"}, {"atMs", rz::wall_clock_ms() + 60'000}});
      },
      ::testing::ExitedWithCode(101), "^failed to spawn thread\n$");
}

}  // namespace
