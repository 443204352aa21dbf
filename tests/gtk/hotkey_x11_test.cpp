// Global shortcuts against a real X server: grabs, lock variants, refusals by another client.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gtk_test_support.h"
#include "shell/gtk/x11_hotkey.h"

// After gtest and our headers: Xlib's macros (None, Status, Bool) clash with both.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Status

namespace rz {

// Readable failure output; internal so that other test files may have their own.
[[maybe_unused]] static void PrintTo(ShortcutState state, std::ostream* os) {
  *os << (state == ShortcutState::Pressed ? "Pressed" : "Released");
}

namespace {

using namespace std::chrono_literals;
using test::pump_for;
using test::pump_until;
using Delivery = std::pair<uint32_t, ShortcutState>;

// xdotool sends the keys through XTest, as a user's keyboard would.
void xdotool(std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string program = "xdotool";
  argv.push_back(program.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int status = 0;
  GError* error = nullptr;
  bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                          &status, &error);
  ASSERT_TRUE(ran) << (error ? error->message : "");
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "xdotool failed";
}

// A second X client, for holding and probing grabs the way another application would.
class OtherClient {
 public:
  OtherClient() : display_(XOpenDisplay(nullptr)) {}
  ~OtherClient() {
    if (display_) XCloseDisplay(display_);
  }
  Display* display() const { return display_; }
  ::Window root() const { return DefaultRootWindow(display_); }
  unsigned keycode(KeySym sym) const { return XKeysymToKeycode(display_, sym); }

  unsigned numlock_mask() const {
    KeyCode numlock = XKeysymToKeycode(display_, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display_);
    unsigned mask = 0;
    for (int mod = 0; mod < 8; ++mod) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        if (numlock != 0 && map->modifiermap[mod * map->max_keypermod + k] == numlock) mask = 1u << mod;
      }
    }
    XFreeModifiermap(map);
    return mask;
  }

  // True when the grab went through (false on BadAccess).
  bool grab(unsigned keycode, unsigned mask) {
    failed_ = false;
    auto previous = XSetErrorHandler(&OtherClient::on_error);
    XGrabKey(display_, static_cast<int>(keycode), mask, root(), False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    XSetErrorHandler(previous);
    return !failed_;
  }
  void ungrab(unsigned keycode, unsigned mask) {
    XUngrabKey(display_, static_cast<int>(keycode), mask, root());
    XSync(display_, False);
  }

  // True when no other client holds any lock variant of the combination.
  bool all_variants_free(unsigned keycode, unsigned mask) {
    bool all = true;
    for (unsigned lock : {0u, unsigned{LockMask}, numlock_mask(), numlock_mask() | LockMask}) {
      if (grab(keycode, mask | lock)) {
        ungrab(keycode, mask | lock);
      } else {
        all = false;
      }
    }
    return all;
  }

 private:
  static int on_error(Display*, XErrorEvent* event) {
    if (event->error_code == BadAccess) failed_ = true;
    return 0;
  }
  static inline bool failed_ = false;
  Display* display_;
};

class X11HotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(other_.display(), nullptr) << "no X display";
    pump_for(50ms);  // drop what earlier tests left in the queue
  }
  bool wait_for(size_t count) {
    return pump_until([&] { return received_.size() >= count; }, 3000ms);
  }

  std::vector<Delivery> received_;
  X11Hotkeys hotkeys_{[this](uint32_t id, ShortcutState state) { received_.emplace_back(id, state); }};
  OtherClient other_;
};

const Shortcut kAltN{modifier::Alt, XK_n, 101};

TEST_F(X11HotkeysTest, PressAndReleaseArriveOnceWhateverTheLockKeys) {
  ASSERT_TRUE(hotkeys_.grab(kAltN));
  struct Row {
    const char* name;
    std::vector<std::string> locks;
  };
  for (const Row& row : {Row{"no lock", {}}, Row{"caps lock", {"Caps_Lock"}}, Row{"num lock", {"Num_Lock"}},
                         Row{"both locks", {"Caps_Lock", "Num_Lock"}}}) {
    SCOPED_TRACE(row.name);
    received_.clear();
    for (const auto& lock : row.locks) xdotool({"key", lock});
    xdotool({"key", "alt+n"});
    for (const auto& lock : row.locks) xdotool({"key", lock});  // toggle back
    ASSERT_TRUE(wait_for(2));
    pump_for(100ms);
    EXPECT_EQ(received_, (std::vector<Delivery>{{101, ShortcutState::Pressed}, {101, ShortcutState::Released}}));
  }
}

