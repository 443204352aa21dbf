// One instance per session: a second launch hands the running program a Reopen event and ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "gtk_test_support.h"

namespace rz::test {
namespace {

// Tracks one launched copy of the program: its process id, the read end of its stdout pipe, and
// all output read so far, which the waits search and the failure messages print.
struct Child {
  GPid pid = 0;
  int out = -1;
  std::string seen;

  // Runs when a test ends early or fails. It kills and reaps any child that is still running;
  // wait_exit sets pid to 0 once it has reaped the child, so a process that already exited is not
  // killed again.
  ~Child() {
    if (out >= 0) close(out);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // Reads the child's output until `line` appears.
  bool wait_for_line(const std::string& line, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Looks for the line together with its newline, so a line that has only partly arrived does
    // not count as seen.
    while (seen.find(line + "\n") == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{out, POLLIN, 0};
      // On a poll timeout or interruption the loop goes round again, and the deadline check above
      // ends it.
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(out, buffer, sizeof buffer);
      // End of file means the child closed its stdout, so the line can no longer come. A read
      // error also ends the wait.
      if (n <= 0) return false;
      seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  // The exit status once the child ended, or -1 after the timeout.
  int wait_exit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      // With WNOHANG, waitpid returns the pid only once the child has ended and returns 0 while it
      // still runs.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = 0;
        // Non-blocking: processes the child started may still hold the pipe open.
        fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
        char buffer[256];
        ssize_t n;
        while ((n = read(out, buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<size_t>(n));
        // Follows the shell's habit for signals: a child killed by signal 9 reports 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      // Checks every 20 ms until the deadline.
      usleep(20'000);
    }
    return -1;
  }
};

// Runs this test binary again with --rz-instance and an optional mode, and sends its stdout into
// child.out. Without a mode, argv ends after the flag, because its third entry is null.
bool launch(Child& child, const char* mode = nullptr) {
  char self[] = "/proc/self/exe";
  char flag[] = "--rz-instance";
  std::string mode_text = mode ? mode : "";
  char* argv[] = {self, flag, mode ? mode_text.data() : nullptr, nullptr};
  GError* error = nullptr;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status for Child's own waitpid calls.
  const bool started = g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                                &child.pid, nullptr, &child.out, nullptr, &error);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  return started;
}

// The second launch must exit with 0 and never print "ready". The first launch must then print
// "reopen" and exit with 0.
TEST(SingleInstance, ASecondLaunchReopensTheRunningProgramAndExits) {
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs a session bus (run-under-xvfb.sh gives one)";
  Child first;
  ASSERT_TRUE(launch(first));
  ASSERT_TRUE(first.wait_for_line("ready", 30s)) << first.seen;

  Child second;
  ASSERT_TRUE(launch(second));
  EXPECT_EQ(second.wait_exit(20s), 0);
  EXPECT_EQ(second.seen.find("ready"), std::string::npos);

  ASSERT_TRUE(first.wait_for_line("reopen", 10s)) << first.seen;
  EXPECT_EQ(first.wait_exit(10s), 0);
}

TEST(Restart, TheProgramStartsAgainFromAnyThreadAndIsTheRunningInstanceAgain) {
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs a session bus (run-under-xvfb.sh gives one)";
  Child child;
  ASSERT_TRUE(launch(child, "restart"));
  // Each launch becomes the primary instance again (a remote one would never be ready).
  ASSERT_TRUE(child.wait_for_line("ready 0", 30s)) << child.seen;
  ASSERT_TRUE(child.wait_for_line("ready 1", 30s)) << "restarted from a worker thread: " << child.seen;
  ASSERT_TRUE(child.wait_for_line("ready 2", 30s)) << "restarted from the main thread: " << child.seen;
  EXPECT_EQ(child.wait_exit(10s), 0);
}

}  // namespace
}  // namespace rz::test
