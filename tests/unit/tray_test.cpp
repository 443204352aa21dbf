// The status item and its menu as the setup hook builds them, and the menu handler.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "tray/tray.h"
#include "windows/tray_checks.h"
#include "windows/tray_picture.h"
#include "windows/zibo_state.h"

namespace {

using rz::MenuItemKind;
using rz::testing::started_desktop;

// build_tray lays out eight entries in this order. Every entry is enabled, and only "Zibo on
// Desktop" starts checked.
TEST(BuildTray, EightRowsInMenuOrder) {
  auto app = started_desktop();
  ASSERT_TRUE(rz::build_tray(*app));
  auto tray = app->tray("main");
  ASSERT_TRUE(tray);

  struct Row {
    const char* id;
    const char* text;
    MenuItemKind kind;
    bool checked;
  };
  // The quit entry's id is the shell's own, not one the program handles.
  const Row rows[] = {
      {"reminders", "Reminders", MenuItemKind::Plain, false},
      {"timer", "Timer", MenuItemKind::Plain, false},
      {"zibo_desktop", "Zibo on Desktop", MenuItemKind::Check, true},
      {"zibo_menubar", "Zibo in Menu Bar", MenuItemKind::Check, false},
      {"settings", "Settings", MenuItemKind::Plain, false},
      {"updates", "Check for Updates\xE2\x80\xA6", MenuItemKind::Plain, false},
      {nullptr, "", MenuItemKind::Separator, false},
      {nullptr, "Quit Ruvelo Zibo", MenuItemKind::Quit, false},
  };
  ASSERT_EQ(tray->items.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& item = *tray->items[i];
    // The separator and the quit entry have no id given here, so their ids are not compared.
    if (rows[i].id) {
      EXPECT_EQ(item.id, rows[i].id) << i;
    }
    EXPECT_EQ(item.text, rows[i].text) << i;
    EXPECT_EQ(item.kind, rows[i].kind) << i;
    EXPECT_TRUE(item.enabled) << i;
    EXPECT_EQ(item.checked.load(), rows[i].checked) << i;
  }
}

// Whatever colour is stored, build_tray draws the plain yellow picture as a full-colour image
// rather than a template. It also opens the menu on left click and records the third and fourth
// menu items as the two check marks.
TEST(BuildTray, StatusItemAttributesAndTrayChecks) {
  auto app = started_desktop();
  // Even with another colour stored, the first picture is yellow.
  **app->states().get<rz::ZiboColor>().color.lock() = "pink";
  ASSERT_TRUE(rz::build_tray(*app));
  auto tray = app->tray("main");
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->icon, *rz::tray_icon_image("yellow", false));
  EXPECT_FALSE(tray->icon_is_template);
  EXPECT_EQ(tray->tooltip, "Ruvelo Zibo");
  EXPECT_TRUE(tray->menu_on_left_click);
  EXPECT_TRUE(rz::tray_by_id(*app, "main"));

  const auto* checks = app->states().try_get<rz::TrayChecks>();
  ASSERT_NE(checks, nullptr);
  // The items are compared as the same objects, so a check mark changed through TrayChecks changes
  // the menu that is shown.
  EXPECT_EQ(checks->desktop, tray->items[2]);
  EXPECT_EQ(checks->menu_bar, tray->items[3]);
}

// A second build_tray fails on the duplicate id and leaves the TrayChecks from the first call at
// the same address.
TEST(BuildTray, AFailingStatusItemStopsBeforeTrayChecks) {
  auto app = started_desktop();
  ASSERT_TRUE(rz::build_tray(*app));
  const auto* first = app->states().try_get<rz::TrayChecks>();
  // A second status item with the same id is refused; nothing is registered a second time.
  auto again = rz::build_tray(*app);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a status item with id 'main' already exists");
  EXPECT_EQ(app->states().try_get<rz::TrayChecks>(), first);
}

// The last menu entry quits through the shell: choosing it requests a quit and logs nothing.
TEST(OnTrayMenu, QuitEntryQuitsWithoutTheHandler) {
  auto app = started_desktop();
  ASSERT_TRUE(rz::build_tray(*app));
  const std::string quit_id = app->tray("main")->items.back()->id;
  testing::internal::CaptureStderr();
  app->choose_tray_item(quit_id);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(app->quit_requested());
}

}  // namespace