TEST_F(X11HotkeysTest, ReleaseAfterTheModifierWentUpAndHeldKeyStillPairUp) {
  ASSERT_TRUE(hotkeys_.grab(kAltN));
  // Alt goes up first: the release of N no longer carries Alt, yet it ends the press.
  xdotool({"keydown", "alt", "keydown", "n", "keyup", "alt", "keyup", "n"});
  ASSERT_TRUE(wait_for(2));
  // Held past the repeat delay the server repeats the key: still one press.
  xdotool({"keydown", "alt", "keydown", "n", "sleep", "1", "keyup", "n", "keyup", "alt"});
  ASSERT_TRUE(wait_for(4));
  pump_for(100ms);
  EXPECT_EQ(received_, (std::vector<Delivery>{{101, ShortcutState::Pressed},
                                              {101, ShortcutState::Released},
                                              {101, ShortcutState::Pressed},
                                              {101, ShortcutState::Released}}));
}

TEST_F(X11HotkeysTest, OtherModifiersOrKeysAreNotDelivered) {
  ASSERT_TRUE(hotkeys_.grab(kAltN));
  xdotool({"key", "n", "ctrl+alt+n", "alt+m"});
  xdotool({"key", "alt+n"});
  ASSERT_TRUE(wait_for(2));
  pump_for(100ms);
  EXPECT_EQ(received_, (std::vector<Delivery>{{101, ShortcutState::Pressed}, {101, ShortcutState::Released}}));
}

TEST_F(X11HotkeysTest, CombinationHeldByAnotherClientIsRefusedAndLeavesNoVariant) {
  unsigned keycode = other_.keycode(XK_m);
  unsigned numlock = other_.numlock_mask();
  ASSERT_NE(numlock, 0u) << "the test keyboard has no NumLock modifier";
  // Each row holds one variant in the other client; whatever our grab got before it must go again.
  for (unsigned held : {0u, unsigned{LockMask}, numlock, numlock | LockMask}) {
    SCOPED_TRACE(held);
    ASSERT_TRUE(other_.grab(keycode, Mod1Mask | held));
    auto refused = hotkeys_.grab(Shortcut{modifier::Alt, XK_m, 202});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the key combination is already grabbed by another application");
    other_.ungrab(keycode, Mod1Mask | held);
    EXPECT_TRUE(other_.all_variants_free(keycode, Mod1Mask));
    EXPECT_FALSE(hotkeys_.ungrab(Shortcut{modifier::Alt, XK_m, 202})) << "a refused grab is not registered";
  }
  // After the other client let go, the same combination can be had.
  EXPECT_TRUE(hotkeys_.grab(Shortcut{modifier::Alt, XK_m, 202}));
  EXPECT_FALSE(other_.all_variants_free(keycode, Mod1Mask));
}

TEST_F(X11HotkeysTest, UngrabReleasesEveryVariantAndStopsDelivery) {
  unsigned keycode = other_.keycode(XK_n);
  ASSERT_TRUE(hotkeys_.grab(kAltN));
  EXPECT_FALSE(other_.all_variants_free(keycode, Mod1Mask));
  ASSERT_TRUE(hotkeys_.ungrab(kAltN));
  EXPECT_TRUE(other_.all_variants_free(keycode, Mod1Mask));
  xdotool({"key", "alt+n"});
  pump_for(300ms);
  EXPECT_TRUE(received_.empty());
  auto again = hotkeys_.ungrab(kAltN);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "the shortcut is not registered");
}

TEST_F(X11HotkeysTest, ModifiersMapToTheirXMasks) {
  struct Row {
    uint32_t modifiers;
    unsigned mask;
  };
  unsigned keycode = other_.keycode(XK_k);
  for (const Row& row : {Row{modifier::Shift, ShiftMask}, Row{modifier::Control, ControlMask},
                         Row{modifier::Alt, Mod1Mask}, Row{modifier::Super, Mod4Mask},
                         Row{modifier::Control | modifier::Shift, ControlMask | ShiftMask}}) {
    SCOPED_TRACE(row.mask);
    Shortcut shortcut{row.modifiers, XK_k, 300 + row.modifiers};
    ASSERT_TRUE(hotkeys_.grab(shortcut));
    EXPECT_FALSE(other_.all_variants_free(keycode, row.mask));
    ASSERT_TRUE(hotkeys_.ungrab(shortcut));
    EXPECT_TRUE(other_.all_variants_free(keycode, row.mask));
  }
}

TEST_F(X11HotkeysTest, KeysWithoutAKeyCodeAreRejected) {
  struct Row {
    uint32_t key;
    const char* error;
  };
  for (const Row& row : {Row{0, "the key 0x0 is not on this keyboard"},
                         Row{0x1001F600, "the key 0x1001f600 is not on this keyboard"}}) {
    auto result = hotkeys_.grab(Shortcut{modifier::Alt, row.key, 400});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), row.error);
  }
}

TEST_F(X11HotkeysTest, SecondShortcutOnTheSameKeysIsRefused) {
  ASSERT_TRUE(hotkeys_.grab(kAltN));
  EXPECT_TRUE(hotkeys_.grab(kAltN)) << "the same shortcut again is fine";
  auto clash = hotkeys_.grab(Shortcut{modifier::Alt, XK_N, 102});  // same key code as n
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error(), "the key combination is already registered as another shortcut");
}

}  // namespace
}  // namespace rz
