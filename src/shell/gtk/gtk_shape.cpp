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
#include <cmath>
#include <cstddef>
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

void on_unmap(GtkWidget*, gpointer data) {
  // The window manager's frame goes with the mapping; its id may come back for another window.
  auto& entry = *static_cast<GtkWindowEntry*>(data);
  if (entry.shape) entry.shape->forget_frame();
}

void on_realize(GtkWidget*, gpointer data) {
  auto& entry = *static_cast<GtkWindowEntry*>(data);
  if (entry.shape) entry.shape->realized();
}

void on_unrealize(GtkWidget*, gpointer data) {
  auto& entry = *static_cast<GtkWindowEntry*>(data);
  if (entry.shape) entry.shape->unrealized();
}

GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type != Expose) return GDK_FILTER_CONTINUE;
  const XExposeEvent& expose = event->xexpose;
  auto* shape = static_cast<GtkShape*>(data);
  return shape->painted_already(expose.serial, expose.x, expose.y, expose.width, expose.height) ? GDK_FILTER_REMOVE
                                                                                                 : GDK_FILTER_CONTINUE;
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
void set_shape(Display* display, ::Window xid, int kind, XRectangle* rects, int count, bool whole) {
  if (whole) {
    XShapeCombineMask(display, xid, kind, 0, 0, None, ShapeSet);
    return;
  }
  XShapeCombineRectangles(display, xid, kind, 0, 0, rects, count, ShapeSet, YXBanded);
}

}  // namespace

// The mask goes to the X server as it is.
static_assert(sizeof(ShapeRect) == sizeof(XRectangle) && offsetof(ShapeRect, x) == offsetof(XRectangle, x) &&
              offsetof(ShapeRect, y) == offsetof(XRectangle, y) &&
              offsetof(ShapeRect, width) == offsetof(XRectangle, width) &&
              offsetof(ShapeRect, height) == offsetof(XRectangle, height));

std::vector<ShapeRect> gtk_shape_mask(const uint8_t* argb, int width, int height, int stride, uint8_t threshold) {
  DrawnPixels drawn;
  drawn.reset(width, height);
  drawn.read(argb, stride, 0, 0, drawn.width(), drawn.height(), threshold);
  std::vector<ShapeRect> out;
  drawn.mask(out);
  return out;
}

void DrawnPixels::reset(int width, int height) {
  width_ = std::clamp(width, 0, 32767);
  height_ = std::clamp(height, 0, 32767);
  drawn_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  line_.assign(static_cast<std::size_t>(width_), 0);
}

bool DrawnPixels::read(const uint8_t* argb, int stride, int x, int y, int width, int height, uint8_t threshold) {
  const int left = std::clamp(x, 0, width_), right = std::clamp(x + width, left, width_);
  const int top = std::clamp(y, 0, height_), bottom = std::clamp(y + height, top, height_);
  bool changed = false;
  const int count = right - left;
  for (int row = top; row < bottom && count > 0; ++row) {
    // Cairo's rows start on 4-byte boundaries: a row is an array of native-order ARGB words, alpha on top.
    const auto* pixels = reinterpret_cast<const uint32_t*>(argb + static_cast<std::size_t>(row) * stride) + left;
    uint8_t* drawn = drawn_.data() + static_cast<std::size_t>(row) * width_ + left;
    // Into a row of its own first: one compare per row is cheaper than one per pixel.
    uint8_t* line = line_.data();
    for (int i = 0; i < count; ++i) line[i] = (pixels[i] >> 24) >= threshold;
    if (std::memcmp(line, drawn, static_cast<std::size_t>(count)) != 0) {
      std::memcpy(drawn, line, static_cast<std::size_t>(count));
      changed = true;
    }
  }
  return changed;
}

void DrawnPixels::mask(std::vector<ShapeRect>& out) const {
  out.clear();
  std::size_t band = 0;             // where the last band starts in `out`
  const uint8_t* band_row = nullptr;  // a row of that band, while the row above belongs to it
  for (int y = 0; y < height_; ++y) {
    const uint8_t* row = drawn_.data() + static_cast<std::size_t>(y) * width_;
    // A row with the pixels of the band right above it makes that band one pixel taller.
    if (band_row && std::memcmp(row, band_row, static_cast<std::size_t>(width_)) == 0) {
      for (std::size_t i = band; i < out.size(); ++i) ++out[i].height;
      continue;
    }
    const std::size_t first = out.size();
    const uint8_t* end = row + width_;
    for (const uint8_t* at = row; (at = static_cast<const uint8_t*>(std::memchr(at, 1, end - at)));) {
      const auto* stop = static_cast<const uint8_t*>(std::memchr(at, 0, end - at));
      if (!stop) stop = end;
      out.push_back({static_cast<int16_t>(at - row), static_cast<int16_t>(y), static_cast<uint16_t>(stop - at), 1});
      at = stop;
    }
    band = first;
    band_row = out.size() > first ? row : nullptr;
  }
}

