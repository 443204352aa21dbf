// Saves of the store files leave the main thread: a slow disk holds up neither the windows nor
// the other requests, saves of one file land in order, and each is answered once.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "gtk_test_support.h"
#include "shell/store/store_saver.h"

namespace rz::test {
namespace {

namespace fs = std::filesystem;

// Starts two saves of one file with different contents and keeps their answers in
// window.__saves (in the order they arrive), without waiting for them.
constexpr const char* kStartSaves = R"JS(
  const post = (cmd, args) => window.webkit.messageHandlers.rz.postMessage({ cmd, args });
  window.__saves = [];
  const keep = (name) => (value) => window.__saves.push([name, value === undefined ? null : value]);
  const lost = (name) => (error) => window.__saves.push([name, "rejected: " + error.message]);
  await post("plugin:store|set", { path: "slow.json", key: "v", value: 1 });
  post("plugin:store|save", { path: "slow.json" }).then(keep("first"), lost("first"));
  await post("plugin:store|set", { path: "slow.json", key: "v", value: 2 });
  post("plugin:store|save", { path: "slow.json" }).then(keep("second"), lost("second"));
  return null;
)JS";

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(StoreSaves, ASlowDiskHoldsUpNeitherTheMainLoopNorTheOrder) {
  GtkApp& shared = app();
  ASSERT_TRUE(pump_until([&] { return shared.page_ready("app") && shared.page_ready("zibo"); }));
  std::atomic<bool> release{false};
  std::atomic<int> held{0};
  std::mutex mutex;
  std::vector<std::string> on_disk_before;  // what the file held as each write began
  fs::path written;
  store_set_write_hook([&](const fs::path& path) {
    if (path.filename() != "slow.json") return;
    {
      std::lock_guard lock(mutex);
      written = path;
      on_disk_before.push_back(fs::exists(path) ? read_all(path) : "");
    }
    held += 1;
    // Stands in for a slow disk; bounded, so a save on the main thread cannot hang the test.
    for (int i = 0; i < 300 && !release; ++i) std::this_thread::sleep_for(10ms);
  });

  auto started = run_js("app", kStartSaves);
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(pump_until([&] { return held >= 1; }, 5s));
  // While the first write is held, other requests and windows are served.
  auto other = run_js("zibo", R"JS(
    return await window.webkit.messageHandlers.rz.postMessage(
      { cmd: "plugin:store|get", args: { path: "slow.json", key: "v" } });
  )JS");
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(*other, Json(2)) << "the store's memory already holds the second value";
  auto answered = run_js("app", "return window.__saves;");
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(*answered, Json::array()) << "the saves were answered before their writes were done";
  EXPECT_EQ(held.load(), 1) << "the second write began before the first was done";

  release = true;
  Json saves;
  ASSERT_TRUE(pump_until([&] {
    auto got = run_js("app", "return window.__saves;");
    if (got) saves = *got;
    return got && saves.size() >= 2;
  }, 10s));
  pump_for(200ms);
  EXPECT_EQ(run_js("app", "return window.__saves;").value_or(Json()),
            Json::array({Json::array({"first", nullptr}), Json::array({"second", nullptr})}));
  store_set_write_hook(nullptr);
  std::lock_guard lock(mutex);
  ASSERT_EQ(on_disk_before.size(), 2u);
  EXPECT_EQ(on_disk_before[1], "{\n  \"v\": 1\n}") << "the first save writes what the store held when it was asked for";
  EXPECT_EQ(read_all(written), "{\n  \"v\": 2\n}");
}

}  // namespace
}  // namespace rz::test
