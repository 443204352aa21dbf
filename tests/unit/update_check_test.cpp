// The update check and the update watch over the headless desktop, against a local HTTPS server.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "updater/update_state.h"
#include "core_fixture.h"
#include "shell/dialog.h"
#include "shell/updater/updater.h"
#include "updater/update_check.h"
#include "updater/update_watch.h"
#include "tray/tray.h"
#include "updater_support.h"

namespace rz {
namespace {

using namespace rz::updater_testing;
using Dialogs = std::vector<std::pair<std::string, std::string>>;

// Thrown in place of a real restart, so a test can catch it with EXPECT_THROW.
struct Restarted {};

// Records a restart instead of replacing the test process.
class UpdateDesktop : public HeadlessApp {
 public:
  UpdateDesktop(AppBuilder builder, const AppConfig* config) : HeadlessApp(std::move(builder), Context{config}) {}
  // Always throws, which keeps the [[noreturn]] promise without ending the process.
  [[noreturn]] void restart_impl() override { throw Restarted{}; }
};

// Expected dialog texts. The bodies name 0.2.0 as the running version and 0.3.0 as the version
// serve_release offers.
const std::string kUpToDate = "You're up to date";
const std::string kUpToDateBody = "Ruvelo Zibo 0.2.0 is the newest version.";
const std::string kUpdating = "Updating Ruvelo Zibo";
const std::string kUpdatingBody = "Downloading version 0.3.0. Ruvelo Zibo will restart by itself when it is done.";
const std::string kFailed = "Could not check for updates";

// Members are initialised in declaration order, and that order is needed: server and keys need
// scratch, config needs server and key, and app needs config, exe and limits.
class UpdateCheck : public ::testing::Test {
 protected:
  ScratchDir scratch;
  UpdateServer server{scratch.path()};
  SigningKey key = SigningKey::generate(scratch.path(), "release");
  SigningKey other = SigningKey::generate(scratch.path(), "other");
  fs::path exe = make_install(scratch.path() / "home");
  std::optional<HttpLimits> limits;  // the program's own unless a test sets shorter ones
  AppConfig config = test_config();
  std::unique_ptr<UpdateDesktop> app = make_app();

  // Starts from the generated config and points the updater at the local manifest URL and at the
  // "release" key, so anything signed with "other" fails verification.
  AppConfig test_config() const {
    AppConfig c = generated_config();
    c.updater.endpoints = {server.url("/updates/latest.json")};
    c.updater.pubkey = key.pubkey_b64();
    return c;
  }
  // Builds and starts a fresh app that gets the server's certificate, the fake executable and the
  // current limits; a test that changes limits must call it again.
  std::unique_ptr<UpdateDesktop> make_app() {
    AppBuilder builder = rz::testing::quiet_builder();
    shell_manage<UpdaterTestEnvironment>(builder, server.cert().string(), exe, limits);
    auto made = std::make_unique<UpdateDesktop>(std::move(builder), &config);
    if (Status started = made->start(); !started) throw std::runtime_error(started.error());
    return made;
  }
  Updates& updates() { return app->states().get<Updates>(); }
  // Flattens the recorded dialogs into title and body pairs, in the order they were shown.
  Dialogs dialogs() const {
    Dialogs out;
    for (const MessageDialog& d : headless_dialogs(*app)) out.emplace_back(d.title, d.body);
    return out;
  }

