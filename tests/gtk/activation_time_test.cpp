// Window activations carry the time of the user's action, so that window managers which prevent
// focus stealing let them through: a hot-key press (which GDK never sees) and a second launch.
#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gtk_test_support.h"
#include "shell/gtk/gtk_user_time.h"

// After gtest and our headers: Xlib's macros (None, Status, Bool) clash with both.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

namespace rz::test {
namespace {

// The X server's clock now, read from the time stamp of a property change on a window of our own.
class ServerClock {
 public:
  ServerClock() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
  }
  ~ServerClock() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  uint32_t now() {
    const unsigned char byte = 0;
    XChangeProperty(display_, window_, XA_WM_NAME, XA_STRING, 8, PropModeReplace, &byte, 1);
    for (;;) {
      XEvent event;
      XWindowEvent(display_, window_, PropertyChangeMask, &event);
      if (event.type == PropertyNotify) return static_cast<uint32_t>(event.xproperty.time);
    }
  }

 private:
  Display* display_;
  ::Window window_ = 0;
};

void xdotool_key(const std::string& keys) {
  std::string command = "xdotool key " + keys;
  int status = 0;
  ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr));
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "xdotool failed";
}

TEST(ActivationTime, AHotKeyPressFocusesWithTheKeyEventsTime) {
  GtkApp& shared = app();
  ServerClock clock;
  ASSERT_TRUE(clock.ok()) << "no X display";
  auto shortcut = shortcut_parse("Alt+Shift+J");
  ASSERT_TRUE(shortcut) << shortcut.error();
  std::optional<guint32> focused_with;
  ASSERT_TRUE(shortcut_register(shared, *shortcut, [&](App& app, const Shortcut&, const ShortcutEvent& event) {
    if (event.state != ShortcutState::Pressed) return;
    auto window = shell_get_window(app, "app");
    ASSERT_TRUE(window);
    ASSERT_TRUE(shell_show_window(*window));
    ASSERT_TRUE(shell_focus_window(*window));
    focused_with = static_cast<GtkApp&>(app).last_activation_time();
  }));
  pump_for(100ms);

  const uint32_t before = clock.now();
  xdotool_key("alt+shift+j");
  ASSERT_TRUE(pump_until([&] { return focused_with.has_value(); }, 5s));
  const uint32_t after = clock.now();
  EXPECT_NE(*focused_with, 0u) << "the activation carried no time";
  EXPECT_GE(*focused_with, before);
  EXPECT_LE(*focused_with, after);

  // Outside the key's handling no time is left behind for later requests.
  EXPECT_EQ(shared.user_action_time(), 0u);
  EXPECT_TRUE(shortcut_unregister(shared, *shortcut));
  if (auto window = shell_get_window(shared, "app")) {
    EXPECT_TRUE(shell_hide_window(*window));
  }
  pump_for(100ms);
}

TEST(ActivationTime, TheLaunchTimeIsReadFromTheStartupNotificationId) {
  struct Row {
    const char* id;
    std::optional<uint32_t> time;
  };
  for (const Row& row : {Row{"launcher-42-host-ruvelozibo-0_TIME1234567", 1234567u}, Row{"_TIME4294967295", 4294967295u},
                         Row{"a_TIME1_TIME99", 99u}, Row{"no-time-here", std::nullopt}, Row{"x_TIME", std::nullopt},
                         Row{"x_TIME12ab", std::nullopt}, Row{"x_TIME0", std::nullopt},
                         Row{"x_TIME4294967296", std::nullopt}, Row{"", std::nullopt}}) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(startup_id_time(row.id), row.time);
  }
}

}  // namespace
}  // namespace rz::test
