// Window geometry: the clamp into a work area, monitors by point, the monitor under the mascot
// and logical rectangles of monitors and windows with their own scale factors.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "windows/geometry.h"

namespace {

using rz::DisplayInfo;
using rz::LogicalRect;
using rz::testing::main_monitor;
using rz::testing::monitor;

TEST(ClampIntoMonitor, KeepsTheMarginShrinksItWhenTightPinsWhenTooLarge) {
  struct Case {
    const char* name;
    LogicalRect area;
    double box, x, y, margin;
    double want_x, want_y;
  };
  // The work area of the default 1440 x 900 monitor below its 25-point bar, so it ends at x 1440
  // and y 900.
  const LogicalRect work{0, 25, 1440, 875};
  // The margin is kept where it fits. When the free space is less than twice the margin, the inset
  // becomes half the free space, and a box at least as large as the area pins to the area's
  // top-left. Corner: 1440-100-126=1214 and 900-100-126=674. Small area: 200-126=74 leaves 37 a
  // side, giving x 37 and y 25+37=62.
  const Case cases[] = {
      {"inside stays", work, 126, 500, 300, 100, 500, 300},
      {"bottom-right corner moves 100 in", work, 126, 1314, 774, 100, 1214, 674},
      {"left of the area", work, 126, -50, 300, 100, 100, 300},
      {"above the area", work, 126, 500, 0, 100, 500, 125},
      {"larger box near the corner", work, 180, 1300, 800, 100, 1160, 620},
      {"small area centres", {0, 25, 200, 200}, 126, 1000, -1000, 100, 37, 62},
      {"box larger than the area pins to its top-left", {0, 25, 200, 200}, 300, 500, 500, 100, 0, 25},
      {"box exactly the area", {0, 25, 200, 200}, 200, 50, 50, 100, 0, 25},
      {"margin 0 only keeps inside", work, 74, 1400, 10, 0, 1366, 25},
      {"margin 0 leaves an inside box alone", work, 74, 3, 26, 0, 3, 26},
  };
  for (const Case& c : cases) {
    // The same side is passed for width and height here; the next test gives the two axes
    // different sides.
    const auto [x, y] = rz::clamp_into_monitor(c.area, c.box, c.box, c.x, c.y, c.margin);
    EXPECT_DOUBLE_EQ(x, c.want_x) << c.name;
    EXPECT_DOUBLE_EQ(y, c.want_y) << c.name;
  }
}

TEST(ClampIntoMonitor, AxesUseTheirOwnBoxSide) {
  // A wide, flat box: the x inset shrinks, the y inset keeps the full margin.
  const auto [x, y] = rz::clamp_into_monitor({0, 0, 300, 900}, 200, 20, 0, 0, 100);
  // The free width 300-200=100 gives an inset of 50, while the free height 900-20 leaves room for
  // the full 100.
  EXPECT_DOUBLE_EQ(x, 50);
  EXPECT_DOUBLE_EQ(y, 100);
}

TEST(LogicalMonitor, DividesEachMonitorByItsOwnScaleFactor) {
  // Pixels 2880,0,2880,1800 at scale 2 become points 1440,0,1440,900, and the work area
  // 2880,50,2880,1610 becomes 1440,25,1440,805.
  const DisplayInfo retina = monitor("retina", 2880, 0, 2880, 1800, 2880, 50, 2880, 1610, 2.0);
  EXPECT_EQ(rz::logical_bounds(retina), (LogicalRect{1440, 0, 1440, 900}));
  EXPECT_EQ(rz::logical_work_area(retina), (LogicalRect{1440, 25, 1440, 805}));
  EXPECT_EQ(rz::logical_work_area(main_monitor()), (LogicalRect{0, 25, 1440, 875}));
}

TEST(MonitorAtPoint, HalfOpenBoundsAndThePrimaryFallback) {
  const DisplayInfo left = main_monitor();
  const DisplayInfo right = monitor("right", 1440, 0, 1920, 1080, 1440, 0, 1920, 1080);
  struct Case {
    const char* name;
    std::optional<size_t> primary;
    double x, y;
    std::string want;  // monitor name or the error text
  };
  // Bounds are half-open, so x 1440 belongs to the right monitor and 3360 (1440+1920) to neither.
  // A point outside every monitor falls back to the primary index, and with no primary the call
  // fails with the text given as want.
  const Case cases[] = {
      {"inside the left one", 0, 100, 100, "main"},
      {"the shared edge belongs to the right one", 0, 1440, 100, "right"},
      {"just left of the edge", 0, 1439.5, 100, "main"},
      {"the menu bar counts: full bounds, not the work area", 1, 10, 5, "main"},
      {"the right edge of the last monitor: none there, primary", 0, 3360, 100, "main"},
      {"below every monitor, primary is the right one", 1, 100, 2000, "right"},
      {"nowhere and no primary", std::nullopt, -50, 300, "no monitor available"},
  };
  for (const Case& c : cases) {
    // A fresh app per case lets each case set its own primary index.
    auto app = rz::HeadlessApp::create(rz::testing::quiet_builder());
    app->set_monitors({left, right}, c.primary);
    auto found = rz::monitor_at_point(*app, c.x, c.y);
    EXPECT_EQ(found ? found->name : found.error(), c.want) << c.name;
  }
}

TEST(MonitorAtPoint, ComparesInLogicalPoints) {
  // A scale-2 monitor of 2880 x 1800 pixels covers 1440 x 900 points.
  auto app = rz::HeadlessApp::create(rz::testing::quiet_builder());
  // The retina monitor covers points 0 to 1440, while the side monitor at scale 1 starts at 2880,
  // leaving a gap between them.
  app->set_monitors({monitor("retina", 0, 0, 2880, 1800, 0, 50, 2880, 1750, 2.0),
                     monitor("side", 2880, 0, 1000, 1000, 2880, 0, 1000, 1000, 1.0)},
                    std::nullopt);
  auto inside = rz::monitor_at_point(*app, 1400, 850);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->name, "retina");
  // 2000 points lies past the retina monitor's logical width and before the side one's start.
  EXPECT_EQ(rz::monitor_at_point(*app, 2000, 100).error(), "no monitor available");
}

