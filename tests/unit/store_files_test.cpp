// Store files found broken on disk: each is kept aside with one log line, the store starts empty and
// works, and nothing it could not read is written over.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "store_fixture.h"

namespace {

namespace fs = std::filesystem;
using rz::Json;
using rz::StoreService;
using rz::testing::read_file;
using rz::testing::write_file;

class StoreFiles : public rz::testing::StoreFolder {
 protected:
  // Collects every entry in the folder whose name starts with the kept-aside prefix; the iteration
  // order is unspecified, so callers rely only on the count or on a single entry.
  static std::vector<fs::path> backups(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().starts_with("prefs.json.corrupt-")) found.push_back(entry.path());
    return found;
  }
};

TEST_F(StoreFiles, BrokenFileIsKeptAsideAtOnceAndTheStoreStartsEmpty) {
  // A file outside every case folder for the link case to point at; its content is checked at the
  // end to show the store neither read into nor wrote through the link.
  const fs::path outside = root / "outside.json";
  write_file(outside, R"({"prefs":{"secret":true}})");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // makes the broken prefs.json
    const char* problem;                        // as the log line says it
  };
  // bytes(text) returns a maker that writes exactly that text as the broken file.
  const auto bytes = [](std::string text) { return [text](const fs::path& file) { write_file(file, text); }; };
  // The cases cover text that does not parse, a top-level value that is not an object, nesting
  // 100000 levels deep, entries that are not regular files, and a file over the size limit.
  const Case cases[] = {
      {"cut short", bytes(R"({"prefs": {"ziboSize": 1)"), "is not valid JSON"},
      {"empty", bytes(""), "is not valid JSON"},
      {"invalid UTF-8 in a text", bytes("{\"prefs\": \"\xff\xfe\"}"), "is not valid JSON"},
      {"invalid UTF-8 alone", bytes("\xc3\x28"), "is not valid JSON"},
      {"a list", bytes("[1, 2]"), "is not a JSON object"},
      {"a text", bytes("\"text\""), "is not a JSON object"},
      {"a number", bytes("12"), "is not a JSON object"},
      {"null", bytes("null"), "is not a JSON object"},
      {"a boolean", bytes("true"), "is not a JSON object"},
      {"nested too deep to copy", bytes("{\"prefs\":" + std::string(100000, '[') + std::string(100000, ']') + "}"), "is nested too deeply"},
      {"a folder", [](const fs::path& file) { fs::create_directories(file / "inside"); }, "is a folder"},
      {"a symbolic link out of the folder", [&](const fs::path& file) { fs::create_symlink(outside, file); },
       "is a symbolic link"},
      {"a dangling symbolic link", [&](const fs::path& file) { fs::create_symlink(root / "nowhere", file); },
       "is a symbolic link"},
      // Opening a pipe for reading would wait for a writer forever.
      {"a named pipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       "is not a regular file"},
      // Sparse: its size alone refuses it, nothing is read.
      {"100 MiB", [](const fs::path& file) {
         // Only one byte is written and resize_file extends the file to 100 MiB as a hole, so it
         // is large by size without 100 MiB of real data, and the store has to refuse it by size
         // alone.
         write_file(file, "{");
         fs::resize_file(file, uint64_t{100} << 20);
       },
       "is larger than 64 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, so a kept-aside file from one case is never counted for
    // another.
    const fs::path folder = root / c.name;
    const fs::path file = folder / "prefs.json";
    fs::create_directories(folder);
    c.make(file);
    // symlink_status describes the entry itself, so a link is recorded as a link and not as its
    // target's type.
    const auto before = fs::symlink_status(file).type();
    // Content is captured only for small regular files: reading a pipe would block, and the links,
    // the folder and the 100 MiB file are skipped.
    const std::string content = fs::is_regular_file(fs::symlink_status(file)) && fs::file_size(file) < 1024
                                    ? read_file(file) : std::string();

    StoreService store = service(folder);
    ::testing::internal::CaptureStderr();
    // The first call loads the file; a broken file must not fail the call but leave the store
    // empty, so length is 0.
    auto length = call(store, "length");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(length) << length.error();
    EXPECT_EQ(*length, Json(0));

    const auto kept = backups(folder);
    ASSERT_EQ(kept.size(), 1u);
    // The kept entry must be the same kind of entry as before, a link still a link and a folder
    // still a folder, which copying or following it would not give.
    EXPECT_EQ(fs::symlink_status(kept[0]).type(), before) << "moved, not copied or followed";
    if (!content.empty()) {
      EXPECT_EQ(read_file(kept[0]), content);
    }
    // The whole log line, with the case's problem phrase, the file's path and the path it was
    // moved to.
    EXPECT_EQ(log, "[ruvelozibo] store file " + file.string() + " " + c.problem + "; kept it as " + kept[0].string() + "\n");
    // symlink_status is used so that a dangling link left in place would still count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));

    // The store works as if the file had been missing, and says nothing more.
    ::testing::internal::CaptureStderr();
    // After the broken file is gone the store behaves as if it had never existed: set, save and
    // reload all succeed with no further log output.
    EXPECT_TRUE(call(store, "set", {{"key", "prefs"}, {"value", 1}}));
    EXPECT_TRUE(call(store, "save"));
    EXPECT_TRUE(call(store, "reload"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Saved files use a two-space indent and end without a trailing newline.
    EXPECT_EQ(read_file(file), "{\n  \"prefs\": 1\n}");
    // Saving and reloading the new file makes no second kept-aside copy.
    EXPECT_EQ(backups(folder).size(), 1u);
  }
  EXPECT_EQ(read_file(outside), R"({"prefs":{"secret":true}})") << "a link's target is never read or written";
}

// A file that loaded fine and breaks later is moved aside when reload reads it, and its bad bytes
// are kept unchanged.
TEST_F(StoreFiles, FileBrokenLaterIsKeptAsideByReload) {
  StoreService store = service(root);
  ASSERT_TRUE(call(store, "set", {{"key", "k"}, {"value", 1}}));
  ASSERT_TRUE(call(store, "save"));
  write_file(root / "prefs.json", "{oops");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(call(store, "reload"));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("is not valid JSON; kept it as"), std::string::npos);
  ASSERT_EQ(backups(root).size(), 1u);
  EXPECT_EQ(read_file(backups(root)[0]), "{oops");
}

TEST_F(StoreFiles, SaveLargerThanTheLimitIsRefusedAndTheFileStays) {
  StoreService store = service(root);
  ASSERT_TRUE(call(store, "set", {{"key", "k"}, {"value", 1}}));
  ASSERT_TRUE(call(store, "save"));
  // The value alone is kStoreFileLimit bytes, so once the quotes and the keys are added the saved
  // text is over the limit.
  ASSERT_TRUE(call(store, "set", {{"key", "big"}, {"value", std::string(rz::kStoreFileLimit, 'x')}}));
  auto saved = call(store, "save");
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("larger than 64 MiB"), std::string::npos) << saved.error();
  // The refused save leaves the earlier file exactly as it was.
  EXPECT_EQ(read_file(root / "prefs.json"), "{\n  \"k\": 1\n}");
}

// Runs `check` as a user who may not write the folder; gives its failures as text. Root may write
// anywhere, so a root run checks in a child that gives up root.
std::string without_write_access(const fs::path& folder, const std::function<std::string()>& check) {
  // Write permission is removed from the folder for everyone, so files inside it can be neither
  // created nor renamed by anyone but root.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // A non-root run lacks write access already and runs the check in this process.
  if (::geteuid() != 0) return check();
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  // Root ignores permission bits, so the check runs in a forked child that drops to uid and gid
  // 65534 and sends its failure text back through the pipe; the group is changed first because
  // once root is given up it could no longer be changed.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
    const std::string failures = check();
    // Exit codes 3 and 4 mark a child that could not run the check; the parent turns any exit
    // other than 0 into a failure message.
    if (::write(out[1], failures.data(), failures.size()) < 0) _exit(4);
    _exit(0);
  }
  ::close(out[1]);
  std::string failures;
  char buffer[4096];
  // Reads until end of file, which arrives once the child has exited and its write end is closed.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) failures.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal or exiting with a nonzero status adds a failure even if it already
  // sent text.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failures += "the check could not run as another user";
  return failures;
}

