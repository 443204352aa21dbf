// Transparent windows take the shape of what their page draws. Without a compositing manager the
// X server shows a window's clear pixels as black, so the window's bounding shape is cut to the
// drawn pixels; with or without one, the input shape follows the same pixels, so a click on a
// clear pixel reaches the window beneath. The mask comes from each frame the window paints.
#pragma once

#include <cairo.h>
#include <gdk/gdk.h>
#include <glib.h>

#include <cstdint>
#include <vector>

namespace rz {

struct GtkWindowEntry;

// One rectangle of a mask, in window pixels (the layout of an X rectangle).
struct ShapeRect {
  int16_t x = 0, y = 0;
  uint16_t width = 0, height = 0;
  bool operator==(const ShapeRect&) const = default;
};

// A pixel counts as drawn from this alpha on: mostly opaque, and low enough that the mascot's
// warning dot, which pulses down to 45 % opacity, never drops out of the shape.
constexpr uint8_t kDrawnAlpha = 96;

// The drawn pixels of a premultiplied ARGB32 picture as y-x banded rectangles: a pixel counts
// when its alpha is at least `threshold`. Rows with the same runs share one band.
std::vector<ShapeRect> gtk_shape_mask(const uint8_t* argb, int width, int height, int stride,
                                      uint8_t threshold = kDrawnAlpha);

// A picture's drawn pixels, one byte each (1 drawn, 0 clear), kept from paint to paint so that
// only the painted part is read again and an unchanged one costs no mask.
class DrawnPixels {
 public:
  // Starts over at this size with nothing drawn.
  void reset(int width, int height);
  // Reads the pixels of the rectangle from the picture (same size, premultiplied ARGB32); true when
  // any of them changed between drawn and clear.
  bool read(const uint8_t* argb, int stride, int x, int y, int width, int height, uint8_t threshold = kDrawnAlpha);
  // The drawn pixels as y-x banded rectangles, into `out`.
  void mask(std::vector<ShapeRect>& out) const;
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> drawn_, line_;  // line_: one row being read
};

class GtkShape {
 public:
  explicit GtkShape(GtkWindowEntry& entry);
  ~GtkShape();
  GtkShape(const GtkShape&) = delete;
  GtkShape& operator=(const GtkShape&) = delete;

  // Sets the bounding and input shapes from the last mask, the compositor and the window's
  // click-through flag. Only a mapped window is touched (map-event applies them again).
  void apply();
  const std::vector<ShapeRect>& mask() const { return mask_; }
  // How often the shapes were sent to the X server (each mask that differs from the last).
  int updates() const { return updates_; }

  // How often the mask was built anew (paints whose drawn pixels changed).
  int rebuilds() const { return rebuilds_; }
  // How often the input shape was sent (a click-through window's stays empty from one apply on).
  int input_updates() const { return input_updates_; }
  // How often the window painted, and how many of the X server's expose events were left out
  // because the paint that caused them had already drawn their pixels.
  int paints() const { return paints_; }
  int exposes_skipped() const { return exposes_skipped_; }

  // Signal handlers, reached through trampolines.
  gboolean draw(cairo_t* cr);
  void composited_changed();
  void forget_frame() { frames_.clear(); }
  void realized();
  void unrealized();
  // True for an expose of pixels that the paint which changed the shape copies to the window
  // right after the change: the X server reports the pixels a larger shape takes in as exposed.
  bool painted_already(unsigned long serial, int x, int y, int width, int height);

 private:
  void paint(cairo_t* cr);
  // Reads the rectangle of the last picture into the drawn pixels; true when the mask changed.
  bool update_mask(int x, int y, int width, int height, bool rebuild);
  // A compositor blends a click-through window's pixels and it takes no input: no mask needed.
  bool mask_needed() const;
  // `painting`: called from the paint whose clip goes to the window right after.
  void send(bool painting = false);
  // The window manager's windows around ours (its frame), read when the window is mapped.
  void find_frame();
  void report(double spent_ms);

  GtkWindowEntry& entry_;
  cairo_surface_t* frame_ = nullptr;  // the window's last painted picture
  DrawnPixels drawn_;
  std::vector<ShapeRect> mask_, next_;
  bool have_mask_ = false;
  bool stale_ = false;  // paints went by without reading their pixels
  bool input_empty_ = false;  // the empty input shape was sent since the last apply
  int updates_ = 0, rebuilds_ = 0, input_updates_ = 0, paints_ = 0, exposes_skipped_ = 0;
  // What the current paint copies to the window (device pixels), and the serials of the shape
  // requests that paint sent: exposes they cause cover pixels the copy draws anyway.
  cairo_region_t* painted_ = nullptr;
  unsigned long shaped_from_ = 0, shaped_to_ = 0;
  GdkWindow* filtered_ = nullptr;  // the window our expose filter is installed on
  // RUVELOZIBO_SHAPE=stats: the draw handler's cost, logged every 10 s (for measurements).
  bool stats_ = false;
  int draws_ = 0, reports_ = 0;
  struct Frame {
    unsigned long window;  // an X window id
    int x, y;              // where our window lies in it
  };
  std::vector<Frame> frames_;
  double spent_ms_ = 0, mask_ms_ = 0;
  gint64 stats_since_ = 0;
};

// Gives a transparent window its shaper; call after the window's draw handler that clears the
// background. The environment switch RUVELOZIBO_SHAPE=off leaves it out (for measurements).
void gtk_shape_attach(GtkWindowEntry& entry);

}  // namespace rz