TEST(WindowGeometry, OuterRectInPointsAndTheMonitorUnderTheMascot) {
  auto app = rz::testing::started_desktop({monitor("retina", 0, 0, 2880, 1800, 0, 50, 2880, 1750, 2.0)});
  auto zibo = rz::window_by_label(*app, "zibo");
  ASSERT_TRUE(zibo);
  // The window is placed at 300,200 in points. Its outer rectangle reports 126 x 126 points even
  // on the scale-2 monitor, and that monitor is found under the mascot.
  ASSERT_TRUE(rz::set_window_position(*zibo, 300, 200));
  auto rect = rz::logical_outer_rect(*zibo);
  ASSERT_TRUE(rect);
  EXPECT_EQ(*rect, (LogicalRect{300, 200, 126, 126}));
  auto under = rz::monitor_under_zibo(*app, *zibo);
  ASSERT_TRUE(under);
  EXPECT_EQ(under->name, "retina");
}

TEST(WindowGeometry, MissingWindowAndFailingQueries) {
  auto app = rz::testing::started_desktop();
  EXPECT_EQ(rz::window_by_label(*app, "badge").error(), "window 'badge' does not exist");
  auto zibo = rz::window_by_label(*app, "zibo");
  ASSERT_TRUE(zibo);
  // Failures are injected per window, so an absent label and a window whose queries fail report
  // different errors.
  app->fail_window_ops("zibo", "the window server is gone");
  EXPECT_EQ(rz::logical_outer_rect(*zibo).error(), "the window server is gone");
}

}  // namespace
