// The command dispatcher: names, argument records, rejection texts and reply forms, as a page
// sees them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "commands/dispatcher.h"
#include "core_fixture.h"
#include "hotkey/hotkey.h"
#include "wake/wake_commands.h"
#include "windows/badge_state.h"
#include "windows/emote_state.h"
#include "windows/main_window.h"
#include "windows/tray_picture.h"
#include "windows/zibo_window.h"

namespace {

using rz::HeadlessApp;
using rz::Json;
using rz::testing::started_desktop;

// Renders an optional as its value or "none"; fmt prints doubles in their shortest form, so 20
// prints as "20" and 10.5 as "10.5".
std::string opt(const std::optional<std::string>& v) { return v ? *v : "none"; }
std::string opt(const std::optional<double>& v) { return v ? fmt::format("{}", *v) : "none"; }
std::string opt(const std::optional<uint32_t>& v) { return v ? fmt::format("{}", *v) : "none"; }

// The record a command reads from `args`, in field order, or the rejection text.
std::string record_of(const std::string& cmd, const Json& args) {
  // The record type is passed as a std::type_identity tag, because a plain call to a generic
  // lambda cannot take explicit template arguments. read_args gets the command name along with the
  // arguments, and the rejection texts quote it.
  auto show = [&]<class Record>(std::type_identity<Record>, auto format) -> std::string {
    const auto read = rz::read_args<Record>(rz::ArgView{cmd, args});
    // Either the formatted fields or the text of the read failure.
    return read ? format(*read) : read.error();
  };
  if (cmd == "open_app")
    return show(std::type_identity<rz::OpenAppArgs>(), [](const auto& r) { return "section=" + opt(r.section); });
  if (cmd == "arm_wake")
    return show(std::type_identity<rz::ArmWakeArgs>(), [](const auto& r) { return "kind=" + r.kind + " atMs=" + opt(r.at_ms); });
  if (cmd == "place_zibo")
    return show(std::type_identity<rz::PlaceZiboArgs>(), [](const auto& r) {
      return fmt::format("x={} y={} size={} visible={}", opt(r.x), opt(r.y), opt(r.size), r.visible);
    });
  if (cmd == "start_emote")
    return show(std::type_identity<rz::StartEmoteArgs>(), [](const auto& r) {
      return fmt::format("ms={} glyph={} image={} size={}", r.ms, opt(r.glyph), opt(r.image), opt(r.size));
    });
  if (cmd == "apply_hotkeys")
    return show(std::type_identity<rz::ApplyHotkeysArgs>(), [](const auto& r) { return "timer=" + r.timer; });
  if (cmd == "set_zibo_size")
    return show(std::type_identity<rz::SetZiboSizeArgs>(), [](const auto& r) { return fmt::format("size={}", r.size); });
  if (cmd == "set_badge_size")
    return show(std::type_identity<rz::SetBadgeSizeArgs>(),
                [](const auto& r) { return fmt::format("width={} height={}", r.width, r.height); });
  if (cmd == "set_zibo_color")
    return show(std::type_identity<rz::SetZiboColorArgs>(), [](const auto& r) { return "color=" + r.color; });
  if (cmd == "set_zibo_visible")
    return show(std::type_identity<rz::SetZiboVisibleArgs>(), [](const auto& r) { return fmt::format("visible={}", r.visible); });
  // Commands with no argument record, or not listed here, read as "no record"; the cases never
  // check a record for them.
  return "no record";
}

std::string invalid(const char* key, const char* cmd, const std::string& detail) {
  // The rejection form for a key that cannot be read: the key, the command, then the reader's
  // detail.
  return fmt::format("invalid args `{}` for command `{}`: {}", key, cmd, detail);
}
std::string missing(const char* key, const char* cmd) {
  // A missing key names the command a second time inside the detail, as in "command place_zibo
  // missing required key visible".
  return invalid(key, cmd, fmt::format("command {} missing required key {}", cmd, key));
}
// The range of an unsigned 32-bit count, quoted alike for floats, negatives, values past
// 4294967295 and null.
const std::string kCountRange = "expected an integer from 0 to 4294967295";

// One call from the mascot's page and what it must give back.
struct Case {
  const char* cmd;
  Json args;
  std::string reply;   // "reply <json>", a rejection text, or a prefix of either ending in "*"
  std::string record;  // what the record reads as; empty: not checked
};

TEST(Dispatcher, NamesArgumentsAndReplies) {
  // Keys are read in field order and the first failure is reported: place_zibo with a string x
  // rejects on x before the missing visible, and start_emote without ms rejects on ms although
  // glyph, image and size are wrong too. A payload that is not an object reads as having no keys,
  // so place_zibo with an array reports the missing visible.
  const Case cases[] = {
      // names are exact and case-sensitive
      {"Open_App", Json::object(), "Command Open_App not found", ""},
      {"open_app ", Json::object(), "Command open_app  not found", ""},
      {"plugin_free_name", Json::object(), "Command plugin_free_name not found", ""},
      // open_app
      {"open_app", Json::object(), "reply null", "section=none"},
      {"open_app", {{"section", nullptr}}, "reply null", "section=none"},
      {"open_app", {{"section", "timer"}}, "reply null", "section=timer"},
      {"open_app", {{"section", 3}}, invalid("section", "open_app", "invalid type: integer `3`, expected a string"),
       ""},
      // place_zibo: x, y, size, visible in that order
      {"place_zibo", {{"visible", true}}, "reply null", "x=none y=none size=none visible=true"},
      {"place_zibo", {{"x", 10.5}, {"y", 20}, {"size", 126}, {"visible", false}}, "reply null",
       "x=10.5 y=20 size=126 visible=false"},
      {"place_zibo", Json::object(), missing("visible", "place_zibo"), ""},
      {"place_zibo", {{"x", "10"}}, invalid("x", "place_zibo", "invalid type: string \"10\", expected a number"), ""},
      {"place_zibo", {{"size", -3}, {"visible", true}},
       invalid("size", "place_zibo", "invalid value: integer `-3`, " + kCountRange), ""},
      {"place_zibo", Json::array({true}), missing("visible", "place_zibo"), ""},
      // set_zibo_size: a count
      {"set_zibo_size", {{"size", 126.5}},
       invalid("size", "set_zibo_size", "invalid type: floating point `126.5`, " + kCountRange), ""},
      {"set_zibo_size", {{"size", -1}}, invalid("size", "set_zibo_size", "invalid value: integer `-1`, " + kCountRange),
       ""},
      {"set_zibo_size", {{"size", 4294967296u}},
       invalid("size", "set_zibo_size", "invalid value: integer `4294967296`, " + kCountRange), ""},
      {"set_zibo_size", {{"size", 126}}, "reply null", "size=126"},
      {"set_zibo_size", {{"size", 0}}, "reply null", "size=0"},
      {"set_zibo_size", {{"size", nullptr}}, invalid("size", "set_zibo_size", "invalid type: null, " + kCountRange),
       ""},
      // set_zibo_visible, zibo_visible
      {"set_zibo_visible", {{"visible", "yes"}},
       invalid("visible", "set_zibo_visible", "invalid type: string \"yes\", expected a boolean"), ""},
      {"set_zibo_visible", {{"visible", false}}, "reply null", "visible=false"},
      {"zibo_visible", {{"anything", 1}}, "reply false", ""},
      {"zibo_visible", Json("not an object"), "reply false", ""},
      // set_badge_size: width before height
      {"set_badge_size", {{"width", 80}}, missing("height", "set_badge_size"), ""},
      {"set_badge_size", {{"width", "80"}},
       invalid("width", "set_badge_size", "invalid type: string \"80\", expected a number"), ""},
      {"set_badge_size", {{"width", 80}, {"height", 20.5}}, "reply null",
       "width=80 height=20.5"},
      {"show_badge", Json::object(), "reply null", ""},
      {"hide_badge", Json::object(), "reply null", ""},
      // arm_wake
      {"arm_wake", {{"kind", "timers"}}, "reply null", "kind=timers atMs=none"},
      {"arm_wake", {{"kind", ""}, {"atMs", 1700000000000.25}}, "a wake-up needs a kind",
       "kind= atMs=1700000000000.25"},
      {"arm_wake", {{"kind", "timers"}, {"atMs", "soon"}},
       invalid("atMs", "arm_wake", "invalid type: string \"soon\", expected a number"), ""},
      {"arm_wake", {{"atMs", 5}}, missing("kind", "arm_wake"), ""},
      // start_emote: ms, glyph, image, size
      {"start_emote", {{"ms", 1200}, {"size", nullptr}}, "reply null", "ms=1200 glyph=none image=none size=none"},
      {"start_emote", {{"ms", 1200}, {"glyph", 5}},
       invalid("glyph", "start_emote", "invalid type: integer `5`, expected a string"), ""},
      {"start_emote", {{"glyph", 5}, {"image", 1}, {"size", "big"}}, missing("ms", "start_emote"), ""},
      {"emote_ready", Json::object(), "reply null", ""},
      {"stop_emote", Json::object(), "reply null", ""},
      // apply_hotkeys replies its list even when registering fails
      {"apply_hotkeys", {{"timer", ""}}, R"(reply [{"action":"timer","accelerator":"","ok":false,"error":"*)",
       "timer="},
      {"apply_hotkeys", Json::object(), missing("timer", "apply_hotkeys"), ""},
      // set_zibo_color
      {"set_zibo_color", {{"color", "purple"}}, "reply null", "color=purple"},
      {"set_zibo_color", Json("red"), missing("color", "set_zibo_color"), ""},
      // menu-bar mode while it is off (starting it is the menu-bar tests' work: it starts a thread)
      {"stop_roam", {{"anything", 1}}, "reply null", ""},
      {"roam_ready", Json::object(), "reply null", ""},
      {"roam_hidden", Json::object(), "reply null", ""},
  };
  for (const Case& c : cases) {
    // A fresh desktop for each case keeps one command's effects, such as set_zibo_visible hiding
    // the mascot, out of the next case.
    auto app = started_desktop();
    const auto result = app->call("zibo", c.cmd, c.args);
    // Replies and rejections are flattened into one string, so each case's reply field can hold
    // either.
    const std::string got = result ? "reply " + result->dump() : result.error();
    const std::string what = fmt::format("{} {}", c.cmd, c.args.dump());
    // A trailing "*" marks a prefix match, used where the rest of the text, such as the hotkey
    // registration error, is not pinned down.
    if (c.reply.ends_with("*")) {
      EXPECT_TRUE(got.starts_with(c.reply.substr(0, c.reply.size() - 1))) << what << " gave " << got;
    } else {
      EXPECT_EQ(got, c.reply) << what;
    }
    // The record is read apart from the call, so a case can show arguments that read fine yet fail
    // in the command's body, as arm_wake with an empty kind does.
    if (!c.record.empty()) {
      EXPECT_EQ(record_of(c.cmd, c.args), c.record) << what;
    }
  }
}

