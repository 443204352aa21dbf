// Transparent windows are shaped to what their page draws: the bounding shape without a
// compositor, the input shape always, and no input at all for click-through windows.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <memory>

#include "gtk_test_support.h"
// Xlib after gtest: its macros (None, Bool, Status) would hide names there and of our own.
#include <gdk/gdkx.h>
#include <X11/extensions/shape.h>
#undef Status

namespace rz::test {
namespace {

struct Rect {
  int x, y, width, height;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "{" << r.x << "," << r.y << " " << r.width << "x" << r.height << "}";
}

std::vector<Rect> rects(const std::vector<ShapeRect>& mask) {
  std::vector<Rect> out;
  for (const ShapeRect& r : mask) out.push_back({r.x, r.y, r.width, r.height});
  return out;
}

// A picture of `width` x `height` premultiplied ARGB pixels, drawn from rows of characters:
// '#' opaque, '+' alpha 96, '-' alpha 95, anything else clear.
std::vector<uint32_t> picture(const std::vector<std::string>& rows) {
  std::vector<uint32_t> pixels;
  for (const std::string& row : rows)
    for (char c : row)
      pixels.push_back(c == '#' ? 0xff336699u : c == '+' ? 0x60203040u : c == '-' ? 0x5f203040u : 0u);
  return pixels;
}

TEST(Shape, TheMaskHoldsTheMostlyOpaquePixelsInBands) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::vector<Rect> mask;
  };
  const std::vector<Case> cases = {
      {"nothing drawn", {"....", "...."}, {}},
      {"alpha 96 counts, 95 does not", {"+-..", "...."}, {{0, 0, 1, 1}}},
      {"equal rows share a band", {".##.", ".##.", ".##."}, {{1, 0, 2, 3}}},
      {"two runs in a band", {"#..#", "#..#"}, {{0, 0, 1, 2}, {3, 0, 1, 2}}},
      {"a changed row starts a band", {"##..", "###.", "###."}, {{0, 0, 2, 1}, {0, 1, 3, 2}}},
      {"a clear row ends a band", {"#...", "....", "#..."}, {{0, 0, 1, 1}, {0, 2, 1, 1}}},
      {"runs reach the right edge", {"..##"}, {{2, 0, 2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int width = static_cast<int>(c.rows.front().size()), height = static_cast<int>(c.rows.size());
    std::vector<uint32_t> pixels = picture(c.rows);
    EXPECT_EQ(rects(gtk_shape_mask(reinterpret_cast<const uint8_t*>(pixels.data()), width, height, width * 4)),
              c.mask);
  }
  // Rows are read with their stride, not their width.
  std::vector<uint32_t> padded = picture({"#.xx", ".#xx"});
  EXPECT_EQ(rects(gtk_shape_mask(reinterpret_cast<const uint8_t*>(padded.data()), 2, 2, 16)),
            (std::vector<Rect>{{0, 0, 1, 1}, {1, 1, 1, 1}}));
}

TEST(Shape, OnlyThePaintedPartIsReadAgain) {
  std::vector<uint32_t> before = picture({"##..", "##..", "...."});
  DrawnPixels drawn;
  drawn.reset(4, 3);
  EXPECT_TRUE(drawn.read(reinterpret_cast<const uint8_t*>(before.data()), 16, 0, 0, 4, 3));
  EXPECT_FALSE(drawn.read(reinterpret_cast<const uint8_t*>(before.data()), 16, 0, 0, 4, 3)) << "same picture";

  // Painted anew: the right half changed, and the top-left pixel too, outside the painted part.
  std::vector<uint32_t> after = picture({".#.#", "##.#", "...."});
  std::vector<ShapeRect> mask;
  EXPECT_TRUE(drawn.read(reinterpret_cast<const uint8_t*>(after.data()), 16, 2, 0, 2, 3));
  drawn.mask(mask);
  EXPECT_EQ(rects(mask), (std::vector<Rect>{{0, 0, 2, 2}, {3, 0, 1, 2}})) << "what lies outside the part stays";

  // Alpha that stays on the same side of the threshold changes nothing; parts past the edges are cut.
  std::vector<uint32_t> fainter = picture({"++.+", "++.+", "----"});
  EXPECT_FALSE(drawn.read(reinterpret_cast<const uint8_t*>(fainter.data()), 16, -5, -5, 50, 50));
  drawn.mask(mask);
  EXPECT_EQ(rects(mask), rects(gtk_shape_mask(reinterpret_cast<const uint8_t*>(fainter.data()), 4, 3, 16)));
}

Display* xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

::Window xid(const std::string& label) { return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(app().gtk_window(label)))); }

// The shape the X server holds for the window.
std::vector<Rect> server_shape(::Window window, int kind) {
  int count = 0, ordering = 0;
  XSync(xdisplay(), False);
  XRectangle* got = XShapeGetRectangles(xdisplay(), window, kind, &count, &ordering);
  std::vector<Rect> out;
  for (int i = 0; i < count; ++i) out.push_back({got[i].x, got[i].y, got[i].width, got[i].height});
  if (got) XFree(got);
  return out;
}

std::vector<Rect> server_shape(const std::string& label, int kind) { return server_shape(xid(label), kind); }

// What the window shows at a pixel, as 0xRRGGBB.
unsigned long window_pixel(const std::string& label, int x, int y) {
  XImage* image = XGetImage(xdisplay(), xid(label), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffffu;
  XDestroyImage(image);
  return pixel;
}

// The window manager's frame around the window, and where the window lies in it.
struct Frame {
  ::Window window = 0;
  int x = 0, y = 0;
};

Frame frame_of(const std::string& label) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Frame out;
  if (!XQueryTree(xdisplay(), xid(label), &root, &parent, &children, &count)) return out;
  if (children) XFree(children);
  if (parent == root) return out;
  ::Window child = 0;
  XTranslateCoordinates(xdisplay(), xid(label), parent, 0, 0, &out.x, &out.y, &child);
  out.window = parent;
  return out;
}

std::vector<Rect> offset(std::vector<Rect> rects, int x, int y) {
  for (Rect& r : rects) r.x += x, r.y += y;
  return rects;
}

const std::vector<ShapeRect>* mask_of(const std::string& label) {
  GtkWindowEntry* entry = app().entry(label);
  return entry && entry->shape ? &entry->shape->mask() : nullptr;
}

bool contains(const std::vector<ShapeRect>& mask, int x, int y) {
  for (const ShapeRect& r : mask)
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
  return false;
}

bool have(const char* program) {
  gchar* path = g_find_program_in_path(program);
  g_free(path);
  return path != nullptr;
}

// A transparent 100 x 100 window at 400,300 whose page shows one red block.
Window shaped_window() {
  GtkApp& shared = app();
  if (!shared.web_view("shaped")) {
    WindowBuilder builder = shell_window_builder_new(shared, "shaped", "emote.html");
    shell_window_builder_title(builder, "shaped");
    builder.attrs.visible = false;
    builder.attrs.transparent = true;
    builder.attrs.decorations = false;
    builder.attrs.resizable = false;
    builder.attrs.focusable = false;
    builder.attrs.width = 100;
    builder.attrs.height = 100;
    builder.attrs.x = 400;
    builder.attrs.y = 300;
    auto built = shell_window_builder_build(std::move(builder));
    EXPECT_TRUE(built) << built.error();
    install_recorder("shaped");
    EXPECT_TRUE(pump_until([&] { return shared.page_ready("shaped"); }));
  }
  return Window(shared, "shaped");
}

Status show_block(int x, int y, int width, int height) {
  auto done = run_js("shaped", R"JS(
    const [x, y, w, h] = JSON.parse(input);
    let block = document.getElementById("block");
    if (!block) {
      document.documentElement.style.background = "transparent";
      block = document.createElement("div");
      block.id = "block";
      document.body.replaceChildren(block);
    }
    block.style.cssText = `position:fixed;left:${x}px;top:${y}px;width:${w}px;height:${h}px;background:#c00`;
    return true;
  )JS", Json::array({x, y, width, height}));
  return done ? ok() : fail(done.error());
}

TEST(Shape, ATransparentWindowTakesTheShapeOfItsPicture) {
  Window window = shaped_window();
  ASSERT_TRUE(show_block(20, 30, 40, 25));
  ASSERT_TRUE(shell_show_window(window));
  const std::vector<Rect> block = {{20, 30, 40, 25}};
  ASSERT_TRUE(pump_until([&] { return mapped("shaped") && mask_of("shaped") && rects(*mask_of("shaped")) == block; }))
      << "mask: " << ::testing::PrintToString(mask_of("shaped") ? rects(*mask_of("shaped")) : std::vector<Rect>{});
  ASSERT_FALSE(gdk_screen_is_composited(gdk_screen_get_default())) << "this display has no compositor";
  EXPECT_EQ(server_shape("shaped", ShapeBounding), block) << "without a compositor only the drawn pixels show";
  EXPECT_EQ(server_shape("shaped", ShapeInput), block);

  // A new picture gives a new shape; an unchanged one sends nothing.
  ASSERT_TRUE(show_block(10, 10, 30, 60));
  const std::vector<Rect> moved = {{10, 10, 30, 60}};
  ASSERT_TRUE(pump_until([&] { return server_shape("shaped", ShapeBounding) == moved; }));
  const int updates = app().entry("shaped")->shape->updates();
  pump_for(300ms);
  EXPECT_EQ(app().entry("shaped")->shape->updates(), updates) << "a still picture sends no shapes";

  if (!have("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  pump_for(200ms);
  const int before = clicks("shaped");
  ASSERT_TRUE(click_at(400 + 80, 300 + 80));
  pump_for(400ms);
  EXPECT_EQ(clicks("shaped"), before) << "a click on a clear pixel passes the window";
  ASSERT_TRUE(click_at(400 + 20, 300 + 40));
  EXPECT_TRUE(pump_until([&] { return clicks("shaped") == before + 1; }, 5s)) << "a drawn pixel takes the click";

  // Click-through windows keep their picture's shape but take no input anywhere.
  ASSERT_TRUE(shell_set_ignore_cursor_events(window, true));
  EXPECT_EQ(server_shape("shaped", ShapeBounding), moved);
  EXPECT_EQ(server_shape("shaped", ShapeInput), std::vector<Rect>{});
  // A moving picture gives new bounding shapes; the empty input shape is not sent again.
  const int inputs = app().entry("shaped")->shape->input_updates();
  for (int y : {20, 30, 10}) {
    ASSERT_TRUE(show_block(10, y, 30, 60));
    const std::vector<Rect> now = {{10, y, 30, 60}};
    ASSERT_TRUE(pump_until([&] { return server_shape("shaped", ShapeBounding) == now; }))
        << ::testing::PrintToString(server_shape("shaped", ShapeBounding));
  }
  EXPECT_EQ(app().entry("shaped")->shape->input_updates(), inputs) << "the same empty input shape, every frame";
  EXPECT_EQ(server_shape("shaped", ShapeInput), std::vector<Rect>{});
  ASSERT_TRUE(shell_hide_window(window));
  ASSERT_TRUE(shell_show_window(window));
  ASSERT_TRUE(pump_until([] { return mapped("shaped"); }));
  pump_for(300ms);
  EXPECT_EQ(server_shape("shaped", ShapeInput), std::vector<Rect>{}) << "still click-through after showing again";
  ASSERT_TRUE(click_at(400 + 20, 300 + 40));
  pump_for(400ms);
  EXPECT_EQ(clicks("shaped"), before + 1) << "the click passed through";
  ASSERT_TRUE(shell_set_ignore_cursor_events(window, false));
  EXPECT_EQ(server_shape("shaped", ShapeInput), moved);
  ASSERT_TRUE(shell_hide_window(window));
}

// A shape that takes in more pixels makes the X server report them as exposed; the paint that
// sent the shape copies them to the window anyway, so they must not cost a second paint.
TEST(Shape, APictureThatGrowsIsPaintedOnce) {
  Window window = shaped_window();
  ASSERT_TRUE(show_block(20, 30, 40, 25));
  ASSERT_TRUE(shell_show_window(window));
  const std::vector<Rect> block = {{20, 30, 40, 25}};
  ASSERT_TRUE(pump_until([&] { return mapped("shaped") && server_shape("shaped", ShapeBounding) == block; }));
  pump_for(300ms);
  GtkShape& shape = *app().entry("shaped")->shape;

  // Each row down the block grows by one pixel: one new picture, one paint.
  for (int grown = 1; grown <= 3; ++grown) {
    SCOPED_TRACE(::testing::Message() << "grown by " << grown);
    const int paints = shape.paints(), skipped = shape.exposes_skipped();
    ASSERT_TRUE(show_block(20, 30 - grown, 40, 25 + grown));
    const std::vector<Rect> taller = {{20, 30 - grown, 40, 25 + grown}};
    ASSERT_TRUE(pump_until([&] { return server_shape("shaped", ShapeBounding) == taller; }));
    pump_for(300ms);
    EXPECT_EQ(shape.paints(), paints + 1) << "the pixels the shape took in were painted again";
    EXPECT_GT(shape.exposes_skipped(), skipped);
    // Left out, the exposes' pixels still show the picture: the row taken in is the block's.
    for (int x : {20, 40, 59}) EXPECT_EQ(window_pixel("shaped", x, 30 - grown), 0xcc0000u) << "pixel " << x;
  }
  ASSERT_TRUE(shell_hide_window(window));
}

TEST(Shape, TheWindowManagersFrameTakesTheNewShapeWithTheWindow) {
  Window window = shaped_window();
  ASSERT_TRUE(show_block(20, 30, 40, 25));
  ASSERT_TRUE(shell_show_window(window));
  ASSERT_TRUE(pump_until([&] { return mapped("shaped") && mask_of("shaped") && !mask_of("shaped")->empty(); }));
  pump_for(300ms);
  const Frame frame = frame_of("shaped");
  if (!frame.window) GTEST_SKIP() << "the window manager gave the window no frame";

  // The window manager is held off while the picture changes: only the program's own requests
  // can have shaped the frame by the time the window has its new shape.
  // No assertion may leave while the server is held.
  const std::vector<Rect> moved = {{10, 10, 30, 60}};
  XGrabServer(xdisplay());
  const bool shaped = show_block(10, 10, 30, 60) &&
                      pump_until([&] { return server_shape("shaped", ShapeBounding) == moved; });
  const std::vector<Rect> framed = server_shape(frame.window, ShapeBounding);
  XUngrabServer(xdisplay());
  XSync(xdisplay(), False);
  ASSERT_TRUE(shaped);
  EXPECT_EQ(framed, offset(moved, frame.x, frame.y))
      << "the frame's old shape would cut off the pixels painted where the window grew";
  ASSERT_TRUE(shell_hide_window(window));
}

TEST(Shape, ACompositorThatComesAndGoesSwitchesTheBoundingShape) {
  if (!have("xcompmgr")) GTEST_SKIP() << "xcompmgr is not installed";
  Window window = shaped_window();
  ASSERT_TRUE(show_block(20, 30, 40, 25));
  ASSERT_TRUE(shell_show_window(window));
  const std::vector<Rect> block = {{20, 30, 40, 25}}, moved = {{10, 10, 30, 60}}, whole = {{0, 0, 100, 100}};
  ASSERT_TRUE(pump_until([&] { return mapped("shaped") && server_shape("shaped", ShapeBounding) == block; }));

  const char* argv[] = {"xcompmgr", nullptr};
  GPid compositor = 0;
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                            &compositor, nullptr));
  std::unique_ptr<void, std::function<void(void*)>> stop(reinterpret_cast<void*>(1), [&](void*) {
    kill(compositor, SIGTERM);
    g_spawn_close_pid(compositor);
  });
  ASSERT_TRUE(pump_until([] { return gdk_screen_is_composited(gdk_screen_get_default()) != FALSE; }, 10s))
      << "xcompmgr did not take the screen";
  EXPECT_EQ(server_shape("shaped", ShapeBounding), whole) << "a compositor blends the clear pixels itself";
  EXPECT_EQ(server_shape("shaped", ShapeInput), block) << "clear pixels still let clicks through";

  // Composited and click-through, the window needs no mask: its paints are not read...
  ASSERT_TRUE(shell_set_ignore_cursor_events(window, true));
  const int rebuilds = app().entry("shaped")->shape->rebuilds();
  ASSERT_TRUE(show_block(10, 10, 30, 60));
  pump_for(500ms);
  EXPECT_EQ(app().entry("shaped")->shape->rebuilds(), rebuilds) << "a mask was built that nothing needs";
  EXPECT_EQ(server_shape("shaped", ShapeInput), std::vector<Rect>{});

  // ...until the compositor goes: then the last picture gives the shape.
  stop.reset();
  ASSERT_TRUE(pump_until([] { return !gdk_screen_is_composited(gdk_screen_get_default()); }, 10s));
  EXPECT_TRUE(pump_until([&] { return server_shape("shaped", ShapeBounding) == moved; }, 5s))
      << "shaped again, to the picture painted meanwhile, once the compositor is gone";
  ASSERT_TRUE(shell_set_ignore_cursor_events(window, false));
  EXPECT_EQ(server_shape("shaped", ShapeInput), moved);
  ASSERT_TRUE(shell_hide_window(window));
}

TEST(Shape, TheMascotIsShapedToItsSprite) {
  Window zibo(app(), "zibo");
  ASSERT_TRUE(shell_show_window(zibo));
  // The sprite fills the square but for its clear margins.
  ASSERT_TRUE(pump_until([] {
    const std::vector<ShapeRect>* mask = mask_of("zibo");
    return mapped("zibo") && mask && contains(*mask, 63, 70);
  }, 20s)) << "the sprite was not drawn";
  const std::vector<ShapeRect> mask = *mask_of("zibo");
  for (auto [x, y] : {std::pair{1, 1}, {124, 1}, {1, 124}, {124, 124}, {63, 2}}) {
    SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
    EXPECT_FALSE(contains(mask, x, y)) << "a clear pixel of the sprite";
  }
  const std::vector<Rect> bounding = server_shape("zibo", ShapeBounding);
  EXPECT_GT(bounding.size(), 4u) << "the sprite's outline, not the square";
  ASSERT_TRUE(shell_hide_window(zibo));
}

}  // namespace
}  // namespace rz::test
