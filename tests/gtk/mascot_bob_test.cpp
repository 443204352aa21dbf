// The mascot's bob on a real X server with openbox: the program's own builder and its real mascot
// page. The bob is drawn inside the page, so the window and the saved place never move with it.
// CTest runs this file once more with GDK_SCALE=2 on a larger screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "app/startup.h"
#include "gtk_test_support.h"
#include "shell/files.h"
#include "windows/zibo_state.h"

// After the program's headers: Xlib defines macros such as Status.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace rz {
[[maybe_unused]] static void PrintTo(const PhysicalPosition& p, std::ostream* os) { *os << p.x << "," << p.y; }
}  // namespace rz

namespace rz::test {
namespace {

// The top-left of the mascot's client window on the root, in physical pixels, as the X server has it.
PhysicalPosition x_origin(GtkApp& app) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(app.gtk_window("zibo")));
  Display* display = GDK_WINDOW_XDISPLAY(window);
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, GDK_WINDOW_XID(window), DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return PhysicalPosition{x, y};
}

// ziboX and ziboY as prefs.json holds them; null while none was saved.
Json saved_place(GtkApp& app) {
  auto dir = path_app_data_dir(app);
  if (!dir) return nullptr;
  std::ifstream file(*dir / "prefs.json");
  const Json stored = Json::parse(file, nullptr, false);
  if (stored.is_discarded() || !stored.contains("prefs")) return nullptr;
  const Json& prefs = stored["prefs"];
  if (!prefs.contains("ziboX") || !prefs["ziboX"].is_number()) return nullptr;
  return Json::array({prefs["ziboX"], prefs["ziboY"]});
}

// Records every transform the page gives the stage, from now on.
constexpr const char* kWatchStage = R"JS(
const stage = document.querySelector(".stage");
if (!stage) throw new Error("no stage");
window.__bob = [];
new MutationObserver(() => window.__bob.push([stage.style.transform, stage.className]))
  .observe(stage, { attributes: true, attributeFilter: ["style", "class"] });
return window.devicePixelRatio;
)JS";

TEST(MascotBob, TheWindowAndTheSavedPlaceStayWhileTheMascotBobs) {
  GtkApp& app = program_app();
  ASSERT_TRUE(pump_until([&] { return app.states().get<ZiboPlaced>().placed->load() && mapped(app, "zibo"); }, 30s));
  // The page saves the place the core picked 350 ms after the move.
  ASSERT_TRUE(pump_until([&] { return !saved_place(app).is_null(); }, 20s)) << "the page saved no place";
  pump_for(1s);
  const Json place = saved_place(app);
  const PhysicalPosition origin = x_origin(app);
  const auto outer = shell_window_outer_position(Window(app, "zibo"));
  ASSERT_TRUE(outer) << outer.error();

  auto scale = run_js(app, "zibo", kWatchStage);
  ASSERT_TRUE(scale && scale->is_number()) << (scale ? scale->dump() : scale.error());
  // The built-in water reminder has neither emoji nor picture: it plays the sweat bob for 20 s.
  ASSERT_TRUE(shell_emit_to(app, "zibo", "reminders:test", "water"));

  // 20 cycles of the sweat bob (850 ms each), with the window's place read all along.
  std::set<std::pair<int, int>> seen;
  const auto end = std::chrono::steady_clock::now() + 20 * 850ms;
  while (std::chrono::steady_clock::now() < end) {
    pump_for(10ms);
    const PhysicalPosition at = x_origin(app);
    seen.insert({at.x, at.y});
  }
  pump_for(500ms);  // past the save delay of any move

  auto steps = run_js(app, "zibo", "return window.__bob;");
  ASSERT_TRUE(steps && steps->is_array()) << (steps ? steps->dump() : steps.error());
  std::set<std::string> sweat_rises;
  for (const Json& step : *steps) {
    const std::string transform = step[0].get<std::string>(), classes = step[1].get<std::string>();
    if (classes.find("stage--sweat") != std::string::npos) sweat_rises.insert(transform);
  }
  // 3 % of a 126-point mascot: 4 device pixels at scale 1, 8 at scale 2, each a step of its own.
  const double ratio = scale->get<double>();
  if (const char* forced = std::getenv("GDK_SCALE")) {
    ASSERT_EQ(ratio, std::atof(forced)) << "the page's scale";
  }
  const int top = static_cast<int>(std::lround(126 * ratio * 0.03));
  std::set<std::string> want;
  for (int px = 0; px <= top; ++px) {
    const double css = px / ratio;
    want.insert(px == 0 ? "translateY(0px)" : fmt::format("translateY({}px)", -css));
  }
  EXPECT_EQ(sweat_rises, want) << "the page drew the sweat bob at other offsets";
  EXPECT_GE(steps->size(), 20u * 2 * static_cast<size_t>(top)) << "fewer steps than 20 cycles take";

  EXPECT_EQ(seen, (std::set<std::pair<int, int>>{{origin.x, origin.y}})) << "the mascot window moved during the bob";
  EXPECT_EQ(x_origin(app), origin);
  EXPECT_EQ(shell_window_outer_position(Window(app, "zibo")), *outer);
  EXPECT_EQ(saved_place(app), place) << "the saved place changed during the bob";
}

}  // namespace
}  // namespace rz::test
