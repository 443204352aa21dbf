// Windows at the status-item level (25) lie over the desktop's panels and must stay above them.
// They are docks themselves: window managers keep ordinary windows out of the panels' bands
// (openbox moved such a strip below a top panel), but let docks lie there. Docks share one layer
// (with keep-above windows, on openbox), where the later raised wins: so such a window is raised
// over the other docks whenever it maps and whenever the window manager restacks (a panel raised
// by a click, a new panel). Main thread only.
#pragma once

#include <set>
#include <string>

namespace rz {

class GtkApp;
struct GtkWindowEntry;

class X11Stacking {
 public:
  explicit X11Stacking(GtkApp& app) : app_(app) {}
  ~X11Stacking();
  X11Stacking(const X11Stacking&) = delete;
  X11Stacking& operator=(const X11Stacking&) = delete;

  // From now on (or no longer) keeps the window above every other dock while it is mapped.
  void keep_over_panels(GtkWindowEntry& entry, bool keep);
  // Raises the window over the docks when one of them lies above it.
  void raise_over_panels(GtkWindowEntry& entry);
  // The window manager's stacking changed.
  void restacked();

 private:
  GtkApp& app_;
  std::set<std::string> labels_;
  void* root_ = nullptr;  // GdkWindow* with our filter, once installed
};

// The level at which a window is kept over the panels.
inline constexpr int kOverPanelsLevel = 25;

}  // namespace rz