// app:opened is always sent; app:section follows only when section is a string, not when it is
// absent or null.
TEST(Dispatcher, OpenAppSendsTheSectionOnlyWhenGiven) {
  struct Case {
    Json args;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {Json::object(), {"app:opened"}},
      {{{"section", nullptr}}, {"app:opened"}},
      {{{"section", "timer"}}, {"app:opened", "app:section"}},
  };
  for (const Case& c : cases) {
    auto app = started_desktop();
    ASSERT_TRUE(app->call("zibo", "open_app", c.args));
    std::vector<std::string> names;
    // Only the names are compared, in the order they were emitted.
    for (const auto& event : app->events()) names.push_back(event.name);
    EXPECT_EQ(names, c.events) << c.args.dump();
  }
}

TEST(Dispatcher, AnswersItsOwnNamesOnceAndLeavesOthersToTheShell) {
  auto app = started_desktop();
  // No strip window can be made, so start_roam fails before it starts its watch thread.
  app->fail_window_ops("roam", "no strip here");
  const char* names[] = {"open_app",     "apply_hotkeys", "arm_wake",   "place_zibo",  "set_zibo_size", "set_zibo_visible",
                         "zibo_visible", "show_badge",    "set_badge_size", "hide_badge", "start_emote",  "emote_ready",
                         "stop_emote",   "start_roam",    "stop_roam",  "roam_ready",  "roam_hidden",   "set_zibo_color"};
  // invoke_commands must claim each of the eighteen names and settle its reply exactly once,
  // whether the command succeeds or fails, as start_roam does here.
  for (const char* name : names) {
    int settled = 0;
    rz::CommandRequest request{*app, name, Json::object(), false, "zibo",
                               rz::Reply([&](rz::Result<Json>) { ++settled; })};
    EXPECT_TRUE(rz::invoke_commands(request)) << name;
    EXPECT_EQ(settled, 1) << name;
  }
  bool touched = false;
  rz::CommandRequest unknown{*app, "open_apps", Json::object(), false, "zibo",
                             rz::Reply([&](rz::Result<Json>) { touched = true; })};
  // A name it does not own is declined without touching or settling the reply, so the shell can
  // take the request.
  EXPECT_FALSE(rz::invoke_commands(unknown));
  EXPECT_FALSE(touched);
  EXPECT_FALSE(unknown.reply.settled());
}

