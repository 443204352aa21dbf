// Managed states: one instance per type, and the lock that remembers a failed holder.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "shell/registry.h"
#include "shell/sync.h"

namespace {

struct Counter {
  int value = 0;
};
struct Name {
  std::string text;
};

// manage stores one instance per type and returns it; get throws logic_error when none exists and
// try_get returns null, while managing a type twice throws and keeps the first.
TEST(StateRegistry, OneInstancePerType) {
  rz::StateRegistry states;
  EXPECT_EQ(states.try_get<Counter>(), nullptr);
  EXPECT_THROW(states.get<Counter>(), std::logic_error);

  // Arguments go to the new instance, so Counter's value starts at 3.
  Counter& counter = states.manage<Counter>(3);
  states.manage<Name>("yellow");
  EXPECT_THROW(states.manage<Counter>(), std::logic_error);

  EXPECT_EQ(&states.get<Counter>(), &counter);
  EXPECT_EQ(states.get<Counter>().value, 3) << "a second registration replaces nothing";
  EXPECT_EQ(states.try_get<Name>()->text, "yellow");

  // Reached from another thread, it is the same instance.
  Counter* seen = nullptr;
  // The same address from another thread shows the stored instance is shared, not made per thread.
  std::thread([&] { seen = &states.get<Counter>(); }).join();
  EXPECT_EQ(seen, &counter);
}

// Only an exception leaving a scope while the guard is held poisons the lock; a normal scope
// leaves it usable.
TEST(Guarded, ExceptionInsideAHolderPoisonsTheLock) {
  rz::Guarded<std::string> color(std::string("yellow"));
  {
    auto guard = color.lock();
    ASSERT_TRUE(guard);
    **guard = "pink";
  }
  EXPECT_FALSE(color.poisoned());

  try {
    auto guard = color.lock();
    **guard = "half-writ";
    // Thrown while the guard lives, so its release happens during unwinding and marks the lock.
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(color.poisoned());
  auto refused = color.lock();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "poisoned lock: another task failed inside");
  // lock_ignoring_poison still reaches the value written before the throw, and using it does not
  // clear the mark.
  EXPECT_EQ(*color.lock_ignoring_poison(), "half-writ");
  EXPECT_FALSE(color.lock()) << "the mark stays";
}

// A guard taken and dropped inside a destructor that runs during unwinding must not poison,
// because the exception began before that guard was held.
TEST(Guarded, LockTakenDuringUnwindingDoesNotPoisonByItself) {
  rz::Guarded<int> value(1);
  struct Cleanup {
    rz::Guarded<int>& value;
    ~Cleanup() {
      auto guard = value.lock();  // taken and released while an exception is in flight
      if (guard) **guard = 2;
    }
  };
  try {
    Cleanup cleanup{value};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(value.poisoned());
  EXPECT_EQ(**value.lock(), 2);
}

}  // namespace
