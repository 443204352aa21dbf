// Page to native: every request through the "rz" handler gets exactly one reply; the scheme
// serves the embedded pages.
#include <gtest/gtest.h>

#include "gtk_test_support.h"

namespace rz::test {
namespace {

// Posts `input` as the message and reports {ok: reply} or {err: rejection text}; a request that
// never settles shows as {err: "timeout"}.
constexpr const char* kPost = R"JS(
  const message = JSON.parse(input);
  const timeout = new Promise((resolve) => setTimeout(() => resolve({ err: "timeout" }), 3000));
  const request = window.webkit.messageHandlers.rz.postMessage(message).then(
    (value) => ({ ok: value === undefined ? null : value }),
    (error) => ({ err: String(error && error.message) }));
  return await Promise.race([request, timeout]);
)JS";

// Runs kPost in the page of `label` with `message` as its input. When the script itself cannot
// run, the result is {script: error text}, so a broken page shows up as a mismatch against the
// expected {ok} or {err} instead of stopping the loop.
Json post(const std::string& label, const Json& message) {
  auto answer = run_js(label, kPost, message);
  if (!answer) return Json{{"script", answer.error()}};
  return *answer;
}

// One request to check: `what` names the case in failure output, `label` is the window whose page
// sends it, and `expected` is the settled result. An expected err of null stands for "any
// rejection text".
struct CommandCase {
  const char* what;
  std::string label;
  Json message;
  Json expected;
};

// Each case is posted from its own page and compared with its one settled value. "drop" is
// accepted by the test handler but never answered, so any reply it gets has to come from the
// shell.
TEST(PageBridge, EveryCommandGetsItsOneReply) {
  const std::vector<CommandCase> cases = {
      {"resolved, with the sender's label", "zibo", {{"cmd", "echo"}, {"args", {{"n", 1}, {"s", "x"}}}},
       {{"ok", {{"args", {{"n", 1}, {"s", "x"}}}, {"window", "zibo"}}}}},
      {"from another window", "app", {{"cmd", "echo"}, {"args", Json::object()}},
       {{"ok", {{"args", Json::object()}, {"window", "app"}}}}},
      {"rejected by the program", "zibo", {{"cmd", "fail"}, {"args", Json::object()}}, {{"err", "it failed"}}},
      {"unknown command", "zibo", {{"cmd", "nope"}, {"args", Json::object()}}, {{"err", "Command nope not found"}}},
      {"never answered by the program", "zibo", {{"cmd", "drop"}, {"args", Json::object()}}, {{"err", nullptr}}},
  };
  for (const CommandCase& c : cases) {
    const Json got = post(c.label, c.message);
    // Only the presence of a string rejection is checked here; its wording is not fixed.
    if (c.expected.contains("err") && c.expected["err"].is_null()) {
      EXPECT_TRUE(got.contains("err") && got["err"].is_string()) << c.what << ": " << got;  // some rejection
    } else {
      EXPECT_PRED2(same_json, got, c.expected) << c.what;
    }
  }
}

// Each listed plugin operation is refused with the text "<op> not allowed". A granted operation
// (scale_factor) still resolves, which shows the refusal is specific to the grant.
TEST(PageBridge, PluginCallsOutsideTheGrantAreRefused) {
  for (const char* op : {"plugin:updater|check", "plugin:global-shortcut|register", "plugin:window|close",
                         "plugin:window|create"}) {
    EXPECT_EQ(post("zibo", {{"cmd", op}, {"args", Json::object()}}), (Json{{"err", std::string(op) + " not allowed"}}))
        << op;
  }
  // A granted one goes through (Xvfb runs at scale 1).
  EXPECT_EQ(post("zibo", {{"cmd", "plugin:window|scale_factor"}, {"args", Json::object()}}), (Json{{"ok", 1}}));
}

// Each script builds a bad message inside make(). A synchronous throw from postMessage (a cyclic
// object cannot be serialised) and an asynchronous rejection are both reported as "rejected". A
// request that hangs yields "timeout" and fails the case.
TEST(PageBridge, MalformedMessagesAreRejectedAtOnce) {
  struct Case {
    const char* what;
    const char* script;
  };
  const std::vector<Case> cases = {
      {"a cycle cannot become JSON", "const m = { cmd: 'echo', args: {} }; m.args.self = m; return m;"},
      {"not an object", "return 'echo';"},
      {"no command name", "return { args: {} };"},
  };
  for (const Case& c : cases) {
    // The case script becomes the body of make(), so anything it throws happens inside the try
    // block below.
    const std::string body = std::string("const make = () => {") + c.script + "};" + R"JS(
      const timeout = new Promise((resolve) => setTimeout(() => resolve("timeout"), 3000));
      let request;
      try {
        request = window.webkit.messageHandlers.rz.postMessage(make()).then(() => "resolved", () => "rejected");
      } catch (e) {
        request = Promise.resolve("rejected");  // refused before it left the page
      }
      return await Promise.race([request, timeout]);
    )JS";
    auto answer = run_js("zibo", body);
    ASSERT_TRUE(answer) << c.what << ": " << answer.error();
    EXPECT_EQ(*answer, "rejected") << c.what;
  }
}

