// The page-message fuzz target. Built with -fsanitize=fuzzer it is libFuzzer's target (`make fuzz`);
// built without, it runs seeded inputs, rz_page_fuzz_seeded [messages=100000] [seed=1], or the
// inputs in the files given, rz_page_fuzz_seeded FILE...
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/page_harness.h"

namespace {

// One harness for the whole process, made on first use and never destroyed, so the atexit report
// can still read its message count at exit.
rz::fuzz::PageHarness& harness() {
  static rz::fuzz::PageHarness* instance = [] {
    auto* h = new rz::fuzz::PageHarness();
    std::atexit([] { std::fprintf(stderr, "[page-fuzz] %llu messages\n", static_cast<unsigned long long>(harness().messages())); });
    return h;
  }();
  return *instance;
}

// Prints every finding and then aborts. The abort is how both libFuzzer and the seeded run see a
// failure.
void run_one(std::string_view input) {
  const uint64_t before = harness().messages();
  const auto findings = harness().run(input);
  if (!findings.empty()) {
    for (const std::string& finding : findings) std::fprintf(stderr, "[page-fuzz] %s\n", finding.c_str());
    std::abort();
  }
  // A line per million messages, so a long run shows how far it got.
  if (before / 1000000 != harness().messages() / 1000000)
    std::fprintf(stderr, "[page-fuzz] %llu messages\n", static_cast<unsigned long long>(harness().messages()));
}

}  // namespace

// Returns 0 for every input, so a failure shows only through the abort in run_one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run_one(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

#ifndef RZ_LIBFUZZER
// Files are chosen when the first argument is a regular file, and then every argument is read
// whole as one input. Otherwise the first argument is a message count and the second a seed.
int main(int argc, char** argv) {
  if (argc > 1 && std::filesystem::is_regular_file(argv[1])) {
    for (int i = 1; i < argc; ++i) {
      std::fprintf(stderr, "[page-fuzz] %s\n", argv[i]);
      std::ifstream in(argv[i], std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      run_one(bytes.str());
    }
    return 0;
  }
  // strtoull gives 0 for text that is not a number, and a count of 0 runs no rounds.
  const uint64_t wanted = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const auto start = std::chrono::steady_clock::now();
  // The count is checked only between rounds, so a run can exceed the wanted number. Each round
  // seeds with seed * 1000003 + round; seed 1 gives 1000003, 1000004, and so on.
  for (uint64_t round = 0; harness().messages() < wanted; ++round)
    for (const std::string& input : rz::fuzz::seeded_inputs(seed * 1000003 + round, 64, 1024)) run_one(input);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%llu messages in %.1f s (%.0f messages/s)\n", static_cast<unsigned long long>(harness().messages()), seconds,
              harness().messages() / seconds);
  // Lists how many messages ended in each outcome the harness recorded.
  for (const auto& [outcome, count] : harness().outcome_counts()) std::printf("%10llu  %s\n", static_cast<unsigned long long>(count), outcome.c_str());
  return 0;
}
#endif