  // Replaces every server route with the manifest route alone; delay holds back the answer.
  void serve_manifest(int status, const std::string& body = "", double delay = 0) {
    server.routes({{"/updates/latest.json", {{"status", status}, {"body", body}, {"delay", delay}}}});
  }
  // A release 0.3.0 signed by `signer`.
  void serve_release(const SigningKey& signer) {
    // The archive holds "new", so a successful installation turns the executable's contents from
    // "old" into "new".
    const fs::path archive = scratch.path() / "ruvelozibo.tar.gz";
    write_tar_gz(archive, bundle_entries("new"));
    // Offers only the linux-x86_64-app platform, with a version written with a leading v.
    const std::string manifest =
        Json{{"version", "v0.3.0"},
             {"pub_date", "2025-01-02T03:04:05Z"},
             {"platforms",
              {{"linux-x86_64-app",
                {{"url", server.url("/ruvelozibo.tar.gz")}, {"signature", signer.sign(archive, "version:0.3.0")}}}}}}
            .dump();
    // Serves the manifest and the archive itself, replacing any routes set before.
    server.routes({{"/updates/latest.json", {{"body", manifest}}}, {"/ruvelozibo.tar.gz", {{"file", archive.string()}}}});
  }
  // Runs a check and returns what it logged.
  std::string check(bool interactive) {
    ::testing::internal::CaptureStderr();
    check_for_update(*app, interactive);
    return ::testing::internal::GetCapturedStderr();
  }
};

// Interactive checks report every outcome by dialog. A 204 or a version that is not newer means up
// to date; any other outcome shows a failure dialog and logs the same text. With the wrong key,
// "Updating" appears before verification fails, and every row leaves both flags false and the
// executable untouched.
TEST_F(UpdateCheck, InteractiveOutcomesAreDialogs) {
  struct Row {
    const char* name;
    std::function<void()> serve;
    Dialogs dialogs;
    std::string log;
  };
  const std::string no_json = "Could not fetch a valid release JSON from the remote";
  const std::string no_platform =
      "None of the fallback platforms `[linux-x86_64-app, linux-x86_64]` were found in the response `platforms` object";
  const std::string other_key = "The signature was created with a different key than the one provided";
  const std::vector<Row> rows = {
      {"204", [&] { serve_manifest(204); }, {{kUpToDate, kUpToDateBody}}, ""},
      {"the same version", [&] { serve_manifest(200, R"({"version":"0.2.0","url":"https://x","signature":"s"})"); },
       {{kUpToDate, kUpToDateBody}}, ""},
      {"a lower version", [&] { serve_manifest(200, R"({"version":"0.1.9","url":"https://x","signature":"s"})"); },
       {{kUpToDate, kUpToDateBody}}, ""},
      {"500", [&] { serve_manifest(500, "{}"); }, {{kFailed, no_json}}, "[ruvelozibo] update check failed: " + no_json + "\n"},
      {"only a macOS archive",
       [&] {
         serve_manifest(200, R"({"version":"0.3.0","platforms":{"darwin-x86_64":{"url":"https://x","signature":"s"}}})");
       },
       {{kFailed, no_platform}}, "[ruvelozibo] update check failed: " + no_platform + "\n"},
      {"another key", [&] { serve_release(other); }, {{kUpdating, kUpdatingBody}, {kFailed, other_key}},
       "[ruvelozibo] update check failed: " + other_key + "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh app for each row keeps earlier dialogs and state out of the next row.
    app = make_app();
    row.serve();
    EXPECT_EQ(check(true), row.log);
    EXPECT_EQ(dialogs(), row.dialogs);
    EXPECT_FALSE(updates().checking.load());
    EXPECT_FALSE(updates().installed.load());
    EXPECT_EQ(read_file(exe), "old");
  }
}

// With a properly signed release, the interactive check installs, shows only the Updating dialog
// and restarts at once. checking is cleared even though the call left by an exception.
TEST_F(UpdateCheck, InteractiveInstallationRestartsAtOnce) {
  serve_release(key);
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(check_for_update(*app, true), Restarted);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ruvelozibo] installed 0.3.0; restarting into it when unnoticed\n");
  EXPECT_EQ(dialogs(), (Dialogs{{kUpdating, kUpdatingBody}}));
  EXPECT_TRUE(updates().installed.load());
  EXPECT_FALSE(updates().checking.load());
  EXPECT_EQ(read_file(exe), "new");
}

// Background checks show no dialog for any outcome and say nothing when up to date. They log
// failures and installations, and they install without restarting.
TEST_F(UpdateCheck, BackgroundLogsOnlyFailuresAndInstallations) {
  serve_manifest(204);
  EXPECT_EQ(check(false), "");
  serve_manifest(404, "{}");
  EXPECT_EQ(check(false), "[ruvelozibo] update check failed: Could not fetch a valid release JSON from the remote\n");
  EXPECT_FALSE(updates().installed.load());
  serve_release(key);
  EXPECT_EQ(check(false), "[ruvelozibo] installed 0.3.0; restarting into it when unnoticed\n");  // no restart here
  EXPECT_TRUE(updates().installed.load());
  EXPECT_EQ(read_file(exe), "new");
  EXPECT_EQ(dialogs(), Dialogs{});
}

// The first interactive check holds checking while the server delays its answer. A background
// request then returns silently and an interactive one shows "Already checking"; neither reaches
// the server.
TEST_F(UpdateCheck, OnlyOneCheckRunsAtATime) {
  // An interactive check waits on a slow endpoint while others are asked for.
  serve_manifest(204, "", 1.5);
  std::thread first([&] { check_for_update(*app, true); });
  // Polls for up to about five seconds until the server sees the first request, so checking is
  // known to be set.
  for (int i = 0; i < 500 && server.requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(updates().checking.load());
  EXPECT_EQ(check(false), "");  // background: returns at once, silently
  EXPECT_EQ(check(true), "");
  EXPECT_EQ(dialogs(), (Dialogs{{"Already checking", "Ruvelo Zibo is already looking for an update."}}));
  EXPECT_TRUE(updates().checking.load());  // still the first check's
  first.join();
  EXPECT_EQ(dialogs().back(), (std::pair{kUpToDate, kUpToDateBody}));
  // One request in all proves that the second and third checks never fetched.
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(updates().checking.load());
}

// The function starts the check and returns without waiting for it. Once installed is true it
// restarts instead, so the server still saw only one request.
TEST_F(UpdateCheck, TheStatusItemEntryChecksOrRestarts) {
  serve_manifest(204);
  ASSERT_TRUE(start_update_check_or_restart(*app));  // returns without waiting for the check
  for (int i = 0; i < 1000 && dialogs().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(dialogs(), (Dialogs{{kUpToDate, kUpToDateBody}}));
  updates().installed.store(true);
  EXPECT_THROW((void)start_update_check_or_restart(*app), Restarted);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(UpdateCheck, TheStatusItemMenuEntryChecksOrRestarts) {
  serve_manifest(204, "", 0.5);
  ASSERT_TRUE(build_tray(*app));
  ::testing::internal::CaptureStderr();
  app->choose_tray_item("updates");
  // The server delays half a second, so an empty dialog list right after the choice shows that the
  // handler returned before the answer came.
  EXPECT_TRUE(dialogs().empty());  // the handler did not wait for the answer
  for (int i = 0; i < 1000 && dialogs().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(dialogs(), (Dialogs{{kUpToDate, kUpToDateBody}}));
  updates().installed.store(true);
  EXPECT_THROW(app->choose_tray_item("updates"), Restarted);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(server.requests().size(), 1u);
}

// With the shortened limits, an answer delayed 30 s fails as stalled and clears checking, and the
// next check runs normally. Both outcomes end up as dialogs in order.
TEST_F(UpdateCheck, AStalledEndpointFailsTheCheckAndTheNextOneRuns) {
  limits = HttpLimits{std::chrono::seconds(1), 1024, std::chrono::seconds(1)};
  app = make_app();
  serve_manifest(204, "", 30);
  const std::string stalled = "the connection to " + server.url("/updates/latest.json") +
                              " stalled: less than 1024 bytes a second for 1 s";
  EXPECT_EQ(check(true), "[ruvelozibo] update check failed: " + stalled + "\n");
  EXPECT_FALSE(updates().checking.load());
  serve_manifest(204);
  EXPECT_EQ(check(true), "");
  EXPECT_EQ(dialogs(), (Dialogs{{kFailed, stalled}, {kUpToDate, kUpToDateBody}}));
}

// Only real folders named with the update prefix and a six-character suffix are removed. "kept"
// has another length and stays, the symlink stays and its target is untouched, and the install
// itself is left alone.
TEST_F(UpdateCheck, TheStartRemovesWhatStoppedUpdatesLeft) {
  // The executable sits three levels below opt, in the same layout the leftover folder copies.
  const fs::path opt = exe.parent_path().parent_path().parent_path();
  write_file(opt / ".ruvelozibo.update-a1B2c3/ruvelozibo/bin/ruvelozibo", "older");
  fs::create_directories(opt / ".ruvelozibo.update-Zz9Yy8");
  write_file(opt / ".ruvelozibo.update-kept/x", "not ours: not mkdtemp's name");
  fs::create_directory_symlink(opt / "elsewhere", opt / ".ruvelozibo.update-link00");
  write_file(opt / "elsewhere/x", "x");
  ::testing::internal::CaptureStderr();
  clean_up_after_updates(*app);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ruvelozibo] removed 2 folders that unfinished updates left beside " + opt.string() + "\n");
  std::set<std::string> left;
  for (auto& e : fs::directory_iterator(opt)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{".ruvelozibo.update-kept", ".ruvelozibo.update-link00", "elsewhere", "ruvelozibo"}));
  EXPECT_EQ(read_file(opt / "elsewhere/x"), "x");
  EXPECT_EQ(read_file(exe), "old");
  // Nothing left: nothing to say.
  ::testing::internal::CaptureStderr();
  clean_up_after_updates(*app);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

class UpdateWatch : public UpdateCheck {};

// restart_unnoticed holds only when the mascot is visible and neither the main window nor an emote
// shows. A missing or unreadable mascot blocks the restart; a missing or unreadable main window
// does not. With installed set, the wake returns Restart exactly when restart_unnoticed does.
TEST_F(UpdateWatch, RestartsOnlyWhileOnlyTheMascotShows) {
  struct Row {
    const char* name;
    bool zibo_visible;
    bool app_visible;
    bool emote_exists;
    bool emote_visible;
    const char* broken;  // a window whose visibility cannot be read
    const char* removed;
    bool restart;
  };
  const Row rows[] = {
      {"only the mascot", true, false, false, false, nullptr, nullptr, true},
      {"mascot and a hidden overlay", true, false, true, false, nullptr, nullptr, true},
      {"mascot hidden (or walking in the menu bar)", false, false, false, false, nullptr, nullptr, false},
      {"main window open", true, true, false, false, nullptr, nullptr, false},
      {"an emote playing", true, false, true, true, nullptr, nullptr, false},
      {"mascot window missing", true, false, false, false, nullptr, "zibo", false},
      {"mascot unreadable", true, false, false, false, "zibo", nullptr, false},
      {"main window unreadable", true, true, false, false, "app", nullptr, true},
      {"main window missing", true, false, false, false, nullptr, "app", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    app = make_app();
    if (row.zibo_visible) {
      ASSERT_TRUE(shell_show_window(*shell_get_window(*app, "zibo")));
    }
    if (row.app_visible) {
      ASSERT_TRUE(shell_show_window(*shell_get_window(*app, "app")));
    }
    if (row.emote_exists) {
      WindowBuilder builder = shell_window_builder_new(*app, "emote", "emote.html");
      builder.attrs.visible = row.emote_visible;
      ASSERT_TRUE(shell_window_builder_build(std::move(builder)));
    }
    // Applied after the windows are set up, so removal or failing reads override the visibility
    // chosen above.
    if (row.removed) app->remove_window(row.removed);
    if (row.broken) app->fail_window_ops(row.broken, "unreadable");
    EXPECT_EQ(restart_unnoticed(*app), row.restart);

    // A deadline an hour away keeps this wake from choosing Check, and installed rules out checks
    // anyway.
    UpdateWatchSchedule schedule{WallClock::now() + std::chrono::hours(1)};
    updates().installed.store(true);
    EXPECT_EQ(update_watch_wake(*app, schedule, WallClock::now()),
              row.restart ? UpdateWatchAction::Restart : UpdateWatchAction::Sleep);
  }
}

// A check runs once wall-clock time reaches the deadline. The next deadline is then 21600 s after
// that wake, not after the old deadline: 60 becomes 21660, and a jump to 30000 becomes 51600. A
// clock set back only sleeps.
TEST_F(UpdateWatch, ChecksOnTheWallClockScheduleUntilAnInstallation) {
  using namespace std::chrono;
  const WallClock::time_point start = WallClock::now();
  UpdateWatchSchedule schedule{start + kFirstUpdateCheck};
  ASSERT_TRUE(shell_show_window(*shell_get_window(*app, "zibo")));
  struct Step {
    const char* name;
    seconds at;  // wall-clock time since start
    UpdateWatchAction action;
    seconds deadline;
  };
  const Step steps[] = {
      {"first wake-up before the minute", seconds(59), UpdateWatchAction::Sleep, seconds(60)},
      {"first check a minute after start", seconds(60), UpdateWatchAction::Check, seconds(60 + 21600)},
      {"next wake-up", seconds(120), UpdateWatchAction::Sleep, seconds(60 + 21600)},
      {"clock set back a day", seconds(120 - 86400), UpdateWatchAction::Sleep, seconds(60 + 21600)},
      {"clock set forward past the deadline", seconds(30000), UpdateWatchAction::Check, seconds(30000 + 21600)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(update_watch_wake(*app, schedule, start + step.at), step.action);
    EXPECT_EQ(schedule.deadline, start + step.deadline);
  }
  // After an installation no check comes, however late; only the restart when the mascot shows.
  updates().installed.store(true);
  ASSERT_TRUE(shell_hide_window(*shell_get_window(*app, "zibo")));
  EXPECT_EQ(update_watch_wake(*app, schedule, start + hours(100)), UpdateWatchAction::Sleep);
  ASSERT_TRUE(shell_show_window(*shell_get_window(*app, "zibo")));
  EXPECT_EQ(update_watch_wake(*app, schedule, start + hours(100)), UpdateWatchAction::Restart);
}

}  // namespace
}  // namespace rz
