// Page messages: the permission grant, the plugin router, the program's commands, and the rule
// that every request gets exactly one reply.
#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/headless/headless.h"
#include "shell_test_support.h"

namespace {

using rz::Json;

// A dispatcher with one command per way a handler can behave.
bool test_commands(rz::CommandRequest& request) {
  // The reply carries the arguments and the calling window's label, so tests can see exactly what
  // reached the handler.
  if (request.name == "echo") request.reply.resolve(Json{{"args", request.args}, {"from", request.window_label}});
  else if (request.name == "fails") request.reply.reject("boom");
  else if (request.name == "throws") throw std::runtime_error("kaboom");
  else if (request.name == "twice") {
    // Three settle attempts in a row; the page must hear only the first.
    request.reply.resolve(1);
    request.reply.resolve(2);
    request.reply.reject("late");
  } else if (request.name != "silent") return false;
  return true;
}

class Bridge : public rz::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    rz::AppBuilder builder = rz::shell_default_builder();
    // Only these three plugins are registered; other plugin commands fall under the grant checks
    // in the refusal table.
    for (rz::Plugin p : {rz::Plugin::Store, rz::Plugin::Autostart, rz::Plugin::Notification})
      rz::shell_register_plugin(builder, {p});
    rz::shell_set_invoke_handler(builder, test_commands);
    app = rz::HeadlessApp::create(std::move(builder));
    ASSERT_TRUE(app->start());
  }

  // Posts a raw message and counts how often the page hears back.
  std::pair<int, rz::Result<Json>> post(std::string_view message, std::string label = "zibo") {
    // The counters are shared with the callback inside Reply; the returned pair reflects only
    // replies settled before shell_handle_page_message returns.
    auto count = std::make_shared<int>(0);
    // Starts as a failure, so a message that gets no reply reads as failed with a count of 0.
    auto last = std::make_shared<rz::Result<Json>>(rz::fail("no reply"));
    rz::shell_handle_page_message(*app, label, message, rz::Reply([count, last](rz::Result<Json> r) {
                                    ++*count;
                                    *last = std::move(r);
                                  }));
    return {*count, *last};
  }

  std::unique_ptr<rz::HeadlessApp> app;
};

// Each refusal must match its message exactly, and no refused request may emit an event.
TEST_F(Bridge, RefusalsNameWhatWasRefused) {
  struct Case {
    const char* cmd;
    Json args;
    const char* error;
  };
  // Names are case-sensitive ("Echo" is unknown); the cases cover commands outside the grant, bad
  // event names, missing windows, wrong argument types, a store path leaving its folder, and the
  // three failing handler behaviours.
  const Case cases[] = {
      {"nope", Json::object(), "Command nope not found"},
      {"Echo", Json::object(), "Command Echo not found"},
      {"plugin:updater|check", Json::object(), "plugin:updater|check not allowed"},
      {"plugin:global-shortcut|register", {{"shortcut", "Alt+N"}}, "plugin:global-shortcut|register not allowed"},
      {"plugin:window|close", Json::object(), "plugin:window|close not allowed"},
      {"plugin:window|create", Json::object(), "plugin:window|create not allowed"},
      {"plugin:process|restart", Json::object(), "plugin:process|restart not allowed"},
      {"plugin:store", Json::object(), "plugin:store not allowed"},
      {"plugin:event|listen", {{"event", "x"}}, "plugin:event|listen is not available"},
      {"plugin:event|emit", {{"event", "bad name"}}, "invalid event name"},
      {"plugin:event|emit", {{"event", ""}}, "invalid event name"},
      {"plugin:event|emit", {{"event", "a.b"}}, "invalid event name"},
      {"plugin:event|emit", Json::object(), "invalid event name"},
      {"plugin:event|emit_to", {{"target", "app"}, {"event", "x y"}}, "invalid event name"},
      {"plugin:window|show", {{"label", "ghost"}}, "window 'ghost' does not exist"},
      {"plugin:window|set_position", {{"x", "1"}, {"y", 2}},
       "invalid args for plugin:window|set_position: `x` must be a number"},
      {"plugin:store|get", {{"path", "../x"}, {"key", "k"}},
       "invalid store file name '../x': expected a bare file name such as \"prefs.json\""},
      {"fails", Json::object(), "boom"},
      {"throws", Json::object(), "Command throws failed: kaboom"},
      {"silent", Json::object(), "Command silent gave no reply"},
  };
  for (const Case& c : cases) {
    auto reply = app->call("zibo", c.cmd, c.args);
    ASSERT_FALSE(reply) << c.cmd << " " << c.args.dump();
    EXPECT_EQ(reply.error(), c.error) << c.cmd;
  }
  EXPECT_TRUE(app->events().empty());
}

