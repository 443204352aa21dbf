// What the desktop tells about its menu bar beyond the monitors: the windows other programs show
// on screen (their status items among them) and the menus of the program in front, which the
// program may read only once the user trusts it. Desktops that cannot tell answer none.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace rz {

class App;

// One on-screen window as the desktop's window list gives it, front to back. A field the list
// lacks, or holds in a form that cannot be read as a number, is none. Bounds in logical points.
struct ScreenWindow {
  std::optional<int64_t> layer;  // the window level; status items sit at 25
  std::optional<int64_t> owner_pid;
  std::optional<double> x, y, width, height;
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

}  // namespace rz
