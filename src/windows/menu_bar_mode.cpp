#include "windows/menu_bar_mode.h"

#include <atomic>
#include <cstdlib>
#include <cmath>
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

Roam& roam_of(App& app) { return app.states().get<Roam>(); }

// The mode cannot keep its promises without its threads; stop rather than run half-dead.
void spawn_or_stop(std::function<void()> body) {
  if (Status spawned = thread_spawn(std::move(body)); !spawned) {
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

// A pass of the watch loop, once the strip page is ready.
Status watch_pass(App& app) {
  const StripGeometry geometry = RZ_TRY(strip_geometry(app));
  const std::optional<StripRect> last = *RZ_TRY(roam_of(app).strip_rect.lock());
  if (last && *last == geometry.rect) return update_roam_bounds(app, false);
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
  if (!shell_get_window(app, kRoamWindow)) RZ_TRY(build_strip_window(app));
  const RoamTrack track = RZ_TRY(place_roam_window(app));
  (void)accessibility_trusted(app, true);
  if (roam.page_ready.load()) {
    RZ_TRY(shell_show_window(RZ_TRY(window_by_label(app, kRoamWindow))));
    refresh_tray_icon(app, true);
    RZ_TRY(emit_roam_track(app, track));
    RZ_TRY(update_roam_bounds(app, true));
  }
  if (!roam.watching.exchange(true)) spawn_or_stop([&app, timing] { menu_bar_watch(app, timing); });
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

void menu_bar_watch(App& app, const RoamTiming& timing) {
  Roam& roam = roam_of(app);
  watches_running.fetch_add(1);
  for (;;) {
    thread_sleep(timing.watch_interval);
    if (!roam.roaming.load()) {
      if (watch_should_end(roam, timing)) break;
      continue;
    }
    if (!roam.page_ready.load()) continue;
    if (Status pass = watch_pass(app); !pass) log_line("menu bar watch: {}", pass.error());
  }
  watches_running.fetch_sub(1);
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
  RZ_TRY(shell_emit_to(app, kRoamWindow, "roam:leave", Json(nullptr)));
  spawn_hide_strip_later(app, timing.hide_delay);
  return ok();
}

void spawn_hide_strip_later(App& app, std::chrono::milliseconds delay) {
  spawn_or_stop([&app, delay] { hide_strip_later(app, delay); });
}

void hide_strip_later(App& app, std::chrono::milliseconds delay) {
  thread_sleep(delay);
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
