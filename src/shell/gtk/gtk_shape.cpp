// Shapes of transparent windows, taken from the pixels their pages paint (see gtk_shape.h).
//
// The window's draw handler paints the page into an image of our own and copies that image to
// the window, so the alpha of every frame is at hand without asking the X server for it. A new
// mask is sent only when it differs from the last one; since GTK paints at most once per frame
// of the frame clock, and only when something changed, so do the shapes.
#include "shell/gtk/gtk_shape.h"

#include <gdk/gdkx.h>
#include <X11/extensions/shape.h>
// Xlib's macro would hide our own Status type.
#undef Status

#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "shell/gtk/gtk_app.h"

namespace rz {

namespace {

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto& entry = *static_cast<GtkWindowEntry*>(data);
  return entry.shape ? entry.shape->draw(cr) : FALSE;
}

void on_composited_changed(GdkScreen*, gpointer data) {
  auto& entry = *static_cast<GtkWindowEntry*>(data);
  if (entry.shape) entry.shape->composited_changed();
}

bool shape_switch_is(std::string_view wanted) {
  const char* value = std::getenv("RUVELOZIBO_SHAPE");
  return value && std::string_view(value) == wanted;
}

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// How often RUVELOZIBO_SHAPE=stats reports the cost of each window's shaping.
constexpr gint64 kStatsMicros = 10'000'000;

// Sets one kind of shape: the rectangles, or the whole window when `whole`.
void set_shape(Display* display, ::Window xid, int kind, const std::vector<XRectangle>& rects, bool whole) {
  if (whole) {
    XShapeCombineMask(display, xid, kind, 0, 0, None, ShapeSet);
    return;
  }
  XShapeCombineRectangles(display, xid, kind, 0, 0, const_cast<XRectangle*>(rects.data()),
                          static_cast<int>(rects.size()), ShapeSet, YXBanded);
}

}  // namespace

std::vector<ShapeRect> gtk_shape_mask(const uint8_t* argb, int width, int height, int stride, uint8_t threshold) {
  std::vector<ShapeRect> out;
  std::vector<ShapeRect> row;
  width = std::clamp(width, 0, 32767);
  height = std::clamp(height, 0, 32767);
  std::size_t band = 0;  // where the last band starts in `out`
  for (int y = 0; y < height; ++y) {
    row.clear();
    uint32_t pixel = 0;
    int start = -1;
    const uint8_t* line = argb + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x <= width; ++x) {
      bool drawn = false;
      if (x < width) {
        std::memcpy(&pixel, line + static_cast<std::size_t>(x) * 4, 4);
        drawn = (pixel >> 24) >= threshold;  // ARGB32 in native byte order: alpha on top
      }
      if (drawn && start < 0) start = x;
      if (!drawn && start >= 0) {
        row.push_back({static_cast<int16_t>(start), static_cast<int16_t>(y), static_cast<uint16_t>(x - start), 1});
        start = -1;
      }
    }
    if (row.empty()) continue;
    // A row with the runs of the band right above it makes that band one pixel taller.
    const std::size_t band_size = out.size() - band;
    const bool continues = band_size == row.size() && band_size > 0 && out[band].y + out[band].height == y &&
                           std::equal(row.begin(), row.end(), out.begin() + static_cast<std::ptrdiff_t>(band),
                                      [](const ShapeRect& a, const ShapeRect& b) {
                                        return a.x == b.x && a.width == b.width;
                                      });
    if (continues) {
      for (std::size_t i = band; i < out.size(); ++i) ++out[i].height;
    } else {
      band = out.size();
      out.insert(out.end(), row.begin(), row.end());
    }
  }
  return out;
}

GtkShape::GtkShape(GtkWindowEntry& entry) : entry_(entry), stats_(shape_switch_is("stats")) {}

GtkShape::~GtkShape() {
  if (frame_) cairo_surface_destroy(frame_);
}

