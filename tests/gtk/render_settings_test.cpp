// The pages' web process renders with the settings the program chose for this kind of machine.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gtk_test_support.h"

namespace rz::test {
namespace {

// The environment of each WebKitWebProcess this process started.
std::vector<std::vector<std::string>> web_process_environments() {
  std::vector<std::vector<std::string>> out;
  // Matched against the parent pid in each /proc/<pid>/stat, so only web processes started
  // directly by this test process count.
  const std::string self = std::to_string(getpid());
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    // Only all-digit names in /proc are processes; ".", ".." and entries such as "self" are
    // skipped.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may itself hold spaces or ')', so the fields are read after
    // the last ')'.
    const auto close = line.rfind(')');
    // The kernel truncates the command name to 15 characters, so "WebKitWebProcess" appears as
    // "WebKitWebProces".
    if (close == std::string::npos || line.find("(WebKitWebProces") == std::string::npos) continue;
    // After the name: the state, then the parent's pid.
    std::string state, parent;
    std::istringstream rest(line.substr(close + 1));
    rest >> state >> parent;
    if (parent != self) continue;
    std::ifstream environ("/proc/" + pid + "/environ", std::ios::binary);
    std::vector<std::string> vars;
    // The environ file holds NUL-separated NAME=value entries; each becomes one string.
    for (std::string var; std::getline(environ, var, '\0');) vars.push_back(var);
    out.push_back(std::move(vars));
  }
  closedir(proc);
  return out;
}

// Whole-entry match: "LP_NUM_THREADS=0" does not match "LP_NUM_THREADS=00".
bool has(const std::vector<std::string>& vars, const std::string& var) {
  for (const std::string& v : vars)
    if (v == var) return true;
  return false;
}

TEST(RenderSettings, TheWebProcessRendersWithTheProgramsSettings) {
  // Waiting for the mascot page makes sure a web process exists before /proc is scanned.
  ASSERT_TRUE(pump_until([] { return app().page_ready("zibo"); }, 20s));
  const auto environments = web_process_environments();
  ASSERT_FALSE(environments.empty()) << "no web process of ours";
  for (const auto& vars : environments) {
    EXPECT_TRUE(has(vars, "LP_NUM_THREADS=0")) << "llvmpipe spreads each small frame over every core";
    EXPECT_TRUE(has(vars, "WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"));
    EXPECT_TRUE(has(vars, "Malloc=1")) << "the engine allocator's scavenger wakes ten times a second at every frame";
  }
}

}  // namespace
}  // namespace rz::test
