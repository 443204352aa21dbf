// The status item's picture (colour choice, dimming) and its two check marks.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core_fixture.h"
#include "roam_fixture.h"
#include "tray/tray.h"
#include "windows/followers.h"
#include "windows/roam_state.h"
#include "windows/tray_checks.h"
#include "windows/tray_picture.h"
#include "windows/zibo_state.h"

namespace rz {
// Declared here so the tests can read the raw embedded PNG bytes for a stem and compare them with
// what the code under test draws; an empty optional means no picture with that stem is embedded.
std::optional<std::span<const uint8_t>> tray_picture(std::string_view stem);
}

namespace {

using rz::HeadlessApp;
using rz::Image;
using rz::Json;
using rz::testing::started_desktop;

// Decodes the embedded picture for a stem and throws on a missing stem or a decode error, so a
// test fails loudly instead of comparing against an empty image.
Image embedded(const std::string& stem) {
  auto bytes = rz::tray_picture(stem);
  if (!bytes) throw std::runtime_error("no embedded picture " + stem);
  auto image = rz::image_decode_png(*bytes);
  if (!image) throw std::runtime_error(image.error());
  return *image;
}

// Leaves the guarded value poisoned: an exception thrown while the guard is held is caught at
// once, and the assertion then checks that Guarded recorded the failure.
template <class T>
void poison(rz::Guarded<T>& guarded) {
  try {
    auto guard = guarded.lock_ignoring_poison();
    throw std::runtime_error("failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(guarded.poisoned());
}

// Starts a headless desktop and builds the status item, throwing with the builder's error so a
// setup failure is not mistaken later for a picture mismatch.
std::unique_ptr<HeadlessApp> desktop_with_tray() {
  auto app = started_desktop();
  if (auto built = rz::build_tray(*app); !built) throw std::runtime_error(built.error());
  return app;
}

// Dereferences the "main" status item without a check, so it may only be called on an app that
// went through desktop_with_tray.
Image tray_picture_shown(const HeadlessApp& app) { return app.tray("main")->icon; }

// Pins dimmed_alpha. The table covers full opacity, middle values and the smallest inputs (3 gives
// 0, 4 gives 1), and the loop checks that none of the 256 alpha values comes out above 71.
TEST(TrayIconImage, DimmingFigures) {
  struct Case {
    uint8_t alpha, dimmed;
  };
  const Case cases[] = {{255, 71}, {128, 35}, {100, 28}, {3, 0}, {0, 0}, {4, 1}, {254, 71}};
  // The int() casts make gtest print numbers instead of uint8_t characters, and the streamed alpha
  // names the failing input.
  for (const Case& c : cases) EXPECT_EQ(int(rz::dimmed_alpha(c.alpha)), int(c.dimmed)) << int(c.alpha);
  for (int a = 0; a <= 255; ++a) EXPECT_LE(int(rz::dimmed_alpha(static_cast<uint8_t>(a))), 71) << a;
}

// Only exact, case-sensitive colour names choose their own picture. "Mint", " mint", "purple", the
// empty string and even the stem "tray-mint" all fall back to yellow, and every result is 36 by
// 36.
TEST(TrayIconImage, PicksThePictureByExactName) {
  // The pictures must differ, or the choice below would prove nothing.
  ASSERT_NE(embedded("tray-mint").rgba, embedded("tray-yellow").rgba);
  struct Case {
    const char* color;
    const char* stem;
  };
  const Case cases[] = {
      {"yellow", "tray-yellow"}, {"orange", "tray-orange"}, {"pink", "tray-pink"}, {"blue", "tray-blue"},
      {"mint", "tray-mint"},     {"Mint", "tray-yellow"},   {"purple", "tray-yellow"}, {"", "tray-yellow"},
      {" mint", "tray-yellow"},  {"tray-mint", "tray-yellow"},
  };
  for (const Case& c : cases) {
    auto image = rz::tray_icon_image(c.color, false);
    ASSERT_TRUE(image) << c.color << ": " << image.error();
    EXPECT_EQ(image->width, 36u) << c.color;
    EXPECT_EQ(image->height, 36u) << c.color;
    EXPECT_EQ(*image, embedded(c.stem)) << c.color;
  }
}

// Dimming changes only the alpha byte of each RGBA pixel, the byte at index 3 mod 4. Colour bytes
// stay equal, and each alpha equals dimmed_alpha of the plain picture's alpha.
TEST(TrayIconImage, DimmedKeepsColourChannelsAndScalesAlpha) {
  for (const char* color : {"yellow", "pink"}) {
    const Image plain = *rz::tray_icon_image(color, false);
    const Image dimmed = *rz::tray_icon_image(color, true);
    ASSERT_EQ(dimmed.width, plain.width);
    ASSERT_EQ(dimmed.height, plain.height);
    ASSERT_EQ(dimmed.rgba.size(), plain.rgba.size());
    bool any_opaque = false;
    for (size_t i = 0; i < plain.rgba.size(); ++i) {
      if (i % 4 == 3) {
        any_opaque = any_opaque || plain.rgba[i] == 255;
        EXPECT_EQ(int(dimmed.rgba[i]), int(rz::dimmed_alpha(plain.rgba[i]))) << color << " byte " << i;
        EXPECT_LE(int(dimmed.rgba[i]), 71) << color << " byte " << i;
      } else {
        EXPECT_EQ(int(dimmed.rgba[i]), int(plain.rgba[i])) << color << " byte " << i;
      }
    }
    // Requires at least one fully opaque pixel, so the cap of 71 is really exercised rather than
    // met by a picture that was already faint.
    EXPECT_TRUE(any_opaque) << color;
  }
}

// Each case builds a fresh desktop, so the picture shown comes only from this call. The command
// replies JSON null, the picture follows the exact-name rule, and the text is stored as given,
// even "Mint" or the empty string.
TEST(SetZiboColor, RedrawsThePictureAndStoresTheTextUnchanged) {
  struct Case {
    const char* color;
    const char* stem;
  };
  const Case cases[] = {{"mint", "tray-mint"}, {"Mint", "tray-yellow"}, {"purple", "tray-yellow"}, {"", "tray-yellow"}};
  for (const Case& c : cases) {
    auto app = desktop_with_tray();
    auto reply = app->call("zibo", "set_zibo_color", {{"color", c.color}});
    ASSERT_TRUE(reply) << c.color << ": " << reply.error();
    EXPECT_EQ(*reply, Json(nullptr)) << c.color;
    EXPECT_EQ(tray_picture_shown(*app), embedded(c.stem)) << c.color;
    // lock() returns a result that can fail on a poisoned lock, hence two dereferences: one for
    // the result and one for the guard.
    EXPECT_EQ(**app->states().get<rz::ZiboColor>().color.lock(), c.color);
  }
}

// Once roaming has started and the walker shows in the menu bar, a colour change draws the dimmed
// version of the new picture, not the plain one.
TEST(SetZiboColor, WhileTheWalkerShowsInTheMenuBarTheNewPictureIsDimmed) {
  auto app = desktop_with_tray();
  ASSERT_TRUE(rz::start_roam(*app, rz::testing::fast_timing()));
  ASSERT_TRUE(app->call("roam", "roam_ready"));
  ASSERT_TRUE(rz::menu_bar_mode_showing(*app));

  ASSERT_TRUE(app->call("zibo", "set_zibo_color", {{"color", "blue"}}));
  EXPECT_EQ(tray_picture_shown(*app), *rz::tray_icon_image("blue", true));
  rz::testing::let_threads_end(*app);
}

// With no status item built, the command still succeeds, stores the name and writes nothing to
// stderr.
TEST(SetZiboColor, WithoutAStatusItemOnlyStoresTheName) {
  auto app = started_desktop();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(app->call("zibo", "set_zibo_color", {{"color", "pink"}}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(**app->states().get<rz::ZiboColor>().color.lock(), "pink");
}

// After the colour lock is poisoned, set_zibo_color fails with the poison message and changes
// neither the stored colour nor the picture. refresh_tray_icon then cannot read the colour either
// and draws yellow.
TEST(SetZiboColor, PoisonedColourLock) {
  auto app = desktop_with_tray();
  ASSERT_TRUE(app->call("zibo", "set_zibo_color", {{"color", "mint"}}));
  auto& color = app->states().get<rz::ZiboColor>().color;
  poison(color);

  // The command fails and stores nothing...
  auto reply = app->call("zibo", "set_zibo_color", {{"color", "pink"}});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "poisoned lock: another task failed inside");
  // Now that lock() refuses, the stored value can only be read through lock_ignoring_poison.
  EXPECT_EQ(*color.lock_ignoring_poison(), "mint");
  EXPECT_EQ(tray_picture_shown(*app), embedded("tray-mint"));

  // ...and a refresh falls back to the initial colour.
  rz::refresh_tray_icon(*app, false);
  EXPECT_EQ(tray_picture_shown(*app), embedded("tray-yellow"));
}

// The dimmed state comes from the caller's flag, not from any roaming state: true draws the dimmed
// orange, false the plain one, both using the colour the command stored.
TEST(RefreshTrayIcon, FollowsTheStoredColourAndTheDimmedFlag) {
  auto app = desktop_with_tray();
  ASSERT_TRUE(app->call("zibo", "set_zibo_color", {{"color", "orange"}}));
  rz::refresh_tray_icon(*app, true);
  EXPECT_EQ(tray_picture_shown(*app), *rz::tray_icon_image("orange", true));
  rz::refresh_tray_icon(*app, false);
  EXPECT_EQ(tray_picture_shown(*app), embedded("tray-orange"));
}

// Without a status item, a refresh neither logs anything nor creates one.
TEST(RefreshTrayIcon, WithoutAStatusItemDoesNothing) {
  auto app = started_desktop();
  testing::internal::CaptureStderr();
  rz::refresh_tray_icon(*app, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(app->tray("main"));
}

struct Marks {
  bool desktop, menu_bar;
  bool operator==(const Marks&) const = default;
};

// Reads the live checked flags of the two menu items recorded in TrayChecks; get<> expects
// build_tray to have run.
Marks marks(const HeadlessApp& app) {
  const auto& checks = app.states().get<rz::TrayChecks>();
  return {checks.desktop->checked.load(), checks.menu_bar->checked.load()};
}

// The menu-bar mark follows roaming alone. The desktop mark is set only when not roaming and the
// window counts as shown, and a missing window or a failing visibility query counts as shown. No
// case logs anything.
TEST(SyncTrayChecks, MarksFollowVisibilityAndMenuBarMode) {
  enum class Zibo { Shown, Hidden, Missing, QueryFails };
  struct Case {
    const char* name;
    Zibo zibo;
    bool roaming;
    Marks want;
  };
  const Case cases[] = {
      {"shown on the desktop", Zibo::Shown, false, {true, false}},
      {"hidden, menu-bar mode off", Zibo::Hidden, false, {false, false}},
      {"shown while roaming", Zibo::Shown, true, {false, true}},
      {"hidden while roaming", Zibo::Hidden, true, {false, true}},
      {"window missing counts as shown", Zibo::Missing, false, {true, false}},
      {"window missing while roaming", Zibo::Missing, true, {false, true}},
      {"failed query counts as shown", Zibo::QueryFails, false, {true, false}},
  };
  for (const Case& c : cases) {
    auto app = desktop_with_tray();
    // Start from the opposite marks so every case has to set both.
    ASSERT_TRUE(rz::menu_item_set_checked(app->states().get<rz::TrayChecks>().desktop, !c.want.desktop));
    ASSERT_TRUE(rz::menu_item_set_checked(app->states().get<rz::TrayChecks>().menu_bar, !c.want.menu_bar));
    auto zibo = rz::shell_get_window(*app, "zibo");
    ASSERT_TRUE(zibo);
    switch (c.zibo) {
      case Zibo::Shown: ASSERT_TRUE(rz::shell_show_window(*zibo)); break;
      case Zibo::Hidden: ASSERT_TRUE(rz::shell_hide_window(*zibo)); break;
      case Zibo::Missing: app->remove_window("zibo"); break;
      case Zibo::QueryFails:
        // The window is hidden first, so a desktop mark of true can only come from the failed
        // query being treated as shown.
        ASSERT_TRUE(rz::shell_hide_window(*zibo));
        app->fail_window_ops("zibo", "the window server went away");
        break;
    }
    // Roaming is set directly on the Roam state, without calling start_roam.
    app->states().get<rz::Roam>().roaming.store(c.roaming);
    testing::internal::CaptureStderr();
    rz::sync_tray_checks(*app);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(marks(*app), c.want) << c.name;
  }
}

// Before build_tray there is no TrayChecks. The sync must pass silently and create neither the
// state nor a status item.
TEST(SyncTrayChecks, BeforeTheStatusItemExistsDoesNothing) {
  auto app = started_desktop();
  ASSERT_EQ(app->states().try_get<rz::TrayChecks>(), nullptr);
  testing::internal::CaptureStderr();
  rz::sync_tray_checks(*app);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(app->states().try_get<rz::TrayChecks>(), nullptr);
  EXPECT_FALSE(app->tray("main"));
}

}  // namespace
