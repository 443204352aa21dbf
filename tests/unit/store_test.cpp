// The pages' key-value store: file format, sharing and crash safety (broken files: store_files_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "shell/headless/headless.h"
#include "store_fixture.h"

namespace {

namespace fs = std::filesystem;
using rz::Json;
using rz::StoreService;
using rz::testing::read_file;
using rz::testing::write_file;

// Each store test gets its own temporary root from the fixture.
class Store : public rz::testing::StoreFolder {};

TEST_F(Store, FileFormatByteForByte) {
  struct Case {
    const char* name;
    const char* values;  // keys and values as a page sends them, in order
    const char* file;
  };
  // Number cases: -0 is written as 0 while -0.0 keeps its sign, 1e21 is written as 1e+21, and
  // 12345678901234567890 comes out digit for digit.
  const Case cases[] = {
      {"empty", "{}", "{}"},
      {"nested", R"({"prefs":{"a":[1,{"b":null}],"c":{},"d":[]}})",
       "{\n  \"prefs\": {\n    \"a\": [\n      1,\n      {\n        \"b\": null\n      }\n    ],\n    \"c\": {},\n"
       "    \"d\": []\n  }\n}"},
      {"numbers as given", R"({"n":[1,1.5,-0,-0.0,1e21,0.1,12345678901234567890]})",
       "{\n  \"n\": [\n    1,\n    1.5,\n    0,\n    -0.0,\n    1e+21,\n    0.1,\n    12345678901234567890\n  ]\n}"},
      {"unicode kept as UTF-8", R"({"s":"é ✓ 😀 \u00e9 \"q\" \\ \n"})", "{\n  \"s\": \"é ✓ 😀 é \\\"q\\\" \\\\ \\n\"\n}"},
      {"insertion order", R"({"z":true,"a":false})", "{\n  \"z\": true,\n  \"a\": false\n}"},
  };
  for (const Case& c : cases) {
    const fs::path folder = root / c.name;
    StoreService store = service(folder);
    const Json values = Json::parse(c.values);
    // items() follows the order of the parsed text; the insertion-order case relies on this to set
    // "z" before "a".
    for (const auto& [key, value] : values.items())
      ASSERT_TRUE(call(store, "set", {{"key", key}, {"value", value}})) << c.name;
    // call adds the path, so an empty object is enough for save.
    ASSERT_TRUE(call(store, "save", Json::object())) << c.name;
    // The written file is compared byte for byte with the expected text.
    EXPECT_EQ(read_file(folder / "prefs.json"), c.file) << c.name;
    // What is written reads back as the same value.
    StoreService again = service(folder);
    EXPECT_EQ(*call(again, "entries", Json::object()), *call(store, "entries", Json::object())) << c.name;
  }
}

TEST_F(Store, Operations) {
  StoreService store = service(root);
  ASSERT_TRUE(call(store, "set", {{"key", "a"}, {"value", 1}}));
  ASSERT_TRUE(call(store, "set", {{"key", "b"}, {"value", Json::array({true})}}));
  // Setting an existing key replaces its value and keeps its position, so keys stay "a", "b".
  ASSERT_TRUE(call(store, "set", {{"key", "a"}, {"value", 2}}));  // replaces in place
  struct Case {
    const char* op;
    Json args;
    Json reply;
  };
  // The cases run in order on the same store: delete answers true while the key exists and false
  // after, and reset leaves length 0.
  const Case cases[] = {
      {"get", {{"key", "a"}}, 2},
      {"get", {{"key", "missing"}}, nullptr},
      {"has", {{"key", "b"}}, true},
      {"has", {{"key", "missing"}}, false},
      {"keys", Json::object(), {"a", "b"}},
      {"values", Json::object(), {2, {true}}},
      {"entries", Json::object(), Json::array({Json::array({"a", 2}), Json::array({"b", {true}})})},
      {"length", Json::object(), 2},
      {"delete", {{"key", "a"}}, true},
      {"delete", {{"key", "a"}}, false},
      {"length", Json::object(), 1},
      {"reset", Json::object(), nullptr},
      {"length", Json::object(), 0},
  };
  for (const Case& c : cases) {
    auto reply = call(store, c.op, c.args);
    ASSERT_TRUE(reply) << c.op << ": " << reply.error();
    EXPECT_EQ(*reply, c.reply) << c.op << " " << c.args.dump();
  }
  // None of these operations writes the file; only save does.
  EXPECT_FALSE(fs::exists(root / "prefs.json")) << "nothing saves by itself";
}

TEST_F(Store, RefusesBadArgumentsAndFileNames) {
  StoreService store = service(root);
  // An empty name, "." and "..", paths leading up, into a subfolder or to an absolute location are
  // all refused as file names.
  for (const char* name : {"", ".", "..", "../prefs.json", "sub/prefs.json", "/etc/passwd"}) {
    auto reply = store.call("get", {{"path", name}, {"key", "k"}});
    ASSERT_FALSE(reply) << name;
    EXPECT_NE(reply.error().find("invalid store file name"), std::string::npos) << reply.error();
  }
  // Calls without a path, without a key, set without a value, and a key that is not a text each
  // fail.
  EXPECT_FALSE(store.call("get", {{"key", "k"}}));
  EXPECT_FALSE(call(store, "get", Json::object()));
  EXPECT_FALSE(call(store, "set", {{"key", "k"}}));
  EXPECT_FALSE(call(store, "set", {{"key", 5}, {"value", 1}}));
}

