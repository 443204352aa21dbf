// The quick-timer hot-key: replacing the registration, the outcomes, and what a key event does.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core_fixture.h"
#include "hotkey/hotkey.h"

namespace {

using rz::HeadlessApp;
using rz::HotkeyResult;
using rz::Json;
using rz::Shortcut;
using rz::ShortcutState;
using rz::testing::started_desktop;

// Only the timer accelerator is passed, so each call here yields a single result, for the "timer"
// action.
std::vector<HotkeyResult> apply(HeadlessApp& app, const std::string& timer) {
  return rz::apply_hotkeys(app, rz::ApplyHotkeysArgs{.timer = timer});
}

// The list is read through lock_ignoring_poison, so a poisoned lock still gives its contents, as
// APoisonedListIsUsedAnyway needs.
std::vector<Shortcut> listed(const HeadlessApp& app) {
  return *app.states().get<rz::RegisteredHotkeys>().hotkeys.lock_ignoring_poison();
}

// Throwing the parser's message makes a bad expected accelerator fail the test with its reason,
// not compare against a default Shortcut.
Shortcut parsed(std::string_view text) {
  auto shortcut = rz::shortcut_parse(text);
  if (!shortcut) throw std::runtime_error(shortcut.error());
  return *shortcut;
}

std::vector<std::string> event_names(const HeadlessApp& app) {
  std::vector<std::string> names;
  for (const auto& event : app.events()) names.push_back(event.name);
  return names;
}

TEST(ApplyHotkeys, Outcomes) {
  const std::string invalid = "Alt+Nope";
  // Expected errors embed the parser's own message, so these cases only pin the wrapping text, not
  // the parser's wording.
  const auto parse_error = [](std::string_view text) { return rz::shortcut_parse(text).error(); };
  struct Case {
    const char* name;
    std::string accelerator;
    bool ok;
    std::optional<std::string> error;
  };
  // Blank text, including the UTF-8 no-break space case, gets "no shortcut set" without going to
  // the parser. Other failures quote the text and add the parser's reason.
  const Case cases[] = {
      {"registers", "Alt+N", true, std::nullopt},
      {"empty", "", false, "no shortcut set"},
      {"spaces only", "   ", false, "no shortcut set"},
      {"tabs and a no-break space", "\t\xC2\xA0\n", false, "no shortcut set"},
      {"not a shortcut", invalid, false, "'Alt+Nope' is not a valid shortcut: " + parse_error(invalid)},
      {"modifiers only", "Alt+Shift", false, "'Alt+Shift' is not a valid shortcut: " + parse_error("Alt+Shift")},
  };
  for (const Case& c : cases) {
    auto app = started_desktop();
    // Every call starts by removing what an earlier one registered.
    ASSERT_TRUE(apply(*app, "Ctrl+Shift+T").front().ok) << c.name;
    auto results = apply(*app, c.accelerator);
    ASSERT_EQ(results.size(), 1u) << c.name;
    EXPECT_EQ(results[0].action, "timer") << c.name;
    EXPECT_EQ(results[0].accelerator, c.accelerator) << c.name;
    EXPECT_EQ(results[0].ok, c.ok) << c.name;
    EXPECT_EQ(results[0].error, c.error) << c.name;
    // A failed case expects an empty list both in the app state and on the desktop.
    const auto want = c.ok ? std::vector<Shortcut>{parsed(c.accelerator)} : std::vector<Shortcut>{};
    EXPECT_EQ(listed(*app), want) << c.name;
    EXPECT_EQ(app->registered_shortcuts(), want) << c.name;
  }
}

// Registering the same accelerator again succeeds with no error and leaves one entry, not a
// duplicate.
TEST(ApplyHotkeys, TheSameAcceleratorTwiceInARow) {
  auto app = started_desktop();
  EXPECT_TRUE(apply(*app, "Alt+N").front().ok);
  auto second = apply(*app, "Alt+N");
  EXPECT_TRUE(second.front().ok);
  EXPECT_EQ(second.front().error, std::nullopt);
  EXPECT_EQ(app->registered_shortcuts(), std::vector<Shortcut>{parsed("Alt+N")});
  EXPECT_EQ(listed(*app).size(), 1u);
}

TEST(ApplyHotkeys, SpacesAroundGoToTheParserUntrimmed) {
  // The parser trims ASCII spaces but not a no-break space, which the blank check does count as
  // white space: only the untrimmed text fails to parse, so the outcome shows what was parsed.
  const std::string nbsp = "\u00a0";
  ASSERT_TRUE(rz::shortcut_parse(" Alt+N "));
  ASSERT_FALSE(rz::shortcut_parse(nbsp + "Alt+N" + nbsp));
  struct Row {
    std::string accelerator;
    bool ok;
  };
  // The third row puts a no-break space before an ASCII space, and it still fails because the
  // parser trims only the ASCII one.
  for (const Row& row : {Row{" Alt+N ", true}, Row{nbsp + "Alt+N" + nbsp, false}, Row{nbsp + " Alt+N", false}}) {
    SCOPED_TRACE(row.accelerator);
    auto app = started_desktop();
    auto result = apply(*app, row.accelerator).front();
    EXPECT_EQ(result.accelerator, row.accelerator);
    EXPECT_EQ(result.ok, row.ok);
    if (row.ok) {
      EXPECT_EQ(app->registered_shortcuts(), std::vector<Shortcut>{parsed("Alt+N")});
    } else {
      // The error quotes the accelerator exactly as given, untrimmed.
      EXPECT_EQ(result.error, "'" + row.accelerator + "' is not a valid shortcut: " +
                                  rz::shortcut_parse(row.accelerator).error());
      EXPECT_TRUE(app->registered_shortcuts().empty());
    }
  }
}

TEST(ApplyHotkeys, RefusedAfterASuccessLeavesNoHotkey) {
  auto app = started_desktop();
  ASSERT_TRUE(apply(*app, "Alt+N").front().ok);
  // refuse_shortcuts makes the headless desktop reject every registration with this reason. The
  // result prefixes it with "the system refused this shortcut: ".
  app->refuse_shortcuts(true, "the key is grabbed by another program");
  auto result = apply(*app, "Alt+M").front();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "the system refused this shortcut: the key is grabbed by another program");
  EXPECT_TRUE(app->registered_shortcuts().empty());
  EXPECT_TRUE(listed(*app).empty());
  // The earlier accelerator no longer works.
  app->press_shortcut(parsed("Alt+N"));
  EXPECT_TRUE(app->events().empty());
  EXPECT_FALSE(app->window("app")->visible);
}

