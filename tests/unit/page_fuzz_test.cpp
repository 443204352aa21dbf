// The page-message harness over its kept corpus and a seeded run: every request answered once,
// refusals that name what was refused, nothing changed by a refused request.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/dispatcher.h"
#include "fuzz/page_harness.h"
#include "shell_test_support.h"

namespace fs = std::filesystem;

namespace {

class PageFuzz : public rz::testing::TempHome {};  // puts back HOME and XDG_* the harness sets

TEST_F(PageFuzz, KeptCorpusHoldsEveryRule) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(RZ_SOURCE_DIR) / "tests" / "fuzz" / "corpus"))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::ranges::sort(files);
  ASSERT_GE(files.size(), 20u);
  rz::fuzz::PageHarness harness;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    for (const std::string& finding : harness.run(bytes.str())) ADD_FAILURE() << finding;
  }
  EXPECT_GT(harness.messages(), files.size());
}

TEST_F(PageFuzz, SeededInputsReachEveryCommandOfTheTable) {
  rz::fuzz::PageHarness harness;
  for (const std::string& input : rz::fuzz::seeded_inputs(7, 400, 2048))
    for (const std::string& finding : harness.run(input)) ADD_FAILURE() << finding;
  EXPECT_GT(harness.messages(), 5000u);
  // New commands are fuzzed as they land: the names come from the table, and each must get past
  // the argument readers at least once.
  const auto reached = harness.reached();
  for (const rz::Command* command : rz::command_list())
    EXPECT_TRUE(reached.contains(std::string(command->name))) << command->name << " was never reached";
}

}  // namespace
