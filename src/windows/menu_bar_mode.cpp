#include "windows/menu_bar_mode.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "model/log.h"
#include "windows/followers.h"
#include "windows/geometry.h"
#include "windows/roam_state.h"
#include "windows/strip_geometry.h"
#include "windows/tray_checks.h"
#include "windows/tray_picture.h"
#include "windows/zibo_window.h"

namespace rz {
namespace {

constexpr int kStatusItemLevel = 25;
constexpr int kPanicExitStatus = 101;

std::atomic<int> watches_running{0};

// Counts a watch from its spawn (so a look right after the start sees it) until its thread is
// done with it, or until it is dropped unrun because the program is ending.
struct CountedWatch {
  CountedWatch() { watches_running.fetch_add(1); }
  CountedWatch(const CountedWatch&) = delete;
  CountedWatch& operator=(const CountedWatch&) = delete;
  ~CountedWatch() { watches_running.fetch_sub(1); }
};

Roam& roam_of(App& app) { return app.states().get<Roam>(); }

// The mode's threads read the application's state: they are the application's own, told to stop
// and waited for before it goes. The mode cannot keep its promises without them; stop rather
// than run half-dead.
void spawn_or_stop(App& app, std::function<void(std::stop_token)> body) {
  // An ending program starts nothing more, and that is no failure.
  if (Status spawned = thread_spawn_owned(app, std::move(body)); !spawned && spawned.error() != kProgramEnding) {
    log_stderr("failed to spawn thread");
    std::exit(kPanicExitStatus);
  }
}

Status build_strip_window(App& app) {
  WindowBuilder builder = shell_window_builder_new(app, std::string(kRoamWindow), "roam.html");
  shell_window_builder_title(builder, "Ruvelo Zibo — Menu Bar");
  WindowSpec& a = builder.attrs;
  a.width = 160;
  a.height = 24;
  a.resizable = a.minimizable = a.maximizable = a.closable = false;
  a.visible = false;
  a.transparent = true;
  // Only the walker moves, over a strip as long as the menu bar.
  a.redraw_changes_only = true;
  a.decorations = a.shadow = false;
  a.focused = a.focusable = a.webview_focus = false;
  a.visible_on_all_workspaces = true;
  // Like the mascot's own windows, the strip is no task of its own.
  a.skip_taskbar = true;
  const Window strip = RZ_TRY(shell_window_builder_build(std::move(builder)));
  RZ_TRY(shell_set_ignore_cursor_events(strip, true));
  return shell_set_window_level(strip, kStatusItemLevel);
}

// Shortest plain form; a whole number has no decimal point.
std::string plain(double value) { return fmt::format("{}", value); }

// The debug form the log has always used: a whole number keeps ".0".
std::string debug_number(double value) {
  std::string text = fmt::format("{}", value);
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  if (std::isnan(value)) text = "NaN";
  return text;
}

std::string debug_home(const RoamTrack& track) {
  if (!track.home) return "None";
  return fmt::format("Some([{}, {}])", debug_number(track.home->first), debug_number(track.home->second));
}

void log_ready_line(App& app, const RoamTrack& track) {
  auto strip = shell_get_window(app, kRoamWindow);
  if (!strip) return;
  auto rect = logical_outer_rect(*strip);
  if (!rect) return;
  log_line("menu bar strip ready at ({}, {}), {}x{} pt, tray icon at {}", plain(rect->x), plain(rect->y),
           plain(track.w), plain(track.h), debug_home(track));
}

// Whether the strip window shows where it was put, to within a pixel (the desktop places whole
// pixels). A window manager may have moved it since: openbox keeps a window that grows towards a
// panel's band out of it, as it does with the strip resized over a panel that came back at the
// bottom edge. A window that cannot be asked counts as in place.
bool strip_lies_at(App& app, const StripRect& strip) {
  auto window = shell_get_window(app, kRoamWindow);
  if (!window) return true;
  auto shown = logical_outer_rect(*window);
  if (!shown) return true;
  const auto near = [](double a, double b) { return std::abs(a - b) < 1; };
  return near(shown->x, strip.x) && near(shown->y, strip.y) && near(shown->width, strip.width) &&
         near(shown->height, strip.height);
}

// A pass of the watch loop, once the strip page is ready.
Status watch_pass(App& app) {
  const StripGeometry geometry = RZ_TRY(strip_geometry(app));
  const std::optional<StripRect> last = *RZ_TRY(roam_of(app).strip_rect.lock());
  if (last && *last == geometry.rect && strip_lies_at(app, *last)) return update_roam_bounds(app, false);
  const RoamTrack track = RZ_TRY(place_roam_window(app));
  RZ_TRY(emit_roam_track(app, track));
  return update_roam_bounds(app, true);
}

// Whether a watch thread that found the mode off should end. A start that came in after it looked
// found `watching` still set and started no thread, so this one takes the mode over again unless
// a newer thread already has.
bool watch_should_end(Roam& roam, const RoamTiming& timing) {
  if (timing.before_watch_end) timing.before_watch_end();
  roam.watching.store(false);
  return !(roam.roaming.load() && !roam.watching.exchange(true));
}

}  // namespace

Status start_roam(App& app) { return start_roam(app, RoamTiming{}); }

Status start_roam(App& app, const RoamTiming& timing) {
  Roam& roam = roam_of(app);
  roam.roaming.exchange(true);
  // The latest choice wins: a return to the desktop asked for while the walker was leaving is off.
  roam.return_to_desktop.store(false);
  if (!shell_get_window(app, kRoamWindow)) RZ_TRY(build_strip_window(app));
  const RoamTrack track = RZ_TRY(place_roam_window(app));
  (void)accessibility_trusted(app, true);
  if (roam.page_ready.load()) {
    RZ_TRY(shell_show_window(RZ_TRY(window_by_label(app, kRoamWindow))));
    refresh_tray_icon(app, true);
    RZ_TRY(emit_roam_track(app, track));
    RZ_TRY(update_roam_bounds(app, true));
  }
  if (!roam.watching.exchange(true)) {
    auto counted = std::make_shared<CountedWatch>();
    spawn_or_stop(app, [&app, timing, counted](std::stop_token stop) { menu_bar_watch(app, timing, stop); });
  }
  sync_tray_checks(app);
  return ok();
}

Status roam_ready(App& app) {
  Roam& roam = roam_of(app);
  roam.page_ready.exchange(true);
  if (!roam.roaming.load()) return ok();
  const RoamTrack track = RZ_TRY(place_roam_window(app));
  log_ready_line(app, track);
  RZ_TRY(shell_show_window(RZ_TRY(window_by_label(app, kRoamWindow))));
  refresh_tray_icon(app, true);
  RZ_TRY(emit_roam_track(app, track));
  return update_roam_bounds(app, true);
}

void menu_bar_watch(App& app, const RoamTiming& timing, std::stop_token stop) {
  Roam& roam = roam_of(app);
  // A failure that lasts (no panel for a while) is logged when it begins or changes, not on
  // every pass.
  std::string failing;
  while (thread_sleep_or_stop(stop, timing.watch_interval)) {
    if (!roam.roaming.load()) {
      if (watch_should_end(roam, timing)) return;
      continue;
    }
    if (!roam.page_ready.load()) continue;
    if (Status pass = watch_pass(app); !pass) {
      if (pass.error() != failing) log_line("menu bar watch: {}", pass.error());
      failing = pass.error();
    } else {
      failing.clear();
    }
  }
  // Told to stop: the program is going away, and `watching` goes with it.
}

int menu_bar_watches_running() { return watches_running.load(); }

Status stop_roam(App& app) { return stop_roam(app, RoamTiming{}); }

Status stop_roam(App& app, const RoamTiming& timing) {
  Roam& roam = roam_of(app);
  if (!roam.roaming.exchange(false)) return ok();
  auto strip = shell_get_window(app, kRoamWindow);
  if (!strip) return ok();
  if (!roam.page_ready.load()) return hide_menu_bar_strip(app);
  if (!RZ_TRY(shell_window_is_visible(*strip))) return hide_menu_bar_strip(app);
  if (Status left = shell_emit_to(app, kRoamWindow, "roam:leave", Json(nullptr)); !left) {
    // No walker will leave and nothing would hide the strip: hide it now, then report.
    (void)hide_menu_bar_strip(app);
    return left;
  }
  spawn_hide_strip_later(app, timing.hide_delay);
  return ok();
}

void spawn_hide_strip_later(App& app, std::chrono::milliseconds delay) {
  spawn_or_stop(app, [&app, delay](std::stop_token stop) { hide_strip_later(app, delay, stop); });
}

void hide_strip_later(App& app, std::chrono::milliseconds delay, std::stop_token stop) {
  if (!thread_sleep_or_stop(stop, delay)) return;  // the program is going away
  if (roam_of(app).roaming.load()) return;
  if (Status hidden = hide_menu_bar_strip(app); !hidden) log_line("could not hide the menu bar strip: {}", hidden.error());
}

Status roam_hidden(App& app) {
  if (roam_of(app).roaming.load()) return ok();
  return hide_menu_bar_strip(app);
}

Status hide_menu_bar_strip(App& app) {
  if (auto strip = shell_get_window(app, kRoamWindow)) RZ_TRY(shell_hide_window(*strip));
  refresh_tray_icon(app, false);
  if (roam_of(app).return_to_desktop.exchange(false)) RZ_TRY(show_zibo_on_desktop(app));
  sync_tray_checks(app);
  return ok();
}

bool menu_bar_mode_showing(App& app) {
  Roam& roam = roam_of(app);
  if (!roam.roaming.load() || !roam.page_ready.load()) return false;
  auto strip = shell_get_window(app, kRoamWindow);
  if (!strip) return false;
  auto visible = shell_window_is_visible(*strip);
  return visible && *visible;
}

}  // namespace rz