gboolean GtkShape::draw(cairo_t* cr) {
  const double started = stats_ ? thread_cpu_ms() : 0;
  paint(cr);
  if (stats_) report(thread_cpu_ms() - started);
  return TRUE;  // the window's own handler would paint the page a second time
}

void GtkShape::report(double spent_ms) {
  ++draws_;
  spent_ms_ += spent_ms;
  const gint64 now = g_get_monotonic_time();
  if (!stats_since_) stats_since_ = now;
  if (now - stats_since_ < kStatsMicros * (reports_ + 1)) return;
  ++reports_;
  log_stderr(fmt::format("[ruvelozibo] shape stats {}: {} draws, {} shape updates, {:.1f} ms in the draw handler over {:.1f} s",
                         entry_.attrs.label, draws_, updates_, spent_ms_, static_cast<double>(now - stats_since_) / 1e6));
}

void GtkShape::paint(cairo_t* cr) {
  GtkWidget* widget = GTK_WIDGET(entry_.window);
  GdkRectangle clip;
  if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return;  // nothing to paint
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  const int width = std::max(1, gtk_widget_get_allocated_width(widget) * scale);
  const int height = std::max(1, gtk_widget_get_allocated_height(widget) * scale);
  if (!frame_ || cairo_image_surface_get_width(frame_) != width || cairo_image_surface_get_height(frame_) != height) {
    if (frame_) cairo_surface_destroy(frame_);
    frame_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_set_device_scale(frame_, scale, scale);
  }

  // The page paints the whole window into our picture, whatever part GTK asked for: web views
  // that draw through GL misplace their pixels when the picture they draw into is clipped.
  cairo_t* own = cairo_create(frame_);
  cairo_set_operator(own, CAIRO_OPERATOR_CLEAR);
  cairo_paint(own);
  cairo_set_operator(own, CAIRO_OPERATOR_OVER);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(entry_.window));
  if (child && gtk_widget_get_visible(child)) gtk_container_propagate_draw(GTK_CONTAINER(widget), child, own);
  cairo_destroy(own);
  cairo_surface_flush(frame_);

  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, frame_, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);

  std::vector<ShapeRect> mask = gtk_shape_mask(cairo_image_surface_get_data(frame_), width, height,
                                               cairo_image_surface_get_stride(frame_));
  if (!have_mask_ || mask != mask_) {
    mask_ = std::move(mask);
    have_mask_ = true;
    apply();
  }
}

void GtkShape::composited_changed() { apply(); }

void GtkShape::apply() {
  GtkWidget* widget = GTK_WIDGET(entry_.window);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || !gtk_widget_get_mapped(widget) || !GDK_IS_X11_WINDOW(window)) return;
  GdkDisplay* gdisplay = gdk_window_get_display(window);
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const ::Window xid = GDK_WINDOW_XID(window);
  const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(widget));

  std::vector<XRectangle> rects;
  rects.reserve(mask_.size());
  for (const ShapeRect& r : mask_) rects.push_back({r.x, r.y, r.width, r.height});

  gdk_x11_display_error_trap_push(gdisplay);
  // A compositor blends the clear pixels itself; without one they would show black.
  set_shape(display, xid, ShapeBounding, rects, composited || !have_mask_);
  if (entry_.ignore_cursor)
    set_shape(display, xid, ShapeInput, {}, false);  // click-through: no input at all
  else
    set_shape(display, xid, ShapeInput, rects, !have_mask_);
  gdk_x11_display_error_trap_pop_ignored(gdisplay);
  ++updates_;
}

void gtk_shape_attach(GtkWindowEntry& entry) {
  if (shape_switch_is("off")) return;
  entry.shape = std::make_unique<GtkShape>(entry);
  GtkWidget* widget = GTK_WIDGET(entry.window);
  gtk_connect(entry, widget, "draw", on_draw);
  gtk_connect(entry, gtk_widget_get_screen(widget), "composited-changed", on_composited_changed);
}

}  // namespace rz