TEST_F(StoreFiles, ReadOnlyDataFolder) {
  // The folders above must be open to the user the check runs as.
  fs::permissions(root, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  const fs::path good = root / "good";
  const fs::path bad = root / "bad";
  fs::create_directories(good);
  fs::create_directories(bad);
  write_file(good / "prefs.json", R"({"k":"disk"})");
  write_file(bad / "prefs.json", "{broken");
  // Both files become read-only for everyone.
  for (const fs::path& file : {good / "prefs.json", bad / "prefs.json"})
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  // A readable file in a folder that cannot be written: reading and in-memory set succeed, save
  // fails, and the value set stays in memory.
  const std::string failures = without_write_access(good, [&] {
    std::string failed;
    const auto expect = [&](bool ok, std::string_view what) {
      if (!ok) failed += std::string(what) + "\n";
    };
    StoreService store = service(good);
    expect(call(store, "get", {{"key", "k"}}).value_or(Json()) == Json("disk"), "a good file reads");
    expect(bool(call(store, "set", {{"key", "k"}, {"value", "memory"}})), "set works");
    auto saved = call(store, "save");
    // find returning 0 means the error starts with "could not write" and the file's path.
    expect(!saved && saved.error().find("could not write " + (good / "prefs.json").string()) == 0, "save fails clearly");
    expect(call(store, "get", {{"key", "k"}}).value_or(Json()) == Json("memory"), "the value stays in memory");
    return failed;
  });
  EXPECT_EQ(failures, "");
  EXPECT_EQ(read_file(good / "prefs.json"), R"({"k":"disk"})");

  // A broken file that cannot be moved aside, because its folder is read-only: the store starts
  // empty with one log line, and save is refused with the same text minus the prefix, so the
  // broken file is not written over.
  const std::string bad_failures = without_write_access(bad, [&] {
    std::string failed;
    const auto expect = [&](bool ok, std::string_view what) {
      if (!ok) failed += std::string(what) + "\n";
    };
    StoreService store = service(bad);
    const std::string file = (bad / "prefs.json").string();
    const std::string said =
        "store file " + file + " is not valid JSON and could not be kept aside (Permission denied); it is not written over";
    ::testing::internal::CaptureStderr();
    expect(call(store, "length").value_or(Json()) == Json(0), "the store starts empty");
    const std::string log = ::testing::internal::GetCapturedStderr();
    expect(log == "[ruvelozibo] " + said + "\n", "one log line, got: " + log);
    expect(bool(call(store, "set", {{"key", "k"}, {"value", 1}})), "set works");
    auto saved = call(store, "save");
    expect(!saved && saved.error() == said, "save refuses: " + (saved ? std::string("saved") : saved.error()));
    return failed;
  });
  EXPECT_EQ(bad_failures, "");
  EXPECT_EQ(read_file(bad / "prefs.json"), "{broken");
  // The failed move leaves no kept-aside entry behind.
  EXPECT_TRUE(backups(bad).empty());
}

}  // namespace