// Covers empty and non-JSON text, JSON that is not an object, a cmd that is missing, empty, null
// or not a string, a cut-off message, and array arguments; each gets exactly one rejection.
TEST_F(Bridge, MalformedMessagesGetOneRejection) {
  const char* messages[] = {"",     "not json",      "[]",         "null",           "\"echo\"",
                            "{}",   "{\"cmd\": 5}",  "{\"cmd\":\"\"}", "{\"cmd\": null}", "{\"cmd\":\"echo\",\"args\":",
                            "{\"cmd\":\"plugin:window|show\",\"args\":[1]}"};
  for (const char* message : messages) {
    auto [count, reply] = post(message);
    EXPECT_EQ(count, 1) << message;
    EXPECT_FALSE(reply) << message;
  }
}

// Copying or writing a value recurses once per level: a deep one is refused before it is parsed.
TEST_F(Bridge, DeeplyNestedMessagesAreRefused) {
  // nested(3) yields "[[[]]]", a value three levels deep.
  const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // The first two hide 100000 levels inside values that would be stored or emitted; the third is
  // 300 unclosed brackets, refused for depth before its truncation matters.
  const std::string too_deep[] = {
      R"({"cmd":"plugin:store|set","args":{"path":"prefs.json","key":"k","value":)" + nested(100000) + "}}",
      R"({"cmd":"plugin:event|emit","args":{"event":"x","payload":)" + nested(100000) + "}}",
      R"({"cmd":"echo","args":)" + std::string(300, '[')};
  for (const std::string& message : too_deep) {
    auto [count, reply] = post(message);
    EXPECT_EQ(count, 1);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "malformed page message: nested deeper than 256 levels");
  }
  EXPECT_TRUE(app->events().empty());
  // Brackets inside strings are text, and a payload of 200 levels goes through.
  EXPECT_TRUE(post(R"({"cmd":"echo","args":{"s":")" + std::string(1000, '[') + R"("}})").second);
  // 200 levels stays under the 256-level limit, so the emit succeeds.
  EXPECT_TRUE(post(R"({"cmd":"plugin:event|emit","args":{"event":"x","payload":)" + nested(200) + "}}").second);
}

// One message per kind of outcome: resolve, no args, several settles, reject, no settle, throw,
// unknown command and a plugin command.
TEST_F(Bridge, EveryRequestGetsExactlyOneReply) {
  const char* messages[] = {R"({"cmd":"echo","args":{"a":1}})", R"({"cmd":"echo"})", R"({"cmd":"twice"})",
                            R"({"cmd":"fails"})",              R"({"cmd":"silent"})", R"({"cmd":"throws"})",
                            R"({"cmd":"nope"})",               R"({"cmd":"plugin:window|scale_factor"})"};
  for (const char* message : messages) EXPECT_EQ(post(message).first, 1) << message;

  // "twice" resolves 1 before it resolves 2 and rejects, so the reply holds 1.
  EXPECT_EQ(*post(R"({"cmd":"twice"})").second, Json(1)) << "the first settle wins";
  // A page that passes no arguments posts no args key; the command sees an empty object.
  EXPECT_EQ(*post(R"({"cmd":"echo"})", "app").second, Json({{"args", Json::object()}, {"from", "app"}}));
}

// Copies of a Reply share one settled state: settling the copy settles the original, and the
// callback runs once, with the first value.
TEST(Reply, SettlesOnceAcrossCopies) {
  int calls = 0;
  rz::Reply reply([&](rz::Result<Json> r) {
    ++calls;
    EXPECT_EQ(*r, Json("first"));
  });
  rz::Reply copy = reply;
  EXPECT_FALSE(reply.settled());
  copy.resolve("first");
  reply.reject("second");
  reply.resolve("third");
  EXPECT_TRUE(reply.settled());
  EXPECT_EQ(calls, 1);
  // A default-constructed Reply has no callback, so this resolve has no effect and must not fail.
  rz::Reply empty;  // no page behind it: settling does nothing
  empty.resolve(1);
}

