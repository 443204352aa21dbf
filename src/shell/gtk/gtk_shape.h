// Transparent windows take the shape of what their page draws. Without a compositing manager the
// X server shows a window's clear pixels as black, so the window's bounding shape is cut to the
// drawn pixels; with or without one, the input shape follows the same pixels, so a click on a
// clear pixel reaches the window beneath. The mask comes from each frame the window paints.
#pragma once

#include <cairo.h>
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

  // Signal handlers, reached through trampolines.
  gboolean draw(cairo_t* cr);
  void composited_changed();

 private:
  void paint(cairo_t* cr);
  void report(double spent_ms);

  GtkWindowEntry& entry_;
  cairo_surface_t* frame_ = nullptr;  // the window's last painted picture
  std::vector<ShapeRect> mask_;
  bool have_mask_ = false;
  int updates_ = 0;
  // RUVELOZIBO_SHAPE=stats: the draw handler's cost, logged every 10 s (for measurements).
  bool stats_ = false;
  int draws_ = 0, reports_ = 0;
  double spent_ms_ = 0;
  gint64 stats_since_ = 0;
};

// Gives a transparent window its shaper; call after the window's draw handler that clears the
// background. The environment switch RUVELOZIBO_SHAPE=off leaves it out (for measurements).
void gtk_shape_attach(GtkWindowEntry& entry);

}  // namespace rz
