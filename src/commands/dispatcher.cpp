#include "commands/dispatcher.h"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "hotkey/hotkey.h"
#include "shell/args.h"
#include "tray/tray_icon.h"
#include "windows/main_window.h"
#include "windows/zibo_window.h"

namespace rz {
namespace {

// Moves a read value into its field; on failure keeps the text and stops the chain.
template <class T>
bool take(Result<T> value, T& field, std::string& error) {
  if (!value) {
    error = std::move(value.error());
    return false;
  }
  field = std::move(*value);
  return true;
}

// Commands whose features come later answer plainly instead of pretending to succeed.
std::unexpected<std::string> not_available(std::string_view command) {
  return fail(fmt::format("{} is not available yet", command));
}

Result<Json> reply_null(Status status) {
  if (!status) return std::unexpected(std::move(status.error()));
  return Json(nullptr);
}

using Body = Result<Json> (*)(CommandRequest&);

Result<Json> cmd_open_app(CommandRequest& request) {
  auto args = read_open_app_args(request.args, request.raw_bytes);
  if (!args) return std::unexpected(std::move(args.error()));
  return reply_null(open_app(request.app, std::move(args->section)));
}

Result<Json> cmd_apply_hotkeys(CommandRequest& request) {
  auto args = read_apply_hotkeys_args(request.args, request.raw_bytes);
  if (!args) return std::unexpected(std::move(args.error()));
  Json list = Json::array();
  for (const HotkeyResult& result : apply_hotkeys(request.app, *args)) list.push_back(hotkey_result_json(result));
  return list;
}

Result<Json> cmd_arm_wake(CommandRequest& request) {
  auto args = read_arm_wake_args(request.args, request.raw_bytes);
  if (!args) return std::unexpected(std::move(args.error()));
  return not_available(request.name);
}

Result<Json> cmd_place_zibo(CommandRequest& request) {
  auto args = read_place_zibo_args(request.args, request.raw_bytes);
  if (!args) return std::unexpected(std::move(args.error()));
  return reply_null(place_zibo_window(request.app, args->x, args->y, args->size, args->visible));
}

Result<Json> cmd_set_zibo_size(CommandRequest& request) {
  auto args = read_set_zibo_size_args(request.args, request.raw_bytes);
  if (!args) return std::unexpected(std::move(args.error()));
  return reply_null(set_zibo_size(request.app, *args));
}

Result<Json> cmd_set_zibo_visible(CommandRequest& request) {
  auto args = read_set_zibo_visible_args(request.args, request.raw_bytes);
  if (!args) return std::unexpected(std::move(args.error()));
  return reply_null(set_zibo_visible(request.app, *args));
}

Result<Json> cmd_zibo_visible(CommandRequest& request) {
  auto visible = zibo_visible(request.app);
  if (!visible) return std::unexpected(std::move(visible.error()));
  return Json(*visible);
}

Result<Json> cmd_set_badge_size(CommandRequest& request) {
  auto args = read_set_badge_size_args(request.args, request.raw_bytes);
  if (!args) return std::unexpected(std::move(args.error()));
  return not_available(request.name);
}

Result<Json> cmd_start_emote(CommandRequest& request) {
  auto args = read_start_emote_args(request.args, request.raw_bytes);
  if (!args) return std::unexpected(std::move(args.error()));
  return not_available(request.name);
}

Result<Json> cmd_set_zibo_color(CommandRequest& request) {
  auto args = read_set_zibo_color_args(request.args, request.raw_bytes);
  if (!args) return std::unexpected(std::move(args.error()));
  return reply_null(set_zibo_color(request.app, *args));
}

Result<Json> cmd_not_available(CommandRequest& request) { return not_available(request.name); }

constexpr std::array<std::pair<std::string_view, Body>, 18> kCommands{{
    {"open_app", cmd_open_app},
    {"apply_hotkeys", cmd_apply_hotkeys},
    {"arm_wake", cmd_arm_wake},
    {"place_zibo", cmd_place_zibo},
    {"set_zibo_size", cmd_set_zibo_size},
    {"set_zibo_visible", cmd_set_zibo_visible},
    {"zibo_visible", cmd_zibo_visible},
    {"show_badge", cmd_not_available},
    {"set_badge_size", cmd_set_badge_size},
    {"hide_badge", cmd_not_available},
    {"start_emote", cmd_start_emote},
    {"emote_ready", cmd_not_available},
    {"stop_emote", cmd_not_available},
    {"start_roam", cmd_not_available},
    {"stop_roam", cmd_not_available},
    {"roam_ready", cmd_not_available},
    {"roam_hidden", cmd_not_available},
    {"set_zibo_color", cmd_set_zibo_color},
}};

}  // namespace

Result<OpenAppArgs> read_open_app_args(const Json& args, bool raw_bytes) {
  const ArgView in{"open_app", args, raw_bytes};
  OpenAppArgs out;
  std::string error;
  if (!take(ipc_arg_optional_string(in, "section"), out.section, error)) return fail(error);
  return out;
}

Result<ArmWakeArgs> read_arm_wake_args(const Json& args, bool raw_bytes) {
  const ArgView in{"arm_wake", args, raw_bytes};
  ArmWakeArgs out;
  std::string error;
  if (!take(ipc_arg_string(in, "kind"), out.kind, error) ||
      !take(read_optional_number_arg(in, "atMs"), out.at_ms, error)) {
    return fail(error);
  }
  return out;
}

Result<PlaceZiboArgs> read_place_zibo_args(const Json& args, bool raw_bytes) {
  const ArgView in{"place_zibo", args, raw_bytes};
  PlaceZiboArgs out;
  std::string error;
  if (!take(read_optional_number_arg(in, "x"), out.x, error) ||
      !take(read_optional_number_arg(in, "y"), out.y, error) ||
      !take(read_optional_count_arg(in, "size"), out.size, error) ||
      !take(ipc_arg_bool(in, "visible"), out.visible, error)) {
    return fail(error);
  }
  return out;
}

Result<StartEmoteArgs> read_start_emote_args(const Json& args, bool raw_bytes) {
  const ArgView in{"start_emote", args, raw_bytes};
  StartEmoteArgs out;
  std::string error;
  if (!take(ipc_arg_number(in, "ms"), out.ms, error) ||
      !take(ipc_arg_optional_string(in, "glyph"), out.glyph, error) ||
      !take(ipc_arg_optional_string(in, "image"), out.image, error) ||
      !take(read_optional_number_arg(in, "size"), out.size, error)) {
    return fail(error);
  }
  return out;
}

Result<ApplyHotkeysArgs> read_apply_hotkeys_args(const Json& args, bool raw_bytes) {
  const ArgView in{"apply_hotkeys", args, raw_bytes};
  ApplyHotkeysArgs out;
  std::string error;
  if (!take(ipc_arg_string(in, "timer"), out.timer, error)) return fail(error);
  return out;
}

Result<SetZiboSizeArgs> read_set_zibo_size_args(const Json& args, bool raw_bytes) {
  const ArgView in{"set_zibo_size", args, raw_bytes};
  SetZiboSizeArgs out;
  std::string error;
  if (!take(ipc_arg_integer(in, "size"), out.size, error)) return fail(error);
  return out;
}

Result<SetBadgeSizeArgs> read_set_badge_size_args(const Json& args, bool raw_bytes) {
  const ArgView in{"set_badge_size", args, raw_bytes};
  SetBadgeSizeArgs out;
  std::string error;
  if (!take(ipc_arg_number(in, "width"), out.width, error) ||
      !take(ipc_arg_number(in, "height"), out.height, error)) {
    return fail(error);
  }
  return out;
}

Result<SetZiboColorArgs> read_set_zibo_color_args(const Json& args, bool raw_bytes) {
  const ArgView in{"set_zibo_color", args, raw_bytes};
  SetZiboColorArgs out;
  std::string error;
  if (!take(ipc_arg_string(in, "color"), out.color, error)) return fail(error);
  return out;
}

Result<SetZiboVisibleArgs> read_set_zibo_visible_args(const Json& args, bool raw_bytes) {
  const ArgView in{"set_zibo_visible", args, raw_bytes};
  SetZiboVisibleArgs out;
  std::string error;
  if (!take(ipc_arg_bool(in, "visible"), out.visible, error)) return fail(error);
  return out;
}

bool invoke_commands(CommandRequest& request) {
  Body body = nullptr;
  for (const auto& [name, handler] : kCommands) {
    if (name == request.name) {
      body = handler;
      break;
    }
  }
  if (body == nullptr) return false;

  // The body runs to its end here, on the calling (main) thread, before the one reply goes out.
  Result<Json> outcome = body(request);
  if (outcome) {
    request.reply.resolve(std::move(*outcome));
  } else {
    request.reply.reject(std::move(outcome.error()));
  }
  return true;
}

}  // namespace rz
