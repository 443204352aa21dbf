// CPU of the shaping mask work per paint, on made-up pictures of the two busiest shaped windows:
// the 126 x 126 mascot bobbing (its sprite one pixel higher or lower every other paint) and the
// 254 x 826 emote overlay at its cap of 700 water drops (21 x 28 pixels each, all moving every
// paint). Leaves out the page's own painting and the X server. Not a test.
//
//   build/rz_bench_shape_mask [PAINTS=2000]
//
// Prints one JSON line per case: ms per paint to read the painted pixels and, when they changed,
// build the mask (thread CPU time), and the mask's rectangles; "unchanged" paints the same picture again.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "shell/gtk/gtk_shape.h"

namespace {

double cpu_ms() {  // of this thread: a loaded machine's other work does not count
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Picture {
  int width, height;
  std::vector<uint32_t> pixels;
  void clear() { std::fill(pixels.begin(), pixels.end(), 0u); }
  void fill(int x, int y, int w, int h, uint32_t argb) {
    for (int row = std::max(0, y); row < std::min(height, y + h); ++row)
      for (int col = std::max(0, x); col < std::min(width, x + w); ++col) pixels[row * width + col] = argb;
  }
};

// A blocky sprite: a body with ears and a soft rim, shifted down by `dy`.
void draw_mascot(Picture& p, int dy) {
  p.clear();
  p.fill(24, 30 + dy, 78, 80, 0xff303030u);
  p.fill(28, 18 + dy, 14, 12, 0xff303030u);
  p.fill(84, 18 + dy, 14, 12, 0xff303030u);
  p.fill(20, 34 + dy, 4, 72, 0x50303030u);  // soft rim, below the drawn alpha
  p.fill(102, 34 + dy, 4, 72, 0x50303030u);
}

struct Drop {
  double x, y, speed;
};

// Water drops of 3 x 4 cells of 7 pixels, outline opaque, the fading ones below the drawn alpha.
void draw_drops(Picture& p, const std::vector<Drop>& drops, double t) {
  p.clear();
  for (std::size_t i = 0; i < drops.size(); ++i) {
    const Drop& d = drops[i];
    const int x = static_cast<int>(d.x), y = static_cast<int>(d.y - d.speed * t) % p.height;
    const uint32_t colour = i % 5 == 0 ? 0x40102030u : 0xff3f2832u;
    p.fill(x + 7, y, 7, 7, colour);
    p.fill(x, y + 7, 21, 14, colour);
    p.fill(x + 7, y + 21, 7, 7, colour);
  }
}

template <class Draw>
void run(const char* name, Picture& picture, int paints, Draw draw) {
  rz::DrawnPixels drawn;
  drawn.reset(picture.width, picture.height);
  std::vector<rz::ShapeRect> mask, last;
  std::size_t rects = 0;
  int rebuilds = 0;
  double spent = 0;
  for (int i = 0; i < paints; ++i) {
    draw(i);
    const double t0 = cpu_ms();
    if (drawn.read(reinterpret_cast<const uint8_t*>(picture.pixels.data()), picture.width * 4, 0, 0, picture.width,
                   picture.height)) {
      drawn.mask(mask);
      if (mask != last) std::swap(mask, last);
      ++rebuilds;
    }
    spent += cpu_ms() - t0;
    rects += last.size();
  }
  std::printf("{\"case\": \"%s\", \"size\": \"%dx%d\", \"paints\": %d, \"rebuilds\": %d, \"ms_per_paint\": %.4f, "
              "\"rects\": %zu}\n",
              name, picture.width, picture.height, paints, rebuilds, spent / paints, rects / paints);
}

}  // namespace

int main(int argc, char** argv) {
  const int paints = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  Picture mascot{126, 126, std::vector<uint32_t>(126 * 126)};
  run("mascot bobbing", mascot, paints, [&](int i) { draw_mascot(mascot, (i / 2) % 2); });
  run("mascot unchanged", mascot, paints, [&](int) { draw_mascot(mascot, 0); });

  Picture overlay{254, 826, std::vector<uint32_t>(254 * 826)};
  std::mt19937 random(7);
  std::vector<Drop> drops(700);
  for (Drop& d : drops)
    d = {std::uniform_real_distribution<>(0, 233)(random), std::uniform_real_distribution<>(0, 826)(random),
         std::uniform_real_distribution<>(240, 430)(random)};
  run("overlay, 700 drops", overlay, paints / 4, [&](int i) { draw_drops(overlay, drops, i / 60.0); });
  return 0;
}
