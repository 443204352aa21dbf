// Native to page: events reach the pages they are meant for, with the payload as data.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "gtk_test_support.h"

namespace rz::test {
namespace {

// Builds the [name, payload] pair in the same shape the recorder pushes into window.__test_got.
Json event(const std::string& name, const Json& payload) { return Json::array({name, payload}); }

// True only when every label has at least `count` recorded events under `prefix`. A non-array
// result, which is what recorded gives when its script fails, counts as "not yet".
bool all_got(const std::vector<std::string>& labels, const std::string& prefix, size_t count) {
  for (const std::string& label : labels) {
    Json got = recorded(label, prefix);
    if (!got.is_array() || got.size() < count) return false;
  }
  return true;
}

// The window is built hidden and its recorder is installed before it has loaded. Two events are
// then emitted while page_ready is still false. Both must arrive, in the order they were sent,
// once the page has loaded.
TEST(Events, EventsSentBeforeAPageLoadedArriveOnceItHas) {
  GtkApp& shared = app();
  ASSERT_FALSE(shared.web_view("early"));
  WindowBuilder builder = shell_window_builder_new(shared, "early", "badge.html");
  builder.attrs.visible = false;
  auto built = shell_window_builder_build(std::move(builder));
  ASSERT_TRUE(built) << built.error();
  install_recorder("early");
  ASSERT_FALSE(shared.page_ready("early"));
  ASSERT_TRUE(shell_emit_to(shared, "early", "test:early", Json{{"n", 1}}));
  ASSERT_TRUE(shell_emit_to(shared, "early", "test:early", Json{{"n", 2}}));
  ASSERT_TRUE(pump_until([&] { return shared.page_ready("early"); }));
  ASSERT_TRUE(pump_until([&] { return all_got({"early"}, "test:early", 2); }));
  EXPECT_PRED2(same_json, recorded("early", "test:early"), Json::array({event("test:early", {{"n", 1}}), event("test:early", {{"n", 2}})}));
}

// Sends one event only to the badge and broadcasts two. The second broadcast comes from a worker
// thread that is joined before its status is read. Every page must see both broadcasts, and only
// the badge the targeted event.
TEST(Events, AnEventReachesEveryPageAndATargetedOneOnlyItsWindow) {
  open_all_pages();
  GtkApp& shared = app();
  ASSERT_TRUE(shell_emit_to(shared, "badge", "test:only", Json{{"to", "badge"}}));
  ASSERT_TRUE(shell_emit(shared, "test:all", Json{{"k", 1}, {"list", {1, 2}}}));
  // Emitting from a worker thread posts to the main loop.
  Status from_thread = fail("not sent");
  std::thread worker([&] { from_thread = shell_emit(shared, "test:all", "from a thread"); });
  worker.join();
  ASSERT_TRUE(from_thread) << from_thread.error();
  // `seen` collects every page's "test:" events so that a timeout prints what actually arrived.
  const bool arrived = pump_until([&] { return all_got(kAllPages, "test:all", 2); });
  std::string seen;
  for (const std::string& label : kAllPages) seen += label + ": " + recorded(label, "test:").dump() + "\n";
  ASSERT_TRUE(arrived) << seen;
  for (const std::string& label : kAllPages) {
    EXPECT_PRED2(same_json, recorded(label, "test:all"),
              Json::array({event("test:all", {{"k", 1}, {"list", {1, 2}}}), event("test:all", "from a thread")}))
        << label;
    // Each view gets its events in order, so the targeted one would have arrived before these.
    EXPECT_EQ(recorded(label, "test:only").size(), label == "badge" ? 1u : 0u) << label;
  }
}

TEST(Events, HostilePayloadsArriveUnchangedAndRunNothing) {
  GtkApp& shared = app();
  ASSERT_TRUE(pump_until([&] { return shared.page_ready("zibo"); }));
  // The NUL case is built with an explicit length of 12 so the embedded zero byte stays in the
  // string. Each text is sent at the top level and also nested in a list.
  const std::vector<std::string> texts = {
      "\"quotes\" and 'single quotes'",
      "</script><script>window.__pwned = 1</script>",
      "back\\slash \\\" \\u0041 \\n",
      "line\u2028separator\u2029paragraph",
      "'); alert(1); //",
      "\"); alert(1); //",
      "`${alert(1)}`",
      std::string("nul \0 inside", 12),
      "emoji 😀 and ünïcödé",
  };
  Json sent = Json::array();
  for (const std::string& text : texts) {
    Json payload = {{"text", text}, {"nested", {{"list", {text}}}}};
    ASSERT_TRUE(shell_emit_to(shared, "zibo", "test:hostile", payload));
    sent.push_back(event("test:hostile", payload));
  }
  ASSERT_TRUE(shell_emit_to(shared, "zibo", "test:hostile", "'); alert(1); //"));
  sent.push_back(event("test:hostile", "'); alert(1); //"));
  ASSERT_TRUE(pump_until([&] { return all_got({"zibo"}, "test:hostile", sent.size()); }));
  EXPECT_PRED2(same_json, recorded("zibo", "test:hostile"), sent);
  // The recorder replaces alert with a flag setter, and the script-tag text would set __pwned.
  // Both must stay unset.
  auto side_effects = run_js("zibo", "return [window.__alerted === true, window.__pwned !== undefined];");
  ASSERT_TRUE(side_effects) << side_effects.error();
  EXPECT_EQ(*side_effects, Json::array({false, false}));
}

// Scans /proc/self/smaps_rollup token by token. After each key that is not "Anonymous:", it skips
// the rest of that line (up to 4096 characters). Returns the value in kB, or -1 when the key or
// the file is missing.
long anonymous_kb() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string key;
  long kb = 0;
  while (rollup >> key) {
    if (key == "Anonymous:" && rollup >> kb) return kb;
    rollup.ignore(1 << 12, '\n');
  }
  return -1;
}

// WebKit reads a delivery's arguments and keeps nothing of them; neither may this process. A
// payload left behind at every event grows the program for as long as it runs.
TEST(Events, NoPayloadStaysBehindInTheProgram) {
  open_all_pages();
  GtkApp& shared = app();
  const Json payload = std::string(1 << 20, 'x');
  // Four warm-up payloads come before the baseline, so one-off allocations along the delivery path
  // are not counted as growth.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(shell_emit_to(shared, "zibo", "bulk:payload", payload));
  pump_for(300ms);
  const long before = anonymous_kb();
  ASSERT_GT(before, 0);
  // 64 payloads of 1 MiB is 64 MiB sent. Growth must stay under 32 * 1024 kB = 32 MiB, so keeping
  // every payload would fail the check.
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(shell_emit_to(shared, "zibo", "bulk:payload", payload));
    pump_for(5ms);
  }
  pump_for(500ms);
  EXPECT_LT(anonymous_kb() - before, 32 * 1024) << "after 64 payloads of 1 MiB each";
}

// Empty, spaced, quoted, newline-ending and non-ASCII names all get the same "invalid event name"
// failure.
TEST(Events, InvalidNamesAreRefusedBeforeAnyPageSeesThem) {
  for (const char* name : {"", "a b", "x'); alert(1); //", "name\n", "é"})
    EXPECT_EQ(shell_emit(app(), name, nullptr), Status(fail("invalid event name"))) << name;
}

}  // namespace
}  // namespace rz::test
