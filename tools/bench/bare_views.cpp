// A bare baseline for the start-up and memory benchmarks: plain GTK 3 and WebKitGTK, none of the
// program's code. N windows whose web views are related to the first (one web process), at the
// program's sizes:
//   1 bare-zibo   126 x 126, transparent, undecorated, keep-above: the sprite at rest
//   2 bare-app    880 x 640, a small static page
//   3 bare-badge   74 x 24   4 bare-emote 254 x 400 (transparent)   5 bare-roam 160 x 24
// The first window is shown once its page has loaded (as the mascot is shown once its page placed
// it); the others are shown at start when --show all, else they stay hidden (their pages load).
// Prints "ready <seconds since exec> <seconds since main>" once the first page has loaded and its
// window is mapped, then runs until SIGTERM or SIGINT.
//
//   rz_bench_bare_views [--views N] [--show first|all] [--composited] [--sprite PNG]
#include <gtk/gtk.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#ifndef RZ_SOURCE_DIR
#define RZ_SOURCE_DIR "."
#endif

namespace {

struct BareWindow {
  const char* role;
  int width;
  int height;
  bool transparent;
};

constexpr BareWindow kWindows[] = {
    {"bare-zibo", 126, 126, true}, {"bare-app", 880, 640, false}, {"bare-badge", 74, 24, true},
    {"bare-emote", 254, 400, true}, {"bare-roam", 160, 24, false},
};
constexpr int kMaxViews = sizeof kWindows / sizeof kWindows[0];

struct State {
  double main_at = 0;  // CLOCK_BOOTTIME at main, seconds
  bool loaded = false;
  bool mapped = false;
  bool reported = false;
  GtkWidget* first = nullptr;
};

double boottime_now() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The process's start in CLOCK_BOOTTIME seconds (field 22 of /proc/self/stat, in clock ticks).
double process_start() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return std::strtod(field.c_str(), nullptr) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return 0;
}

void report_if_ready(State& s) {
  if (s.reported || !s.loaded || !s.mapped) return;
  s.reported = true;
  const double now = boottime_now();
  std::printf("ready %.3f %.3f\n", now - process_start(), now - s.main_at);
  std::fflush(stdout);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string base64(const std::string& data) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(data.data()), data.size());
  std::string out(text);
  g_free(text);
  return out;
}

std::string mascot_page(const std::string& sprite) {
  const std::string png = read_file(sprite);
  const std::string body = png.empty()
      ? R"(<div class="zibo" style="background:#f9d64a;border-radius:22%"></div>)"
      : R"(<img class="zibo" alt="" draggable="false" src="data:image/png;base64,)" + base64(png) + R"(">)";
  return R"(<!doctype html><html lang="en"><head><meta charset="utf-8"><title>zibo</title><style>
html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; background: transparent; }
.zibo { display: block; width: 100%; height: 100%; object-fit: contain; user-select: none; }
</style></head><body>)" + body + "</body></html>";
}

std::string plain_page(const char* name) {
  return std::string(R"(<!doctype html><html lang="en"><head><meta charset="utf-8"><title>)") + name +
         R"(</title><style>body { margin: 0; font: 14px sans-serif; background: #fafafa; color: #222; }
main { padding: 24px; } h1 { font-size: 20px; }</style></head><body><main><h1>)" + name +
         "</h1><p>A small static page.</p></main></body></html>";
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& s = *static_cast<State*>(data);
  if (event != WEBKIT_LOAD_FINISHED || s.loaded) return;
  s.loaded = true;
  gtk_widget_show_all(s.first);
  report_if_ready(s);
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
  auto& s = *static_cast<State*>(data);
  s.mapped = true;
  report_if_ready(s);
  return FALSE;
}

gboolean clear_background(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  return FALSE;
}

gboolean on_quit(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int usage() {
  std::fprintf(stderr, "usage: rz_bench_bare_views [--views 1-%d] [--show first|all] [--composited] [--sprite PNG]\n",
               kMaxViews);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  State state;
  state.main_at = boottime_now();
  int views = 2;
  bool show_all = false;
  bool composited = false;
  std::string sprite = RZ_SOURCE_DIR "/web/public/zibo-yellow.png";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--views" && has_value) {
      views = std::atoi(argv[++i]);
    } else if (arg == "--show" && has_value) {
      const std::string which = argv[++i];
      if (which != "first" && which != "all") return usage();
      show_all = which == "all";
    } else if (arg == "--composited") {
      composited = true;
    } else if (arg == "--sprite" && has_value) {
      sprite = argv[++i];
    } else {
      return usage();
    }
  }
  if (views < 1 || views > kMaxViews) return usage();

  gtk_init(&argc, &argv);
  g_unix_signal_add(SIGTERM, on_quit, nullptr);
  g_unix_signal_add(SIGINT, on_quit, nullptr);

  WebKitSettings* settings = webkit_settings_new();
  if (composited) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  }
  GdkScreen* screen = gdk_screen_get_default();
  WebKitWebView* first_view = nullptr;
  for (int i = 0; i < views; ++i) {
    const BareWindow& shape = kWindows[i];
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_role(GTK_WINDOW(window), shape.role);
    gtk_window_set_title(GTK_WINDOW(window), shape.role);
    gtk_window_set_default_size(GTK_WINDOW(window), shape.width, shape.height);
    if (i != 1) {  // every window but the main one is a bare, fixed, floating piece
      gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
      gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
      gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
      gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
      gtk_widget_set_size_request(window, shape.width, shape.height);
    }
    if (i == 0) gtk_window_move(GTK_WINDOW(window), 1214, 674);
    if (shape.transparent) {
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, rgba);
      gtk_widget_set_app_paintable(window, TRUE);
      g_signal_connect(window, "draw", G_CALLBACK(clear_background), nullptr);
    }
    // The first view owns the web process; each further one is related to it.
    GtkWidget* view = first_view ? webkit_web_view_new_with_related_view(first_view)
                                 : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
    if (!first_view) first_view = WEBKIT_WEB_VIEW(view);
    if (shape.transparent) {
      GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    if (i == 0) {
      state.first = window;
      g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &state);
      g_signal_connect(window, "map-event", G_CALLBACK(on_map), &state);
      webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), mascot_page(sprite).c_str(), "file:///");
    } else {
      gtk_widget_show(view);
      webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), plain_page(shape.role).c_str(), "file:///");
      if (show_all) gtk_widget_show(window);
    }
  }
  g_object_unref(settings);
  gtk_main();
  return 0;
}
