// Windows of the headless desktop: logical geometry on scripted monitors, the window hooks, and
// the Moved/Resized events their changes raise.
#include "shell/headless/headless.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "shell/backend.h"

namespace rz {
namespace {

// The maximum is applied first and the minimum second, so the minimum wins when they conflict:
// value 50, min 100, max 80 gives 80, then 100.
double clamp_side(double value, std::optional<double> min, std::optional<double> max) {
  if (max) value = std::min(value, *max);
  if (min) value = std::max(value, *min);
  return value;
}


}  // namespace

// --- geometry ---------------------------------------------------------------------------------

const DisplayInfo* HeadlessApp::monitor_holding(const HeadlessWindow& w) const {
  // Uses the window's centre in logical points. A monitor's bounds are physical pixels divided by
  // its own scale, and a scale of zero or less counts as 1. A monitor at x 2880 with scale 2
  // starts at logical 1440. Each range is half-open, so a centre on a shared edge belongs to the
  // right or lower monitor.
  const double cx = w.x + w.width * 0.5, cy = w.y + w.height * 0.5;
  for (const DisplayInfo& m : monitors_) {
    const double s = m.scale_factor > 0 ? m.scale_factor : 1.0;
    const double left = m.position.x / s, top = m.position.y / s;
    if (cx >= left && cx < left + m.size.width / s && cy >= top && cy < top + m.size.height / s) return &m;
  }
  // Null when the centre lies on no monitor, for example a window dragged off every screen.
  return nullptr;
}

// Falls back from the monitor under the centre to the primary monitor (only if its index is in
// range), and then to 1.
double HeadlessApp::scale_of(const HeadlessWindow& w) const {
  if (const DisplayInfo* m = monitor_holding(w)) return m->scale_factor;
  if (primary_ && *primary_ < monitors_.size()) return monitors_[*primary_].scale_factor;
  return 1.0;
}

PhysicalPosition HeadlessApp::physical_position(const HeadlessWindow& w) const {
  const double s = scale_of(w);
  // Logical points times the scale, rounded half away from zero: x 100.25 at scale 2 is 200.5,
  // which becomes 201.
  return {static_cast<int32_t>(std::lround(w.x * s)), static_cast<int32_t>(std::lround(w.y * s))};
}

PhysicalSize HeadlessApp::physical_size(const HeadlessWindow& w) const {
  const double s = scale_of(w);
  // Negative products are clamped to 0 before the unsigned cast, so a negative width never wraps
  // to a huge size.
  return {static_cast<uint32_t>(std::max(0L, std::lround(w.width * s))),
          static_cast<uint32_t>(std::max(0L, std::lround(w.height * s)))};
}

// The caller must hold mutex_, must have already changed w, and must pass the physical geometry
// read before the change. The label must exist, or at throws. The scale is recomputed because the
// move may have put the centre on another monitor. An event is queued only when a change shows in
// whole physical pixels, so a sub-pixel move queues nothing.
void HeadlessApp::geometry_changed(const std::string& label, PhysicalPosition old_position, PhysicalSize old_size) {
  HeadlessWindow& w = windows_.at(label);
  w.scale_factor = scale_of(w);
  const PhysicalPosition position = physical_position(w);
  const PhysicalSize size = physical_size(w);
  if (position != old_position) {
    pending_.push_back({label, window_event(WindowEventKind::Moved)});
    // The queued event is filled in after the push, through back().
    pending_.back().event.position = position;
  }
  if (size != old_size) {
    pending_.push_back({label, window_event(WindowEventKind::Resized)});
    pending_.back().event.size = size;
  }
}

// --- App hooks: windows -----------------------------------------------------------------------

Status HeadlessApp::check_failure(const std::string& label) const {
  // An injected failure for this label comes first. Otherwise the entry under the empty label is
  // checked, and it fails every window that has no entry of its own.
  if (auto it = failures_.find(label); it != failures_.end()) return fail(it->second);
  if (auto it = failures_.find(""); it != failures_.end()) return fail(it->second);
  return ok();
}

// Takes no lock, so the caller must hold mutex_. The pointer stays valid only until windows_
// changes.
HeadlessWindow* HeadlessApp::find(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

bool HeadlessApp::has_window_impl(const std::string& label) {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

Status HeadlessApp::create_window_impl(const WindowSpec& attrs) {
  std::lock_guard lock(mutex_);
  // A Status converts to false on error. The injected failure, a duplicate label and a missing
  // parent are each rejected before anything is stored.
  if (Status failed = check_failure(attrs.label); !failed) return failed;
  if (windows_.contains(attrs.label)) return fail(fmt::format("a window with label '{}' already exists", attrs.label));
  if (attrs.parent && !windows_.contains(*attrs.parent)) return window_missing_error(*attrs.parent);
  HeadlessWindow w;
  w.attrs = attrs;
  // The requested size is clamped the same way set_window_size_impl clamps later sizes.
  w.width = clamp_side(attrs.width, attrs.min_width, attrs.max_width);
  w.height = clamp_side(attrs.height, attrs.min_height, attrs.max_height);
  // An explicit place is used only when both x and y are given. Otherwise, if asked, the window is
  // centred on the primary work area in logical points. A work area at (0,50), 2880x1700 at scale
  // 2 is left 0, top 25, 1440x850, so a 400x300 window goes to (520,300).
  if (attrs.x && attrs.y) {
    w.x = *attrs.x;
    w.y = *attrs.y;
  } else if (attrs.center && primary_ && *primary_ < monitors_.size()) {
    const DisplayInfo& m = monitors_[*primary_];
    const double s = m.scale_factor > 0 ? m.scale_factor : 1.0;
    w.x = m.work_position.x / s + (m.work_size.width / s - w.width) / 2;
    w.y = m.work_position.y / s + (m.work_size.height / s - w.height) / 2;
  }
  w.visible = attrs.visible;
  // A deferred page stays unloaded only while the window is hidden; show_window_impl or
  // load_page_impl loads it later.
  w.page_loaded = !attrs.defer_page || attrs.visible;
  w.focused = attrs.visible && attrs.focused && attrs.focusable;
  // A window takes focus only if it is visible, asks for focus and can be focused. Taking focus
  // clears every other window's focus, which keeps at most one window focused.
  if (w.focused)
    for (auto& [label, other] : windows_) other.focused = false;
  // Computed only after the position is settled, since the scale depends on the monitor under the
  // centre.
  w.scale_factor = scale_of(w);
  windows_.emplace(attrs.label, std::move(w));
  // order_ records creation order, alongside the map keyed by label.
  order_.push_back(attrs.label);
  return ok();
}

// The shape of every window operation: the lock, the injected failure, the window.
#define RZ_WINDOW_OR_FAIL(label)                                      \
  std::lock_guard lock(mutex_);                                       \
  if (Status failed = check_failure(label); !failed) return fail(failed.error()); \
  HeadlessWindow* w = find(label);                                    \
  if (!w) return window_missing_error(label)

Status HeadlessApp::show_window_impl(const std::string& label) {
  // The macro returns early with fail(...) or window_missing_error, so it works in functions
  // returning Status or any Result.
  RZ_WINDOW_OR_FAIL(label);
  w->visible = true;
  // Showing also loads a deferred page.
  w->page_loaded = true;
  return ok();
}

Status HeadlessApp::load_page_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  w->page_loaded = true;
  return ok();
}

Status HeadlessApp::hide_window_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  w->visible = false;
  // A hidden window gives up focus, but no other window gains it.
  w->focused = false;
  return ok();
}

Status HeadlessApp::unminimize_window_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  w->minimized = false;
  return ok();
}

