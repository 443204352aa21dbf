// Drives the page router and the program's dispatcher with arbitrary page messages over the
// headless desktop, and checks what must hold for every message: one reply, the refusal texts
// that name what was refused, and no state changed by a refused request.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace rz::fuzz {

struct HarnessOptions {
  // Above this many threads in the process, commands seen to start threads are no longer sent.
  std::size_t max_threads = 48;
};

// One input is either the text form (first line "#!page"; see page_harness.cpp) or bytes that a
// decoder turns into a sequence of messages. The desktop is fresh for every input, so an input
// that breaks something breaks it again on its own.
class PageHarness {
 public:
  explicit PageHarness(HarnessOptions options = {});
  ~PageHarness();
  PageHarness(const PageHarness&) = delete;
  PageHarness& operator=(const PageHarness&) = delete;

  // Every broken rule, with the message that broke it; empty when all held.
  std::vector<std::string> run(std::string_view input);

  uint64_t messages() const;  // posted so far, over all inputs
  // Names (commands and plugin operations) whose requests got past every refusal at least once.
  std::set<std::string> reached() const;
  // How the messages were answered, by the first words of each rejection ("resolved" for the rest).
  std::vector<std::pair<std::string, uint64_t>> outcome_counts() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes `count` decoder inputs of `bytes` bytes each from a seeded generator (for a run under g++).
std::vector<std::string> seeded_inputs(uint64_t seed, std::size_t count, std::size_t bytes);

}  // namespace rz::fuzz