TEST(Dispatcher, BytesPayload) {
  auto app = started_desktop();
  // The fourth request field marks the payload as bytes; got starts as a failure, so a request
  // that is never answered shows as "unanswered".
  auto call = [&](const char* name) {
    rz::Result<Json> got = rz::fail("unanswered");
    rz::CommandRequest request{*app, name, Json(nullptr), true, "zibo", rz::Reply([&](rz::Result<Json> r) { got = r; })};
    rz::invoke_commands(request);
    return got;
  };
  // place_zibo fails on x, its first key, because a bytes payload has no keys to read.
  EXPECT_EQ(call("place_zibo").error(),
            "invalid args `x` for command `place_zibo`: command place_zibo expected a value for key x but the IPC "
            "call used a bytes payload");
  // A command without arguments reads nothing, so the payload does not matter.
  EXPECT_EQ(*call("zibo_visible"), Json(false));
}

TEST(Dispatcher, AFailingBodyRejectsWithItsTextAndTheNextRequestIsUnaffected) {
  auto app = started_desktop();
  // Without the main window, open_app fails with the shell's text, and the next command on the
  // same desktop is answered as usual.
  app->remove_window("app");
  EXPECT_EQ(app->call("zibo", "open_app", {{"section", "timer"}}).error(), "window 'app' does not exist");
  // The mascot window starts hidden, as its configuration says, so the reply is false.
  EXPECT_EQ(*app->call("zibo", "zibo_visible"), Json(false));
}

TEST(Dispatcher, HotkeyResultsAreCompactObjectsInKeyOrder) {
  // Keys come out in a fixed order, action, accelerator, ok, error; a missing error is null, and
  // the accelerator is kept as given, spaces included.
  EXPECT_EQ(rz::hotkey_result_json({"timer", "Alt+N", true, std::nullopt}).dump(),
            R"({"action":"timer","accelerator":"Alt+N","ok":true,"error":null})");
  EXPECT_EQ(rz::hotkey_result_json({"timer", " Alt+N ", false, "taken"}).dump(),
            R"({"action":"timer","accelerator":" Alt+N ","ok":false,"error":"taken"})");
}

}  // namespace
