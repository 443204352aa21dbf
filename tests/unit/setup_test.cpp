// The setup hook: status-bar policy, taking over the earlier product's files and login item,
// the status item, and the background threads.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/setup.h"
#include "app/startup.h"
#include "shell/headless/headless.h"
#include "tray/tray.h"
#include "windows/tray_checks.h"
#include "windows/zibo_state.h"

namespace {

namespace fs = std::filesystem;
using rz::HeadlessApp;

// Prefix of the line the data step writes when a copy fails; tests check that a line starts with
// it and that the failing file's name appears after it.
constexpr const char* kDataError = "[ruvelozibo] could not carry over the Nollin data folder: ";
// The exact line logged once the earlier product's login item file has been deleted.
constexpr const char* kRemoved = "[ruvelozibo] removed the Nollin login item";

// Builds the line logged for each file carried over, so an expected log can be written as a list
// in copy order, such as prefs.json and then timers.json.
std::string carried(const std::string& name) {
  return "[ruvelozibo] carried " + name + " over from the Nollin data folder";
}

// Parent folders are created first, so a test can write deep under a fresh root; the stream is a
// temporary, so the file is complete once the statement ends.
void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Reads in binary mode so comparisons are byte for byte; a file that cannot be opened reads as an
// empty string rather than throwing.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// getline drops each newline and yields no trailing empty entry, so an empty log becomes an empty
// vector, which is what the quiet tests compare against.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test gets its own home, data and configuration folders.
class SetupHook : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in place in pattern's own buffer, so afterwards pattern names the
  // folder it created.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "rz-setup-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // Each variable's earlier value is saved before it is overwritten; nullopt marks one that was
    // unset, so TearDown unsets it instead of setting it to an empty string.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // Only the home folder is created: the data and configuration folders stay absent, so the
    // hook's own folder creation is what the tests observe.
    fs::create_directories(home());
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }

  // Removal takes an error_code, so a cleanup failure cannot throw out of TearDown.
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path home() const { return root_ / "home"; }
  // The earlier product's data folder, placed under the XDG_DATA_HOME set in SetUp.
  fs::path old_folder() const { return root_ / "data" / "com.tarnwick.nollin"; }
  // Named after the generated bundle identifier, so the expected folder follows the build's
  // configuration.
  fs::path own_folder() const { return root_ / "data" / rz::generated_config().identity.bundle_identifier; }
  // The earlier login item lives under home/Library/LaunchAgents; tests check that the file goes
  // while that folder stays.
  fs::path old_login_item() const { return home() / "Library" / "LaunchAgents" / "Nollin.plist"; }

  // A program whose event loop has not become ready yet.
  HeadlessApp& new_program() {
    // The hook's threads hold the application for the rest of the process, as in the program,
    // so it is never destroyed.
    HeadlessApp* app = HeadlessApp::create(rz::assemble_builder()).release();
    // Marked placed, so the watchdog only reads its flag when it wakes after the test.
    app->states().get<rz::ZiboPlaced>().placed->store(true);
    // The pointer was released above, so the returned reference stays valid after the test ends.
    return *app;
  }

  // Lets the loop become ready (which runs the hook); returns the lines written.
  std::vector<std::string> start(HeadlessApp& app) {
    // The hook writes its log lines to stderr; the capture is read back before the EXPECT, so the
    // lines are returned even when start fails.
    testing::internal::CaptureStderr();
    rz::Status started = app.start();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(started) << started.error();
    return lines_of(log);
  }
  // Every call builds a fresh program, so two calls in one test act as two launches over the same
  // folders.
  std::vector<std::string> start_program() { return start(new_program()); }

  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A login item is removed even when there is no old data folder, and no own data folder is created
// when nothing is carried.
TEST_F(SetupHook, NoOldDataFolderLeavesNoTraceButTheLoginStepRuns) {
  write_file(old_login_item(), "<plist/>");
  EXPECT_EQ(start_program(), std::vector<std::string>{kRemoved});
  EXPECT_FALSE(fs::exists(own_folder()));
  EXPECT_FALSE(fs::exists(old_login_item()));
}

