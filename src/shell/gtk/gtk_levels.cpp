// Stacking of keep-above windows by level. X11 has a single "above" layer, in which the window
// manager puts the window raised last on top; so a window of a higher level is raised again
// whenever a lower one is mapped, focused or clicked. Always on top is the floating level, 3: the
// emote overlay at 2 stays above normal windows and below the mascot and the badge, and the
// menu-bar strip at 25 above them all.
#include <algorithm>

#include "shell/gtk/gtk_app.h"

namespace rz {
namespace {

constexpr int kFloatingLevel = 3;

int stacking_rank(const GtkWindowEntry& entry) {
  if (entry.level != 0) return entry.level;
  return entry.attrs.always_on_top ? kFloatingLevel : 0;
}

}  // namespace

void GtkApp::keep_levels_above(const GtkWindowEntry& raised) {
  const int rank = stacking_rank(raised);
  if (rank < 1) return;  // normal windows stay below the keep-above layer anyway
  std::vector<GtkWindowEntry*> higher;
  for (const std::string& label : window_order_) {
    GtkWindowEntry* other = entry(label);
    if (other && other != &raised && stacking_rank(*other) > rank &&
        gtk_widget_get_mapped(GTK_WIDGET(other->window)))
      higher.push_back(other);
  }
  std::stable_sort(higher.begin(), higher.end(),
                   [](const GtkWindowEntry* a, const GtkWindowEntry* b) { return stacking_rank(*a) < stacking_rank(*b); });
  // Lowest first, so that the highest level ends on top. Raising moves no focus.
  for (GtkWindowEntry* other : higher) gdk_window_raise(gtk_widget_get_window(GTK_WIDGET(other->window)));
}

}  // namespace rz
