// Leftover pid folders: only those of processes that ended go.
#include "shell/stale_folders.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace rz {
namespace {

namespace fs = std::filesystem;

// The pid of a process that has ended (and was reaped).
pid_t ended_pid() {
  // The child exits at once and waitpid reaps it, so the returned pid names a process that has
  // ended rather than a zombie still holding the pid.
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST(StaleFolders, OnlyFoldersOfEndedProcessesAreRemoved) {
  // The folder is named after this test process's pid and emptied first, so entries left by an
  // earlier run cannot change which entries survive.
  fs::path dir = fs::temp_directory_path() / ("rz-stale-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Two pids to build names from: one of a process that has ended, and this test's own, which is
  // running for the whole test.
  const std::string dead = std::to_string(ended_pid());
  const std::string alive = std::to_string(getpid());

  struct Row {
    std::string name;
    bool folder;
    bool stays;
  };
  // Each row gives an entry name, whether it is made as a folder (otherwise a plain file), and
  // whether it must still exist afterwards; only the first row, a folder of the prefix, an ended
  // pid and a suffix, is expected to go.
  const Row rows[] = {
      {"ruvelozibo-" + dead + "-Ab12Cd", true, false},
      {"ruvelozibo-" + alive + "-Ab12Cd", true, true},
      {"ruvelozibo-1-init", true, true},  // pid 1 always runs
      {"ruvelozibo-" + dead + "-file", false, true},
      {"ruvelozibo-" + dead, true, true},  // not the folder pattern
      {"ruvelozibo-x" + dead + "-Ab12Cd", true, true},
      {"ruvelozibo--Ab12Cd", true, true},
      {"other-" + dead + "-Ab12Cd", true, true},
  };
  for (const Row& row : rows) {
    if (row.folder) {
      fs::create_directory(dir / row.name);
      // A file inside each folder means a stale folder can only go if removal handles folders that
      // are not empty.
      std::ofstream(dir / row.name / "icon-1.png") << "png";
    } else {
      std::ofstream(dir / row.name) << "file";
    }
  }
  fs::path target = dir / "target";
  fs::create_directory(target);
  // A symbolic link named exactly like a stale folder and pointing at a real folder; both the link
  // and its target must outlive the call.
  fs::create_directory_symlink(target, dir / ("ruvelozibo-" + dead + "-link"));

  remove_stale_pid_folders(dir, "ruvelozibo-");

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(fs::exists(dir / row.name), row.stays);
  }
  EXPECT_TRUE(fs::is_symlink(dir / ("ruvelozibo-" + dead + "-link"))) << "a link is not a folder of ours";
  EXPECT_TRUE(fs::exists(target));
  // A folder that does not exist must make the call return without throwing or creating anything.
  remove_stale_pid_folders(dir / "missing", "ruvelozibo-");  // no folder: nothing happens
  fs::remove_all(dir);
}

}  // namespace
}  // namespace rz
