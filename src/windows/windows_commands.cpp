/*
 * Builds the command table for the mascot and the windows that follow it. Each entry pairs the
 * name a page calls with a handler, and, where it has one, with an argument struct decoded through
 * that struct's fields(). The two adapters here turn decoded arguments into plain calls on the
 * window functions.
 */
#include "windows/windows_commands.h"

#include <array>

#include "windows/badge.h"
#include "windows/emote.h"
#include "windows/main_window.h"
#include "windows/menu_bar_mode.h"
#include "windows/tray_picture.h"
#include "windows/zibo_window.h"

namespace rz {
namespace {

Status open_app_command(App& app, const OpenAppArgs& args) { return open_app(app, args.section); }

// Forwards all four fields; place_zibo_window takes x and y as a place only when both are present.
Status place_zibo(App& app, const PlaceZiboArgs& args) {
  return place_zibo_window(app, args.x, args.y, args.size, args.visible);
}

}  // namespace

CommandTable windows_commands() {
  // The array is built once, on the first call. start_roam and stop_roam are wrapped in lambdas
  // that take only App&, so the command is given a one-argument callable.
  static const std::array table{
      command<OpenAppArgs>("open_app", open_app_command),
      command("app_ready", app_ready),
      command<PlaceZiboArgs>("place_zibo", place_zibo),
      command<SetZiboSizeArgs>("set_zibo_size", set_zibo_size),
      command<SetZiboVisibleArgs>("set_zibo_visible", set_zibo_visible),
      command("zibo_visible", zibo_visible),
      command<SetZiboColorArgs>("set_zibo_color", set_zibo_color),
      command("show_badge", show_badge),
      command<SetBadgeSizeArgs>("set_badge_size", set_badge_size),
      command("hide_badge", hide_badge),
      command<StartEmoteArgs>("start_emote", start_emote),
      command("emote_ready", emote_ready),
      command("stop_emote", stop_emote),
      command("start_roam", [](App& app) { return start_roam(app); }),
      command("stop_roam", [](App& app) { return stop_roam(app); }),
      command("roam_ready", roam_ready),
      command("roam_hidden", roam_hidden),
  };
  return table;
}

}  // namespace rz