GtkShape::GtkShape(GtkWindowEntry& entry) : entry_(entry), stats_(shape_switch_is("stats")) {}

GtkShape::~GtkShape() {
  unrealized();
  if (frame_) cairo_surface_destroy(frame_);
  if (painted_) cairo_region_destroy(painted_);
}

// Every step of a moving picture that takes in pixels the shape had left out makes the X server
// report those pixels as exposed, and GTK would paint the whole window once more for them: twice
// the work of each frame. The paint that changed the shape copies them to the window anyway.
void GtkShape::realized() {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(entry_.window));
  if (!window || window == filtered_ || !GDK_IS_X11_WINDOW(window)) return;
  unrealized();
  gdk_window_add_filter(window, on_x_event, this);
  filtered_ = window;
}

void GtkShape::unrealized() {
  if (filtered_) gdk_window_remove_filter(filtered_, on_x_event, this);
  filtered_ = nullptr;
  shaped_from_ = shaped_to_ = 0;
}

bool GtkShape::painted_already(unsigned long serial, int x, int y, int width, int height) {
  // Exposes that the shape requests caused carry their serials; the copy of the paint follows them.
  if (!painted_ || serial < shaped_from_ || serial >= shaped_to_) return false;
  const cairo_rectangle_int_t exposed{x, y, width, height};
  if (cairo_region_contains_rectangle(painted_, &exposed) != CAIRO_REGION_OVERLAP_IN) return false;
  ++exposes_skipped_;
  return true;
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
  log_stderr(fmt::format("[ruvelozibo] shape stats {}: {} draws, {} mask rebuilds, {} shape updates, {} exposes "
                         "left out, {:.1f} ms in the draw handler ({:.1f} ms on masks) over {:.1f} s",
                         entry_.attrs.label, draws_, rebuilds_, updates_, exposes_skipped_, spent_ms_, mask_ms_,
                         static_cast<double>(now - stats_since_) / 1e6));
}

void GtkShape::paint(cairo_t* cr) {
  GtkWidget* widget = GTK_WIDGET(entry_.window);
  GdkRectangle clip;
  if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return;  // nothing to paint
  ++paints_;
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  const int width = std::max(1, gtk_widget_get_allocated_width(widget) * scale);
  const int height = std::max(1, gtk_widget_get_allocated_height(widget) * scale);
  bool resized = false;
  if (!frame_ || cairo_image_surface_get_width(frame_) != width || cairo_image_surface_get_height(frame_) != height) {
    if (frame_) cairo_surface_destroy(frame_);
    frame_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_set_device_scale(frame_, scale, scale);
    resized = true;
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

  // Only the part GTK asked for reaches the screen (the clip of `cr`), so only its pixels count.
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, frame_, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);

  if (!mask_needed()) {
    stale_ = true;
    return;
  }
  const double started = stats_ ? thread_cpu_ms() : 0;
  bool changed = false;
  if (resized || stale_) {
    changed = update_mask(0, 0, width, height, true);
  } else {
    changed = update_mask(clip.x * scale, clip.y * scale, clip.width * scale, clip.height * scale, false);
  }
  if (stats_) mask_ms_ += thread_cpu_ms() - started;
  if (!changed) return;
  // The part of the window this paint copies, in device pixels.
  if (painted_) cairo_region_destroy(painted_);
  painted_ = cairo_region_create();
  if (cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr)) {
    if (list->status == CAIRO_STATUS_SUCCESS) {
      for (int i = 0; i < list->num_rectangles; ++i) {
        const cairo_rectangle_t& r = list->rectangles[i];
        // Whole pixels only: a partly covered one is not all painted.
        const int left = static_cast<int>(std::ceil(r.x * scale)), top = static_cast<int>(std::ceil(r.y * scale));
        const int right = static_cast<int>(std::floor((r.x + r.width) * scale));
        const int bottom = static_cast<int>(std::floor((r.y + r.height) * scale));
        if (right <= left || bottom <= top) continue;
        const cairo_rectangle_int_t rect{left, top, right - left, bottom - top};
        cairo_region_union_rectangle(painted_, &rect);
      }
    }
    cairo_rectangle_list_destroy(list);
  }
  send(true);
}