TEST_F(Store, MissingFileReadsAsEmptyAndSaveCreatesTheFolder) {
  const fs::path folder = root / "not" / "yet";
  StoreService store = service(folder);
  // A missing file reads as empty, and reading does not create the folder.
  EXPECT_EQ(*call(store, "get", {{"key", "prefs"}}), Json(nullptr));
  EXPECT_EQ(*call(store, "length", Json::object()), Json(0));
  EXPECT_FALSE(fs::exists(folder));
  // Save creates the missing folders and writes an empty store as "{}".
  ASSERT_TRUE(call(store, "save", Json::object()));
  EXPECT_EQ(read_file(folder / "prefs.json"), "{}");
}

TEST_F(Store, ReloadTakesTheFileAgain) {
  StoreService store = service(root);
  ASSERT_TRUE(call(store, "set", {{"key", "k"}, {"value", "memory"}}));
  // The file changes behind the store's back; get keeps answering from memory until reload reads
  // the file again.
  write_file(root / "prefs.json", R"({"k":"disk"})");
  EXPECT_EQ(*call(store, "get", {{"key", "k"}}), Json("memory"));
  ASSERT_TRUE(call(store, "reload", Json::object()));
  EXPECT_EQ(*call(store, "get", {{"key", "k"}}), Json("disk"));
}

TEST_F(Store, UncreatableDataFolderIsAnError) {
  // A plain file where a parent folder must go makes creating the data folder fail.
  write_file(root / "blocker", "a file where the data folder's parent should be");
  StoreService store = service(root / "blocker" / "data");
  ASSERT_TRUE(call(store, "set", {{"key", "k"}, {"value", 1}}));
  auto saved = call(store, "save", Json::object());
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("could not create the data folder " + (root / "blocker" / "data").string()))
      << saved.error();
  EXPECT_EQ(*call(store, "get", {{"key", "k"}}), Json(1)) << "the value stays in memory";
  // The failed save leaves the file in the way untouched.
  EXPECT_EQ(read_file(root / "blocker"), "a file where the data folder's parent should be");
}

// One content per file for the whole program, whichever page's handle is used.
class StoreThroughPages : public rz::testing::TempHome {};

TEST_F(StoreThroughPages, PagesShareOneContentPerFile) {
  rz::AppBuilder builder = rz::shell_default_builder();
  // Only the Store plugin is registered, reached here through the "zibo" and "app" pages.
  rz::shell_register_plugin(builder, {rz::Plugin::Store});
  auto app = rz::HeadlessApp::create(std::move(builder));
  ASSERT_TRUE(app->start());

  ASSERT_TRUE(app->call("zibo", "plugin:store|load", {{"path", "prefs.json"}}));
  ASSERT_TRUE(app->call("zibo", "plugin:store|set", {{"path", "prefs.json"}, {"key", "prefs"}, {"value", {{"a", 1}}}}));
  // A value set through one page is seen through the other, while another file name holds separate
  // content.
  EXPECT_EQ(*app->call("app", "plugin:store|get", {{"path", "prefs.json"}, {"key", "prefs"}}), Json({{"a", 1}}));
  EXPECT_EQ(*app->call("app", "plugin:store|get", {{"path", "timers.json"}, {"key", "prefs"}}), Json(nullptr));
  ASSERT_TRUE(app->call("app", "plugin:store|save", {{"path", "prefs.json"}}));
  // The save lands in the home folder's data directory, under the app's own subfolder.
  EXPECT_EQ(read_file(home / "data" / "com.tarnwick.ruvelozibo" / "prefs.json"), "{\n  \"prefs\": {\n    \"a\": 1\n  }\n}");
}

// A save killed at any moment leaves the old content or the new one, never a mix.
TEST_F(Store, SaveKilledAtAnyMomentLeavesOneWholeContent) {
  // Both contents are large, so a save lasts long enough to be interrupted in the middle.
  const Json a = {{"which", "a"}, {"data", std::string(150000, 'a')}};
  const Json b = {{"which", "b"}, {"data", std::string(90000, 'b')}, {"more", Json::array({1, 2, 3})}};
  const fs::path file = root / "prefs.json";
  // A fixed seed makes the kill delays the same on every run.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  for (int round = 0; round < 200; ++round) {
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child clears, refills and saves forever, alternating b (first) and a; it exits by
    // itself, with 2 or 3, only if a call fails.
    if (child == 0) {
      close(progress[0]);
      StoreService store([&] { return rz::Result<fs::path>(root); });
      for (int i = 0;; ++i) {
        const Json& content = i % 2 ? a : b;
        if (!store.call("clear", {{"path", "prefs.json"}})) _exit(2);
        for (const auto& [key, value] : content.items())
          if (!store.call("set", {{"path", "prefs.json"}, {"key", key}, {"value", value}})) _exit(2);
        if (!store.call("save", {{"path", "prefs.json"}})) _exit(3);
        // One byte after the first save tells the parent the file exists and holds a whole
        // content.
        if (i == 0 && write(progress[1], "s", 1) != 1) _exit(4);
      }
    }
    close(progress[1]);
    // Let the first save finish, then kill somewhere in the saves that follow.
    char byte = 0;
    // read blocks until that byte arrives, or returns 0 if the child closes its end without
    // sending it.
    const bool first_saved = read(progress[0], &byte, 1) == 1;
    close(progress[0]);
    // The kill falls between 0 and 3000 microseconds after the first save.
    usleep(static_cast<useconds_t>(delay_us(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(first_saved) << "the child stopped before its first save";
    // A child that exited by itself means a store call failed; the test only counts rounds that
    // ended in the kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with status " << WEXITSTATUS(status);
    // Parsing without exceptions yields a discarded value when the file is not JSON.
    const Json on_disk = Json::parse(read_file(file), nullptr, false);
    ASSERT_FALSE(on_disk.is_discarded()) << "round " << round << ": the file is not JSON";
    ASSERT_TRUE(on_disk == a || on_disk == b) << "round " << round << ": a mixed or partial content";
  }
}

}  // namespace