// The loop keeps the last asset path ending in ".js", so the case list always has one real script
// to fetch.
TEST(Scheme, ServesTheEmbeddedPagesAndNothingElse) {
  // Relative addresses resolve against the page, so it must have loaded (when this test runs first).
  ASSERT_TRUE(pump_until([] { return app().page_ready("app"); }));
  std::string script_path;
  for (std::string_view path : asset_paths())
    if (path.ends_with(".js")) script_path = std::string(path);
  ASSERT_FALSE(script_path.empty());
  // The served index page must match these embedded bytes exactly.
  const std::string index_body = asset_lookup("/index.html")->bytes;

  struct Case {
    std::string path;
    int status;
    std::string type_prefix;
  };
  // A query and fragment still serve the image. Encoded slashes, an embedded NUL, a directory path
  // and a ".." segment all get a 404 with a text/plain body.
  const std::vector<Case> cases = {
      {"/index.html", 200, "text/html"},
      {script_path, 200, "text/javascript"},
      {"/zibo.png", 200, "image/png"},
      {"/nope", 404, "text/plain"},
      {"/assets/", 404, "text/plain"},
      {"/index.html/..", 404, "text/plain"},
      {"/zibo.png?v=2#top", 200, "image/png"},
      {"/%2fzibo.png", 404, "text/plain"},
      {"/zibo.png%00", 404, "text/plain"},
  };
  for (const Case& c : cases) {
    auto answer = run_js("app", R"JS(
      const response = await fetch(JSON.parse(input));
      const body = await response.text();
      return { status: response.status, type: response.headers.get("content-type") || "", body };
    )JS",
                         c.path);
    ASSERT_TRUE(answer) << c.path << ": " << answer.error();
    EXPECT_EQ((*answer)["status"], c.status) << c.path;
    EXPECT_TRUE((*answer)["type"].get<std::string>().starts_with(c.type_prefix)) << c.path << ": " << (*answer)["type"];
    if (c.path == "/index.html") {
      EXPECT_EQ((*answer)["body"], index_body);
    }
  }
}

// The page sets a foreign address and then waits 300 ms. Both its location and the view's URI must
// still be the app page afterwards.
TEST(Scheme, PagesCannotNavigateAway) {
  auto answer = run_js("app", R"JS(
    const before = location.href;
    location.href = "http://example.invalid/";
    await new Promise((resolve) => setTimeout(resolve, 300));
    return location.href === before;
  )JS");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, true);
  EXPECT_EQ(webkit_web_view_get_uri(app().web_view("app")), std::string("rz://localhost/app.html"));
}

}  // namespace
}  // namespace rz::test