bool GtkShape::update_mask(int x, int y, int width, int height, bool rebuild) {
  const int frame_width = cairo_image_surface_get_width(frame_), frame_height = cairo_image_surface_get_height(frame_);
  if (drawn_.width() != frame_width || drawn_.height() != frame_height) {
    drawn_.reset(frame_width, frame_height);
    rebuild = true;
  }
  stale_ = false;
  const bool pixels_changed =
      drawn_.read(cairo_image_surface_get_data(frame_), cairo_image_surface_get_stride(frame_), x, y, width, height);
  if (!pixels_changed && !rebuild && have_mask_) return false;
  ++rebuilds_;
  drawn_.mask(next_);
  if (have_mask_ && next_ == mask_) return false;
  std::swap(mask_, next_);
  have_mask_ = true;
  return true;
}

bool GtkShape::mask_needed() const {
  return !(entry_.ignore_cursor && gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(entry_.window))));
}

void GtkShape::composited_changed() { apply(); }

void GtkShape::find_frame() {
  frames_.clear();
  GtkWidget* widget = GTK_WIDGET(entry_.window);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || !gtk_widget_get_mapped(widget) || !GDK_IS_X11_WINDOW(window)) return;
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const ::Window xid = GDK_WINDOW_XID(window);
  gdk_x11_display_error_trap_push(gdk_window_get_display(window));
  ::Window at = xid;
  for (int depth = 0; depth < 8; ++depth) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, at, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (!parent || parent == root) break;
    ::Window child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(display, xid, parent, 0, 0, &x, &y, &child)) break;
    frames_.push_back({parent, x, y});
    at = parent;
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(window));
}

void GtkShape::apply() {
  find_frame();
  input_empty_ = false;  // mapped again, switched, or a compositor came or went: send it again
  // Paints went by unread while no mask was needed: read the last picture before it is.
  if (stale_ && frame_ && mask_needed()) update_mask(0, 0, drawn_.width(), drawn_.height(), true);
  send();
}

void GtkShape::send(bool painting) {
  shaped_from_ = shaped_to_ = 0;
  GtkWidget* widget = GTK_WIDGET(entry_.window);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || !gtk_widget_get_mapped(widget) || !GDK_IS_X11_WINDOW(window)) return;
  GdkDisplay* gdisplay = gdk_window_get_display(window);
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const ::Window xid = GDK_WINDOW_XID(window);
  const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(widget));

  auto* rects = const_cast<XRectangle*>(reinterpret_cast<const XRectangle*>(mask_.data()));
  const int count = static_cast<int>(mask_.size());
  gdk_x11_display_error_trap_push(gdisplay);
  const unsigned long first = NextRequest(display);
  // A compositor blends the clear pixels itself; without one they would show black.
  set_shape(display, xid, ShapeBounding, rects, count, composited || !have_mask_);
  // The window manager copies the shape to its frame only once it hears of it, and until then the
  // frame's old shape cuts off the pixels painted where the window grew, which show black. The
  // frames take the same shape at once; the window manager's own copy comes to the same.
  if (!composited && have_mask_)
    for (const Frame& frame : frames_)
      XShapeCombineShape(display, frame.window, ShapeBounding, frame.x, frame.y, xid, ShapeBounding, ShapeSet);
  // Click-through: no input at all. Sent once: the window manager answers every input shape with
  // one of its own for the frame, and a walker's picture changes every frame.
  if (!entry_.ignore_cursor || !input_empty_) {
    if (entry_.ignore_cursor)
      set_shape(display, xid, ShapeInput, nullptr, 0, false);
    else
      set_shape(display, xid, ShapeInput, rects, count, !have_mask_);
    input_empty_ = entry_.ignore_cursor;
    ++input_updates_;
  }
  if (painting && window == filtered_) {
    shaped_from_ = first;
    shaped_to_ = NextRequest(display);
  }
  gdk_x11_display_error_trap_pop_ignored(gdisplay);
  ++updates_;
}

void gtk_shape_attach(GtkWindowEntry& entry) {
  if (shape_switch_is("off")) return;
  entry.shape = std::make_unique<GtkShape>(entry);
  GtkWidget* widget = GTK_WIDGET(entry.window);
  gtk_connect(entry, widget, "draw", on_draw);
  gtk_connect(entry, widget, "unmap", on_unmap);
  gtk_connect(entry, widget, "realize", on_realize);
  gtk_connect(entry, widget, "unrealize", on_unrealize);
  gtk_connect(entry, gtk_widget_get_screen(widget), "composited-changed", on_composited_changed);
}

}  // namespace rz