TEST_F(SetupHook, NothingToCarryOverWritesNothing) {
  EXPECT_EQ(start_program(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(own_folder()));
}

TEST_F(SetupHook, CarriesBothFilesOverByteForByteWithTheirPermissions) {
  const std::string prefs = "{\n  \"prefs\": {\"ziboColor\": \"mint\"}\n}";
  const std::string timers = "{\"timers\": []}\xC3\xA9";
  write_file(old_folder() / "prefs.json", prefs);
  write_file(old_folder() / "timers.json", timers);
  fs::permissions(old_folder() / "prefs.json", fs::perms::owner_read | fs::perms::owner_write);

  // Lines come in copy order, prefs.json before timers.json.
  EXPECT_EQ(start_program(), (std::vector<std::string>{carried("prefs.json"), carried("timers.json")}));
  EXPECT_EQ(read_file(own_folder() / "prefs.json"), prefs);
  EXPECT_EQ(read_file(own_folder() / "timers.json"), timers);
  EXPECT_EQ(fs::status(own_folder() / "prefs.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // The earlier product's files stay where they are.
  EXPECT_EQ(read_file(old_folder() / "prefs.json"), prefs);
}

TEST_F(SetupHook, OnlyTimersInTheOldFolder) {
  write_file(old_folder() / "timers.json", "{\"timers\": []}");
  EXPECT_EQ(start_program(), std::vector<std::string>{carried("timers.json")});
  EXPECT_FALSE(fs::exists(own_folder() / "prefs.json"));
  EXPECT_EQ(read_file(own_folder() / "timers.json"), "{\"timers\": []}");
}

// Destinations that exist, even an empty one, are kept although their sources are an hour newer,
// and nothing is logged for them.
TEST_F(SetupHook, ExistingFilesAreNeverOverwrittenEvenByNewerOnes) {
  write_file(old_folder() / "prefs.json", "old prefs");
  write_file(old_folder() / "timers.json", "old timers");
  write_file(own_folder() / "prefs.json", "own prefs");
  write_file(own_folder() / "timers.json", "");
  const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
  fs::last_write_time(old_folder() / "prefs.json", later);
  fs::last_write_time(old_folder() / "timers.json", later);

  EXPECT_EQ(start_program(), std::vector<std::string>{});
  EXPECT_EQ(read_file(own_folder() / "prefs.json"), "own prefs");
  EXPECT_EQ(read_file(own_folder() / "timers.json"), "");
}

// A folder named like the source is passed over silently, and the next file is still copied.
TEST_F(SetupHook, SourcesThatAreNotRegularFilesAreSkipped) {
  fs::create_directories(old_folder() / "prefs.json");
  write_file(old_folder() / "timers.json", "timers");
  EXPECT_EQ(start_program(), std::vector<std::string>{carried("timers.json")});
  EXPECT_FALSE(fs::exists(own_folder() / "prefs.json"));
}

// The copy reads through the link, so the destination is a regular file holding the target's
// bytes.
TEST_F(SetupHook, SymbolicLinksToFilesAreFollowed) {
  write_file(root_ / "elsewhere" / "prefs.json", "linked prefs");
  fs::create_directories(old_folder());
  fs::create_symlink(root_ / "elsewhere" / "prefs.json", old_folder() / "prefs.json");
  EXPECT_EQ(start_program(), std::vector<std::string>{carried("prefs.json")});
  EXPECT_EQ(read_file(own_folder() / "prefs.json"), "linked prefs");
  EXPECT_FALSE(fs::is_symlink(own_folder() / "prefs.json"));
}

// An existing own folder is reused, and files in it that are not carried over stay untouched.
TEST_F(SetupHook, OwnDataFolderAlreadyThere) {
  fs::create_directories(own_folder());
  write_file(own_folder() / "other.json", "kept");
  write_file(old_folder() / "prefs.json", "prefs");
  EXPECT_EQ(start_program(), std::vector<std::string>{carried("prefs.json")});
  EXPECT_EQ(read_file(own_folder() / "prefs.json"), "prefs");
  EXPECT_EQ(read_file(own_folder() / "other.json"), "kept");
}

// The failing copy stops the data step, but the login item is still removed afterwards, giving two
// lines.
TEST_F(SetupHook, AFailingCopyEndsTheDataStepButNotTheLoginStep) {
  write_file(old_folder() / "prefs.json", "prefs");
  write_file(old_folder() / "timers.json", "timers");
  // A destination that does not exist yet but cannot be written: a link into a missing folder.
  fs::create_directories(own_folder());
  // A dangling link makes the destination look absent while writing through it fails, since its
  // target's folder is missing.
  fs::create_symlink(root_ / "missing" / "prefs.json", own_folder() / "prefs.json");
  write_file(old_login_item(), "<plist/>");

  auto lines = start_program();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with(kDataError)) << lines[0];
  // The search starts after the prefix, so the file name must appear in the reported reason.
  EXPECT_NE(lines[0].find("prefs.json", std::string(kDataError).size()), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], kRemoved);
  // timers.json comes after the failing file and is not tried.
  EXPECT_FALSE(fs::exists(own_folder() / "timers.json"));
  // The failed copy did not create the link's missing target folder.
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

// prefs.json is copied before timers.json fails, and that first copy is not undone.
TEST_F(SetupHook, AFailureAfterACopyKeepsWhatWasCopied) {
  write_file(old_folder() / "prefs.json", "prefs");
  write_file(old_folder() / "timers.json", "timers");
  fs::create_directories(own_folder());
  fs::create_symlink(root_ / "missing" / "timers.json", own_folder() / "timers.json");
  auto lines = start_program();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], carried("prefs.json"));
  EXPECT_TRUE(lines[1].starts_with(kDataError)) << lines[1];
  EXPECT_NE(lines[1].find("timers.json", std::string(kDataError).size()), std::string::npos) << lines[1];
  EXPECT_EQ(read_file(own_folder() / "prefs.json"), "prefs");
}

