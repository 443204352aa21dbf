// What the desktop tells about its menu bar beyond the monitors: the windows other programs show
// on screen (their status items among them) and the menus of the program in front, which the
// program may read only once the user trusts it. Desktops that cannot tell answer none.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/types.h"

namespace rz {

class App;

// One on-screen window as the desktop's window list gives it, front to back. A field the list
// lacks, or holds in a form that cannot be read as a number, is none. Bounds in logical points.
struct ScreenWindow {
  std::optional<int64_t> layer;  // the window level; status items sit at 25
  std::optional<int64_t> owner_pid;
  std::optional<double> x, y, width, height;
};

// A panel of the desktop: a dock that reserves a band along one edge of the screen (its strut),
// where it lies, in physical pixels of the desktop's global coordinates.
enum class PanelEdge { Top, Bottom, Left, Right };
struct ScreenPanel {
  PanelEdge edge = PanelEdge::Top;
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  bool operator==(const ScreenPanel&) const = default;
};

// One top-level entry of the front program's menu bar; each value is none when it cannot be read.
struct MenuBarEntry {
  std::optional<double> x;
  std::optional<double> width;
};

// None when the desktop gives no window list. Answered on the calling thread.
std::optional<std::vector<ScreenWindow>> shell_on_screen_windows(App& app);
// Whether the program may read other programs' menus; with `prompt` the desktop asks the user.
bool shell_accessibility_trusted(App& app, bool prompt);
// The front program's menu bar entries; none when a level of it cannot be read.
std::optional<std::vector<MenuBarEntry>> shell_front_menu_bar(App& app);
// The desktop's panels, in no particular order; none when the desktop does not tell, and then the
// monitors' work areas say where their menu bars are. Asked on the main thread.
Result<std::optional<std::vector<ScreenPanel>>> shell_screen_panels(App& app);

// The monitor with the work area its own panels leave: its bounds less the band each panel that
// lies over it covers along its edge. A desktop's one work area for the whole screen is right
// for a single monitor only. An area the panels would leave empty keeps the monitor's own.
DisplayInfo with_work_area_of_panels(DisplayInfo monitor, const std::vector<ScreenPanel>& panels);

}  // namespace rz