// emit records no target and emit_to records its label; a missing payload becomes null, and
// markup-like text passes through unchanged.
TEST_F(Bridge, EventsFanOutToAllOrToOneLabel) {
  ASSERT_TRUE(app->call("zibo", "plugin:event|emit", {{"event", "prefs:changed"}}));
  ASSERT_TRUE(app->call("zibo", "plugin:event|emit_to", {{"target", "app"}, {"event", "app/section_2-x"}, {"payload", "timer"}}));
  ASSERT_TRUE(rz::shell_emit(*app, "timers:changed", Json::array({{{"id", "t"}}})));
  ASSERT_TRUE(rz::shell_emit_to(*app, "badge", "badge:tick", "</script>\"'"));
  // Invalid names are refused and not recorded, which is why exactly four events follow.
  EXPECT_EQ(rz::shell_emit(*app, "bad name", nullptr).error(), "invalid event name");
  EXPECT_EQ(rz::shell_emit_to(*app, "app", "", nullptr).error(), "invalid event name");

  auto events = app->events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].target, std::nullopt);
  EXPECT_EQ(events[0].name, "prefs:changed");
  EXPECT_EQ(events[0].payload, Json(nullptr));
  EXPECT_EQ(events[1].target, "app");
  EXPECT_EQ(events[1].name, "app/section_2-x");
  EXPECT_EQ(events[1].payload, Json("timer"));
  EXPECT_EQ(events[2].target, std::nullopt);
  EXPECT_EQ(events[2].payload, Json::array({{{"id", "t"}}}));
  EXPECT_EQ(events[3].target, "badge");
  EXPECT_EQ(events[3].payload, Json("</script>\"'"));
}

// Letters, digits, '-', '_', '/' and ':' are accepted; empty names, whitespace, dots, a non-ASCII
// letter, ';' and quotes are refused.
TEST_F(Bridge, EventNames) {
  for (const char* good : {"a", "zibo:visibility", "wake/timers", "A-Z_09"}) EXPECT_TRUE(rz::is_valid_event_name(good)) << good;
  for (const char* bad : {"", " ", "a b", "a.b", "é", "a\nb", "a;b", "a'b"}) EXPECT_FALSE(rz::is_valid_event_name(bad)) << bad;
}

// Calls without a label act on the calling window; with a label they act on the named one.
TEST_F(Bridge, WindowOperationsDefaultToTheCallersWindow) {
  ASSERT_TRUE(app->call("zibo", "plugin:window|set_position", {{"x", 10}, {"y", 20.5}}));
  ASSERT_TRUE(app->call("zibo", "plugin:window|set_size", {{"label", "app"}, {"width", 700}, {"height", 500}}));
  ASSERT_TRUE(app->call("zibo", "plugin:window|start_dragging"));
  ASSERT_TRUE(app->call("zibo", "plugin:window|show"));
  // A y of 20.5 is read back as 21, so positions come back as whole numbers.
  EXPECT_EQ(*app->call("zibo", "plugin:window|outer_position"), Json({{"x", 10}, {"y", 21}}));
  EXPECT_EQ(*app->call("zibo", "plugin:window|outer_size", {{"label", "app"}}), Json({{"width", 700}, {"height", 500}}));
  EXPECT_EQ(*app->call("zibo", "plugin:window|scale_factor"), Json(1.0));
  EXPECT_EQ(*app->call("zibo", "plugin:window|is_visible"), Json(true));
  EXPECT_EQ(*app->call("app", "plugin:window|is_visible"), Json(false));
  // Only the caller's window counts the drag.
  EXPECT_EQ(app->window("zibo")->drags, 1);
  EXPECT_EQ(app->window("app")->drags, 0);
  EXPECT_EQ((*app->call("zibo", "plugin:window|current_monitor"))["name"], "Xvfb");
}

