// Monitors and the pointer. GDK speaks logical pixels; the shell answers in physical ones, each
// monitor scaled by its own factor.
#include <fmt/format.h>

#include "shell/gtk/gtk_app.h"
#include "shell/menu_bar.h"

namespace rz {

namespace {

// Scales logical GDK coordinates by an integer factor, so (100, 50) at scale 2 gives (200, 100).
PhysicalPosition physical(int x, int y, int scale) { return {x * scale, y * scale}; }

PhysicalSize physical_size(int width, int height, int scale) {
  // Negative sizes clamp to 0 before the unsigned cast, so they cannot wrap. At scale 2, a width
  // of -5 gives 0 and 640 gives 1280.
  return {static_cast<uint32_t>(std::max(0, width) * scale), static_cast<uint32_t>(std::max(0, height) * scale)};
}

// A monitor that is not found gets index 0, the same as the first monitor. The index is used only
// for gtk_display_info's fallback name.
int index_of(GdkDisplay* display, GdkMonitor* monitor) {
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i)
    if (gdk_display_get_monitor(display, i) == monitor) return i;
  return 0;
}

// GDK's work area on X11 is the screen-wide _NET_WORKAREA, given to the primary monitor only (the
// others get their whole bounds): the panels tell each monitor its own.
DisplayInfo with_panels(DisplayInfo info, const std::optional<std::vector<ScreenPanel>>& panels) {
  // With no panel list (no display, or a display other than X11), GDK's work area is kept as it
  // is.
  return panels ? with_work_area_of_panels(std::move(info), *panels) : info;
}

}  // namespace

DisplayInfo gtk_display_info(GdkMonitor* monitor, int index) {
  GdkRectangle bounds, work;
  gdk_monitor_get_geometry(monitor, &bounds);
  gdk_monitor_get_workarea(monitor, &work);
  // Clamped to at least 1, so a reported factor of 0 cannot zero every size and position.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  DisplayInfo info;
  // On X11 the model is the output's name ("HDMI-1"); some servers report none.
  const char* model = gdk_monitor_get_model(monitor);
  // An empty model string counts as missing too; the monitor at index 2 is then named "monitor 2".
  info.name = model && *model ? model : fmt::format("monitor {}", index);
  info.position = physical(bounds.x, bounds.y, scale);
  info.size = physical_size(bounds.width, bounds.height, scale);
  info.work_position = physical(work.x, work.y, scale);
  info.work_size = physical_size(work.width, work.height, scale);
  info.scale_factor = scale;
  return info;
}

// The panels are read again at most once a second of monotonic time, and a stamp of 0 means never
// read. For example, after a read at 5,000,000 µs, a call at 5,400,000 reuses the list and a call
// at 6,000,000 reads it again. The returned reference is to the cached member.
const std::optional<std::vector<ScreenPanel>>& GtkApp::panels_for_work_areas() {
  constexpr gint64 kFreshMicros = 1'000'000;
  const gint64 now = g_get_monotonic_time();
  if (work_area_panels_read_ == 0 || now - work_area_panels_read_ >= kFreshMicros) {
    work_area_panels_ = screen_panels_impl();
    work_area_panels_read_ = now;
  }
  return work_area_panels_;
}

Result<GdkDisplay*> GtkApp::display() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("no display is open");
  return display;
}

Result<std::vector<DisplayInfo>> GtkApp::available_monitors_impl() {
  return on_main(*this, [&]() -> Result<std::vector<DisplayInfo>> {
    auto shown = display();
    if (!shown) return fail(shown.error());
    std::vector<DisplayInfo> monitors;
    // The panels are read once before the loop, so every monitor in one answer is corrected by the
    // same list.
    const auto& panels = panels_for_work_areas();
    const int count = gdk_display_get_n_monitors(*shown);
    for (int i = 0; i < count; ++i)
      monitors.push_back(with_panels(gtk_display_info(gdk_display_get_monitor(*shown, i), i), panels));
    return monitors;
  });
}

std::optional<DisplayInfo> GtkApp::primary_monitor_impl() {
  return on_main(*this, [&]() -> std::optional<DisplayInfo> {
    auto shown = display();
    // A missing display and zero monitors both give an empty answer, not an error.
    if (!shown || gdk_display_get_n_monitors(*shown) == 0) return std::nullopt;
    // X servers without RandR primary output (Xvfb among them) report none: take the first.
    GdkMonitor* primary = gdk_display_get_primary_monitor(*shown);
    if (!primary) primary = gdk_display_get_monitor(*shown, 0);
    return with_panels(gtk_display_info(primary, index_of(*shown, primary)), panels_for_work_areas());
  });
}

// GDK gives the position in logical pixels, and it is scaled by the monitor under the pointer. At
// (300.5, 200) on a scale-2 monitor this gives (601, 400). Off every monitor the scale is 1. The
// int cast only truncates for the monitor lookup.
Result<CursorPosition> GtkApp::cursor_position_impl() {
  return on_main(*this, [&]() -> Result<CursorPosition> {
    auto shown = display();
    if (!shown) return fail(shown.error());
    GdkSeat* seat = gdk_display_get_default_seat(*shown);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("no pointer device");
    double x = 0, y = 0;
    gdk_device_get_position_double(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(*shown, static_cast<int>(x), static_cast<int>(y));
    const int scale = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
    return CursorPosition{x * scale, y * scale};
  });
}

Result<std::optional<DisplayInfo>> GtkApp::window_current_monitor_impl(const std::string& label) {
  return on_main(*this, [&]() -> Result<std::optional<DisplayInfo>> {
    GtkWindowEntry* e = entry(label);
    if (!e) return window_missing_error(label);
    auto shown = display();
    if (!shown) return fail(shown.error());
    GdkMonitor* monitor = nullptr;
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(e->window));
    if (window && gtk_widget_get_mapped(GTK_WIDGET(e->window))) {
      monitor = gdk_display_get_monitor_at_window(*shown, window);
    } else {
      // Not on screen: the monitor under the centre of where it would appear.
      int x = 0, y = 0, width = 0, height = 0;
      gtk_window_get_position(e->window, &x, &y);
      gtk_window_get_size(e->window, &width, &height);
      // requested_position is in physical pixels, so dividing by the window's scale brings it back
      // to GDK's logical ones. Requested (1920, 0) at scale 2 with a logical size of 400 x 300
      // gives the point (960 + 200, 0 + 150) = (1160, 150).
      if (e->requested_position) {
        const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(e->window)));
        x = e->requested_position->x / scale;
        y = e->requested_position->y / scale;
      }
      monitor = gdk_display_get_monitor_at_point(*shown, x + width / 2, y + height / 2);
    }
    // No monitor at that point counts as success, with an empty optional.
    if (!monitor) return std::optional<DisplayInfo>{};
    return std::optional<DisplayInfo>{with_panels(gtk_display_info(monitor, index_of(*shown, monitor)), panels_for_work_areas())};
  });
}

}  // namespace rz
