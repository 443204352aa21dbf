// The shell's contract against the GTK desktop (Xvfb, openbox): one monitor, and a second X
// client that holds a shortcut the way another program would.
#include "contract/shell_contract.h"

#include "gtk_test_support.h"

// Xlib's own `Status` macro would hide the shell's type; this file needs neither after here.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Status

namespace {

class GtkContract : public ::testing::Test {
 protected:
  struct Desktop : rz::contract::ContractDesktop {
    Display* other = XOpenDisplay(nullptr);
    unsigned keycode = 0, mask = 0;
    ~Desktop() override {
      if (other) XCloseDisplay(other);
    }
    rz::App& app() override { return rz::test::app(); }
    bool run_until(const std::function<bool()>& done) override { return rz::test::pump_until(done, std::chrono::seconds(5)); }
    void hold_shortcut_elsewhere(const rz::Shortcut& shortcut) override {
      ASSERT_NE(other, nullptr) << "no X display";
      keycode = XKeysymToKeycode(other, shortcut.key);
      mask = 0;
      if (shortcut.modifiers & rz::modifier::Shift) mask |= ShiftMask;
      if (shortcut.modifiers & rz::modifier::Control) mask |= ControlMask;
      if (shortcut.modifiers & rz::modifier::Alt) mask |= Mod1Mask;
      if (shortcut.modifiers & rz::modifier::Super) mask |= Mod4Mask;
      XGrabKey(other, static_cast<int>(keycode), mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
      XSync(other, False);
    }
    void release_shortcut() override {
      XUngrabKey(other, static_cast<int>(keycode), mask, DefaultRootWindow(other));
      XSync(other, False);
    }
  };

  rz::contract::ContractDesktop& desktop() { return desktop_; }
  Desktop desktop_;
};

RZ_SHELL_CONTRACT_TESTS(GtkContract)

}  // namespace