TEST_F(Bridge, PathsNotificationsAndLaunchAtLogin) {
  // The configuration path sits under the temporary home's data folder, named by the program's
  // identifier.
  EXPECT_EQ(*app->call("app", "plugin:path|app_config_dir"), Json((home / "data" / "com.tarnwick.ruvelozibo").string()));
  // Parts are joined with '/'; a list holding a non-string is refused.
  EXPECT_EQ(*app->call("app", "plugin:path|join", {{"paths", {"/a", "b", "c.json"}}}), Json("/a/b/c.json"));
  EXPECT_FALSE(app->call("app", "plugin:path|join", {{"paths", {"a", 1}}}));

  EXPECT_EQ(*app->call("zibo", "plugin:notification|is_permission_granted"), Json(true));
  EXPECT_EQ(*app->call("zibo", "plugin:notification|request_permission"), Json("granted"));
  ASSERT_TRUE(app->call("zibo", "plugin:notification|notify", {{"title", "Water"}, {"body", "Drink"}}));
  ASSERT_EQ(app->notifications().size(), 1u);
  EXPECT_EQ(app->notifications()[0].title, "Water");
  EXPECT_EQ(app->notifications()[0].body, "Drink");

  // Launch at login starts off and round-trips through enable and disable.
  EXPECT_EQ(*app->call("app", "plugin:autostart|is_enabled"), Json(false));
  ASSERT_TRUE(app->call("app", "plugin:autostart|enable"));
  EXPECT_EQ(*app->call("app", "plugin:autostart|is_enabled"), Json(true));
  ASSERT_TRUE(app->call("app", "plugin:autostart|disable"));
  EXPECT_EQ(*app->call("app", "plugin:autostart|is_enabled"), Json(false));
}

TEST_F(Bridge, NotificationsFollowTheNotificationService) {
  struct Case {
    bool service;
    Json granted;
    Json state;
  };
  // The service goes on, off and on again, to show that permission answers follow it both ways.
  for (const Case& c : {Case{true, true, "granted"}, Case{false, false, "denied"}, Case{true, true, "granted"}}) {
    SCOPED_TRACE(c.service ? "with a service" : "without a service");
    app->set_notification_service(c.service);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(*app->call("zibo", "plugin:notification|is_permission_granted"), c.granted);
    EXPECT_EQ(*app->call("zibo", "plugin:notification|request_permission"), c.state);
    EXPECT_EQ(*app->call("zibo", "plugin:notification|permission_state"), c.state);
    auto posted = app->call("zibo", "plugin:notification|notify", {{"title", "Timer finished"}});
    const std::string log = ::testing::internal::GetCapturedStderr();
    // A notification posts only while a service answers.
    EXPECT_EQ(posted.has_value(), c.service);
    if (!c.service) {
      EXPECT_NE(posted.error().find("ServiceUnknown"), std::string::npos) << posted.error();
      // Three refusals, one line.
      EXPECT_EQ(log,
                "[ruvelozibo] notifications are off, no notification service answers: "
                "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name org.freedesktop.Notifications was "
                "not provided by any .service files\n");
    } else {
      EXPECT_EQ(log, "");
    }
  }
  // Only the two service-on passes posted; the second gave no body, which reads back as an empty
  // string.
  ASSERT_EQ(app->notifications().size(), 2u);
  EXPECT_EQ(app->notifications()[1].body, "");

  // Refused again later in the run: nothing more is logged.
  app->set_notification_service(false);
  ::testing::internal::CaptureStderr();
  // Once the missing service has been logged, later refusals in the run stay quiet.
  EXPECT_EQ(*app->call("zibo", "plugin:notification|is_permission_granted"), Json(false));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// With no plugins registered, store and notification commands say which plugin is missing, while
// unknown commands are still reported as not found.
TEST(BridgePlugins, UnregisteredPluginIsNotAvailable) {
  auto app = rz::HeadlessApp::create(rz::shell_default_builder());
  ASSERT_TRUE(app->start());
  EXPECT_EQ(app->call("zibo", "plugin:store|get", {{"path", "prefs.json"}, {"key", "k"}}).error(),
            "plugin:store|get is not available: the store plugin is not registered");
  EXPECT_EQ(app->call("zibo", "plugin:notification|request_permission").error(),
            "plugin:notification|request_permission is not available: the notification plugin is not registered");
  EXPECT_EQ(app->call("zibo", "anything").error(), "Command anything not found");
}

}  // namespace