TEST(ApplyHotkeys, ThroughThePageRepliesTheList) {
  auto app = started_desktop();
  // Through the page the reply is the result list as JSON, with error null on success.
  auto reply = app->call("zibo", "apply_hotkeys", {{"timer", "   "}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->dump(), R"([{"action":"timer","accelerator":"   ","ok":false,"error":"no shortcut set"}])");
  reply = app->call("zibo", "apply_hotkeys", {{"timer", "Alt+N"}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->dump(), R"([{"action":"timer","accelerator":"Alt+N","ok":true,"error":null}])");
}

TEST(ApplyHotkeys, APoisonedListIsUsedAnyway) {
  auto app = started_desktop();
  ASSERT_TRUE(apply(*app, "Alt+N").front().ok);
  auto& hotkeys = app->states().get<rz::RegisteredHotkeys>().hotkeys;
  try {
    // Throwing while the guard is held poisons the lock, and poisoned() confirms this before apply
    // runs.
    auto guard = hotkeys.lock_ignoring_poison();
    throw std::runtime_error("failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(hotkeys.poisoned());

  // The old registration is still removed and the new one made: the user keeps a hot-key.
  auto result = apply(*app, "Alt+M").front();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.error, std::nullopt);
  EXPECT_EQ(app->registered_shortcuts(), std::vector<Shortcut>{parsed("Alt+M")});
  EXPECT_EQ(listed(*app), std::vector<Shortcut>{parsed("Alt+M")});
  app->press_shortcut(parsed("Alt+M"));
  EXPECT_TRUE(app->window("app")->visible);
}

TEST(OnHotkey, PressOpensTheTimerReleaseDoesNothing) {
  auto app = started_desktop();
  ASSERT_TRUE(apply(*app, "Alt+N").front().ok);
  const Shortcut alt_n = parsed("Alt+N");

  // A press opens the main window on the timer section: "app:opened" first, then "app:section"
  // targeted at "app".
  app->press_shortcut(alt_n, ShortcutState::Pressed);
  auto window = app->window("app");
  EXPECT_TRUE(window->visible);
  EXPECT_TRUE(window->focused);
  EXPECT_EQ(event_names(*app), (std::vector<std::string>{"app:opened", "app:section"}));
  EXPECT_EQ(app->events()[1].payload, Json("timer"));
  EXPECT_EQ(app->events()[1].target, std::optional<std::string>("app"));

  app->clear_events();
  // A release emits nothing.
  app->press_shortcut(alt_n, ShortcutState::Released);
  EXPECT_TRUE(app->events().empty());

  // Pressed again while open and focused: shown, focused and told the section again.
  app->press_shortcut(alt_n, ShortcutState::Pressed);
  EXPECT_TRUE(app->window("app")->visible);
  EXPECT_TRUE(app->window("app")->focused);
  EXPECT_EQ(event_names(*app), (std::vector<std::string>{"app:opened", "app:section"}));
  EXPECT_EQ(app->events()[1].payload, Json("timer"));
}

TEST(OnHotkey, FailuresAreLoggedAndTheRegistrationStays) {
  struct Case {
    const char* name;
    std::string action;
    bool remove_main_window;
    std::string line;
  };
  // Both failures are written to stderr with the action name, and the registration stays in place.
  const Case cases[] = {
      {"main window missing", "timer", true,
       "[ruvelozibo] hotkey 'timer' fired but failed: window 'app' does not exist\n"},
      {"unknown action", "reminders", false,
       "[ruvelozibo] hotkey 'reminders' fired but failed: unknown hotkey action 'reminders'\n"},
  };
  for (const Case& c : cases) {
    auto app = started_desktop();
    ASSERT_TRUE(apply(*app, "Alt+N").front().ok);
    if (c.remove_main_window) app->remove_window("app");
    testing::internal::CaptureStderr();
    // Calling on_hotkey directly lets a test pass an action name that no registration would use.
    rz::on_hotkey(c.action, *app, parsed("Alt+N"), rz::ShortcutEvent{ShortcutState::Pressed});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.name;
    EXPECT_TRUE(app->events().empty()) << c.name;
    EXPECT_EQ(app->registered_shortcuts().size(), 1u) << c.name;
    // A release of any action is ignored before the action is looked at.
    testing::internal::CaptureStderr();
    rz::on_hotkey(c.action, *app, parsed("Alt+N"), rz::ShortcutEvent{ShortcutState::Released});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
  }
}

}  // namespace
