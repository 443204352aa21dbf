// The accelerator parser and the table of registered shortcuts.
#include <gtest/gtest.h>

#include "shell/headless/headless.h"

namespace {

namespace mod = rz::modifier;

// Each accepted text must give the listed modifier bits and key code; the table shows names ignore
// case, spaces around parts are dropped, aliases reach the same modifier and a repeated modifier
// is harmless.
TEST(ShortcutParse, Accepted) {
  struct Case {
    const char* text;
    uint32_t modifiers;
    uint32_t key;
  };
  const Case cases[] = {
      {"Alt+N", mod::Alt, 0x006e},
      {"alt+n", mod::Alt, 0x006e},
      {" Alt + N ", mod::Alt, 0x006e},
      {"Option+KeyN", mod::Alt, 0x006e},
      {"Ctrl+Shift+Z", mod::Control | mod::Shift, 0x007a},
      {"CONTROL+alt+Delete", mod::Control | mod::Alt, 0xffff},
      {"CmdOrCtrl+S", mod::Control, 0x0073},
      {"CommandOrControl+Digit1", mod::Control, 0x0031},
      {"Super+Space", mod::Super, 0x0020},
      {"Cmd+Enter", mod::Super, 0xff0d},
      {"Command+Return", mod::Super, 0xff0d},
      {"F1", 0, 0xffbe},
      {"Shift+F12", mod::Shift, 0xffc9},
      {"F24", 0, 0xffd5},
      {"Alt+0", mod::Alt, 0x0030},
      {"Alt+9", mod::Alt, 0x0039},
      {"Tab", 0, 0xff09},
      {"Ctrl+Esc", mod::Control, 0xff1b},
      {"Ctrl+Escape", mod::Control, 0xff1b},
      {"Alt+Backspace", mod::Alt, 0xff08},
      {"Alt+Insert", mod::Alt, 0xff63},
      {"Alt+Home", mod::Alt, 0xff50},
      {"Alt+End", mod::Alt, 0xff57},
      {"Alt+PageUp", mod::Alt, 0xff55},
      {"Alt+PageDown", mod::Alt, 0xff56},
      {"Alt+Left", mod::Alt, 0xff51},
      {"Alt+Up", mod::Alt, 0xff52},
      {"Alt+ArrowRight", mod::Alt, 0xff53},
      {"Alt+ArrowDown", mod::Alt, 0xff54},
      {"Ctrl+-", mod::Control, 0x002d},
      {"Ctrl+Comma", mod::Control, 0x002c},
      {"Ctrl+/", mod::Control, 0x002f},
      {"Alt+Alt+N", mod::Alt, 0x006e},
  };
  // The ASSERT stops at the first refused text, so an error result is never dereferenced.
  for (const Case& c : cases) {
    auto parsed = rz::shortcut_parse(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(parsed->key, c.key) << c.text;
  }
}

// Each refused text must give exactly this error string; the cases differ in where parsing stops:
// empty input, an empty part, an unknown name, a second key, a key before a modifier, or modifiers
// with no key.
TEST(ShortcutParse, Refused) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "empty shortcut"},
      {"   ", "empty shortcut"},
      {"Alt++N", "empty part between '+' signs"},
      {"Alt+", "empty part between '+' signs"},
      {"+N", "empty part between '+' signs"},
      {"Hyper+N", "unknown modifier 'Hyper'"},
      {"Alt+Foo", "unknown key 'Foo'"},
      {"Alt+F25", "unknown key 'F25'"},
      {"Alt+F0", "unknown key 'F0'"},
      {"Alt+é", "unknown key 'é'"},
      {"N+M", "two keys 'N' and 'M': only one key may follow the modifiers"},
      {"N+Alt", "the key 'N' must come after the modifiers"},
      {"Alt+Shift", "no key after the modifiers"},
      {"Ctrl", "no key after the modifiers"},
  };
  for (const Case& c : cases) {
    auto parsed = rz::shortcut_parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

// The id must depend on the combination alone: order, case and aliases of modifiers make no
// difference, while any change of key or modifier gives a new id.
TEST(ShortcutParse, IdDependsOnModifiersAndKeyOnly) {
  EXPECT_EQ(rz::shortcut_parse("Ctrl+Alt+N")->id, rz::shortcut_parse("alt+control+n")->id);
  // Whole Shortcut values must compare equal too, not only their ids.
  EXPECT_EQ(*rz::shortcut_parse("CmdOrCtrl+N"), *rz::shortcut_parse("Ctrl+N"));
  EXPECT_NE(rz::shortcut_parse("Alt+N")->id, rz::shortcut_parse("Alt+M")->id);
  EXPECT_NE(rz::shortcut_parse("Alt+N")->id, rz::shortcut_parse("Shift+N")->id);
  EXPECT_NE(rz::shortcut_parse("Alt+N")->id, rz::shortcut_parse("N")->id);
}

// Walks one shortcut through register, press, release and unregister, recording each event state
// the handler receives.
TEST(Shortcuts, RegisterPressUnregister) {
  auto app = rz::HeadlessApp::create(rz::shell_default_builder());
  const rz::Shortcut alt_n = *rz::shortcut_parse("Alt+N");
  std::vector<rz::ShortcutState> seen;
  auto handler = [&](rz::App&, const rz::Shortcut& s, const rz::ShortcutEvent& e) {
    EXPECT_EQ(s, alt_n);
    seen.push_back(e.state);
  };

  ASSERT_TRUE(rz::shortcut_register(*app, alt_n, handler));
  EXPECT_EQ(app->registered_shortcuts(), std::vector<rz::Shortcut>{alt_n});
  // A second registration of the same shortcut is refused while the first stays in the table.
  EXPECT_FALSE(rz::shortcut_register(*app, alt_n, handler)) << "twice";
  app->press_shortcut(alt_n);
  // press_shortcut sends Pressed unless another state is given.
  app->press_shortcut(alt_n, rz::ShortcutState::Released);
  EXPECT_EQ(seen, (std::vector<rz::ShortcutState>{rz::ShortcutState::Pressed, rz::ShortcutState::Released}));

  ASSERT_TRUE(rz::shortcut_unregister(*app, alt_n));
  EXPECT_TRUE(app->registered_shortcuts().empty());
  EXPECT_FALSE(rz::shortcut_unregister(*app, alt_n));
  // on_shortcut delivers by id, as a raw event would arrive; after unregister it must reach no
  // handler.
  app->on_shortcut(alt_n.id, rz::ShortcutState::Pressed);
  EXPECT_EQ(seen.size(), 2u) << "an unregistered shortcut has no handler left";
}

// A registration refused by the desktop must keep no handler, so a later event finds nothing and a
// later registration of the same shortcut succeeds.
TEST(Shortcuts, RefusedRegistrationLeavesNoEntry) {
  auto app = rz::HeadlessApp::create(rz::shell_default_builder());
  const rz::Shortcut alt_n = *rz::shortcut_parse("Alt+N");
  int presses = 0;
  auto handler = [&](rz::App&, const rz::Shortcut&, const rz::ShortcutEvent&) { ++presses; };

  // The given text becomes the error that shortcut_register returns.
  app->refuse_shortcuts(true, "taken by another program");
  EXPECT_EQ(rz::shortcut_register(*app, alt_n, handler).error(), "taken by another program");
  app->on_shortcut(alt_n.id, rz::ShortcutState::Pressed);
  EXPECT_EQ(presses, 0);

  app->refuse_shortcuts(false);
  ASSERT_TRUE(rz::shortcut_register(*app, alt_n, handler)) << "the refused try left nothing behind";
  app->press_shortcut(alt_n);
  EXPECT_EQ(presses, 1);
}

// The handler unregisters the shortcut it was called for and registers another during its own
// dispatch; afterwards only the new one may be in the table.
TEST(Shortcuts, HandlerMayReplaceItsOwnRegistration) {
  auto app = rz::HeadlessApp::create(rz::shell_default_builder());
  const rz::Shortcut alt_n = *rz::shortcut_parse("Alt+N"), alt_m = *rz::shortcut_parse("Alt+M");
  ASSERT_TRUE(rz::shortcut_register(*app, alt_n, [&](rz::App& a, const rz::Shortcut& s, const rz::ShortcutEvent&) {
    ASSERT_TRUE(rz::shortcut_unregister(a, s));
    ASSERT_TRUE(rz::shortcut_register(a, alt_m, [](rz::App&, const rz::Shortcut&, const rz::ShortcutEvent&) {}));
  }));
  app->press_shortcut(alt_n);
  EXPECT_EQ(app->registered_shortcuts(), std::vector<rz::Shortcut>{alt_m});
}

}  // namespace