// A file sitting where the own folder belongs makes the data step fail with one line and leaves
// that file as it was.
TEST_F(SetupHook, OwnDataFolderCannotBeCreated) {
  write_file(old_folder() / "prefs.json", "prefs");
  write_file(own_folder(), "a file where the folder should be");
  auto lines = start_program();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with(kDataError)) << lines[0];
  EXPECT_EQ(read_file(own_folder()), "a file where the folder should be");
}

// Removing the earlier login item turns ours on, even after it was explicitly switched off before
// start.
TEST_F(SetupHook, OldLoginItemIsReplacedByOursEvenWhenOursWasOff) {
  write_file(old_login_item(), "<plist/>");
  HeadlessApp& app = new_program();
  ASSERT_TRUE(rz::autostart_disable(app));
  ASSERT_FALSE(rz::autostart_is_enabled(app).value());

  EXPECT_EQ(start(app), std::vector<std::string>{kRemoved});
  EXPECT_FALSE(fs::exists(old_login_item()));
  EXPECT_TRUE(fs::exists(old_login_item().parent_path()));
  EXPECT_TRUE(rz::autostart_is_enabled(app).value());
}

// A folder at the login item's path is neither removed nor logged, and ours stays off.
TEST_F(SetupHook, OldLoginItemThatIsAFolderIsLeftAlone) {
  fs::create_directories(old_login_item());
  HeadlessApp& app = new_program();
  EXPECT_EQ(start(app), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_directory(old_login_item()));
  EXPECT_FALSE(rz::autostart_is_enabled(app).value());
}

// With the configuration root being a file, our login entry cannot be written; the removal is
// still logged first, and the failure line carries a reason after its prefix.
TEST_F(SetupHook, LaunchAtLoginCannotBeEnabled) {
  write_file(old_login_item(), "<plist/>");
  // Our autostart folder would have to go inside a file.
  write_file(root_ / "config", "not a folder");
  auto lines = start_program();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], kRemoved);
  EXPECT_TRUE(lines[1].starts_with("[ruvelozibo] could not re-enable launch at login: ")) << lines[1];
  EXPECT_GT(lines[1].size(), std::string("[ruvelozibo] could not re-enable launch at login: ").size());
  EXPECT_FALSE(fs::exists(old_login_item()));
}

// On the second start the own files already exist and the login item is gone, so the hook logs
// nothing.
TEST_F(SetupHook, NextStartAfterACompleteCarryOverLogsNothing) {
  write_file(old_folder() / "prefs.json", "prefs");
  write_file(old_folder() / "timers.json", "timers");
  write_file(old_login_item(), "<plist/>");
  EXPECT_EQ(start_program(), (std::vector<std::string>{carried("prefs.json"), carried("timers.json"), kRemoved}));
  EXPECT_EQ(start_program(), std::vector<std::string>{});
  EXPECT_EQ(read_file(own_folder() / "prefs.json"), "prefs");
}

// After start the program runs as an accessory with the "main" status item of eight entries, the
// tray check state, and the watchdog's extra reference to the placed flag.
TEST_F(SetupHook, BecomesAStatusBarAppWithItsStatusItemAndThreads) {
  HeadlessApp& app = new_program();
  const auto& placed = app.states().get<rz::ZiboPlaced>().placed;
  // Before start only the state itself holds the flag.
  ASSERT_EQ(placed.use_count(), 1);
  EXPECT_EQ(start(app), std::vector<std::string>{});
  EXPECT_EQ(app.activation_policy(), rz::ActivationPolicy::Accessory);
  auto tray = app.tray("main");
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->items.size(), 8u);
  ASSERT_NE(app.states().try_get<rz::TrayChecks>(), nullptr);
  // The watchdog holds its own reference to the flag (for 5 s, far beyond this check).
  EXPECT_EQ(placed.use_count(), 2);
}

// Building the status item first takes its id, so the hook's own build fails; start returns that
// error, logs nothing, and the flag's count stays 1, showing no thread was started.
TEST_F(SetupHook, AStatusItemThatCannotBeBuiltFailsTheHookBeforeAnyThread) {
  HeadlessApp& app = new_program();
  // Something already holds the status item's id.
  ASSERT_TRUE(rz::build_tray(app));
  testing::internal::CaptureStderr();
  rz::Status started = app.start();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().ends_with("a status item with id 'main' already exists")) << started.error();
  EXPECT_EQ(app.states().get<rz::ZiboPlaced>().placed.use_count(), 1);
}

}  // namespace