Status HeadlessApp::focus_window_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  // Focus moves here exclusively, clearing every other window first.
  for (auto& [other_label, other] : windows_) other.focused = false;
  w->focused = true;
  return ok();
}

Status HeadlessApp::set_window_size_impl(const std::string& label, double width, double height) {
  RZ_WINDOW_OR_FAIL(label);
  // The old physical geometry must be read before w changes, so geometry_changed can compare
  // against it.
  const PhysicalPosition old_position = physical_position(*w);
  const PhysicalSize old_size = physical_size(*w);
  w->width = clamp_side(width, w->attrs.min_width, w->attrs.max_width);
  w->height = clamp_side(height, w->attrs.min_height, w->attrs.max_height);
  geometry_changed(label, old_position, old_size);
  return ok();
}

Status HeadlessApp::set_window_position_impl(const std::string& label, double x, double y) {
  RZ_WINDOW_OR_FAIL(label);
  const PhysicalPosition old_position = physical_position(*w);
  const PhysicalSize old_size = physical_size(*w);
  // The position is not clamped to any monitor, so a window can end up on none.
  w->x = x;
  w->y = y;
  geometry_changed(label, old_position, old_size);
  return ok();
}

Status HeadlessApp::set_ignore_cursor_events_impl(const std::string& label, bool ignore) {
  RZ_WINDOW_OR_FAIL(label);
  w->ignore_cursor_events = ignore;
  return ok();
}

Status HeadlessApp::set_window_level_impl(const std::string& label, int level) {
  RZ_WINDOW_OR_FAIL(label);
  w->level = level;
  return ok();
}

Status HeadlessApp::start_drag_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  // Only counts requests; no geometry changes and no event is queued.
  ++w->drags;
  return ok();
}

Result<bool> HeadlessApp::window_is_visible_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  return w->visible;
}

Result<PhysicalPosition> HeadlessApp::window_outer_position_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  return physical_position(*w);
}

Result<PhysicalSize> HeadlessApp::window_outer_size_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  return physical_size(*w);
}

Result<double> HeadlessApp::window_scale_factor_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  // Computed fresh from the current monitors rather than read from the stored w->scale_factor.
  return scale_of(*w);
}

Result<std::optional<DisplayInfo>> HeadlessApp::window_current_monitor_impl(const std::string& label) {
  RZ_WINDOW_OR_FAIL(label);
  const DisplayInfo* m = monitor_holding(*w);
  // A copy of the monitor, or none when the window's centre is on no monitor.
  return m ? std::optional<DisplayInfo>(*m) : std::nullopt;
}

#undef RZ_WINDOW_OR_FAIL

}  // namespace rz
