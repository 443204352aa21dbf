// Messages from pages: {cmd, args}, answered exactly once. "plugin:X|Y" names are shell
// operations behind the permission grant; every other name goes to the program's dispatcher.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "shell/pages.h"

#include "shell/shell.h"
#include "shell/store/store.h"
#include "shell/store/store_saver.h"

namespace rz {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// A label pattern of the grant: "*" matches any run of characters.
bool label_matches(std::string_view pattern, std::string_view label) {
  // An empty pattern matches only an empty label. A '*' tries every possible skip, from zero
  // characters up to the whole rest. "main*" matches "main" and "main-2" but not "mai".
  if (pattern.empty()) return label.empty();
  if (pattern.front() == '*') {
    for (size_t skip = 0; skip <= label.size(); ++skip)
      if (label_matches(pattern.substr(1), label.substr(skip))) return true;
    return false;
  }
  // Every other pattern character must equal the label's next character exactly.
  return !label.empty() && pattern.front() == label.front() && label_matches(pattern.substr(1), label.substr(1));
}

// The argument readers of the shell's own operations.
struct PluginCall {
  // The string and JSON members are references into route_plugin's arguments, so a PluginCall must
  // not outlive that call.
  App& app;
  const std::string& cmd;
  std::string_view plugin;
  std::string_view op;
  const Json& args;
  const std::string& caller;

  // Builds messages like "invalid args for plugin:window|set_size: `width` must be a number".
  std::unexpected<std::string> bad(std::string_view key, std::string_view expected) const {
    return fail(fmt::format("invalid args for {}: `{}` must be {}", cmd, key, expected));
  }
  // A key holding null counts as absent.
  bool has(const char* key) const { return args.contains(key) && !args[key].is_null(); }
  Result<std::string> string(const char* key) const {
    if (!has(key) || !args[key].is_string()) return bad(key, "a string");
    return args[key].get<std::string>();
  }
  Result<double> number(const char* key) const {
    // Integers are accepted as numbers too; infinite values are rejected.
    if (!has(key) || !args[key].is_number() || !std::isfinite(args[key].get<double>())) return bad(key, "a number");
    return args[key].get<double>();
  }
  // The window an operation is about: the `label` given, else the calling page's own.
  Result<Window> window() const {
    // Without a `label` the calling page's own window is used; a non-string label is rejected, not
    // ignored.
    std::string label = caller;
    if (has("label")) {
      if (!args["label"].is_string()) return bad("label", "a string");
      label = args["label"].get<std::string>();
    }
    auto window = shell_get_window(app, label);
    if (!window) return window_missing_error(label);
    return *window;
  }
};

Json position_json(PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; }

Json monitor_json(const std::optional<DisplayInfo>& monitor) {
  if (!monitor) return nullptr;
  return Json{{"name", monitor->name},
              {"position", position_json(monitor->position)},
              {"size", size_json(monitor->size)},
              {"workArea", {{"position", position_json(monitor->work_position)}, {"size", size_json(monitor->work_size)}}},
              {"scaleFactor", monitor->scale_factor}};
}

template <class T, class F>
Result<Json> map(Result<T> result, F&& to_json) {
  // An error passes through unchanged; a value goes through to_json.
  return to_json(RZ_TRY(std::move(result)));
}

// Success answers with JSON null.
Result<Json> done(Status status) {
  RZ_TRY(status);
  return Json(nullptr);
}

std::optional<Result<Json>> window_op(const PluginCall& c) {
  App& app = c.app;
  const std::string_view op = c.op;
  // Monitor and cursor queries need no window, so they are answered before any window lookup.
  if (op == "available_monitors")
    return map(shell_available_monitors(app), [](const std::vector<DisplayInfo>& all) {
      Json list = Json::array();
      for (const DisplayInfo& m : all) list.push_back(monitor_json(m));
      return list;
    });
  if (op == "primary_monitor") return Result<Json>(monitor_json(shell_primary_monitor(app)));
  if (op == "cursor_position")
    return map(shell_cursor_position(app), [](CursorPosition p) { return Json{{"x", p.x}, {"y", p.y}}; });
  if (op == "monitor_from_point") {
    auto x = RZ_TRY(c.number("x"));
    auto y = RZ_TRY(c.number("y"));
    return map(shell_monitor_from_point(app, x, y), [](const std::optional<DisplayInfo>& m) { return monitor_json(m); });
  }

  // An op outside this list returns none before any window lookup, so route_plugin reports "not
  // available" rather than a missing window.
  static constexpr std::string_view kWindowOps[] = {
      "scale_factor", "start_dragging", "show",       "hide",       "set_focus",       "set_position",
      "set_size",     "is_visible",     "outer_position", "inner_position", "outer_size", "inner_size",
      "current_monitor"};
  if (std::ranges::find(kWindowOps, op) == std::end(kWindowOps)) return std::nullopt;

  auto window = RZ_TRY(c.window());
  if (op == "scale_factor") return map(shell_window_scale_factor(window), [](double s) { return Json(s); });
  if (op == "start_dragging") return done(shell_start_dragging(window));
  if (op == "show") return done(shell_show_window(window));
  if (op == "hide") return done(shell_hide_window(window));
  if (op == "set_focus") return done(shell_focus_window(window));
  if (op == "is_visible") return map(shell_window_is_visible(window), [](bool v) { return Json(v); });
  // The shell tracks outer frames only; pages of this program ask for their own undecorated windows.
  if (op == "outer_position" || op == "inner_position")
    return map(shell_window_outer_position(window), position_json);
  if (op == "outer_size" || op == "inner_size") return map(shell_window_outer_size(window), size_json);
  if (op == "current_monitor")
    return map(shell_window_current_monitor(window), [](const std::optional<DisplayInfo>& m) { return monitor_json(m); });
  if (op == "set_position") {
    auto x = RZ_TRY(c.number("x"));
    auto y = RZ_TRY(c.number("y"));
    return done(shell_set_window_position(window, x, y));
  }
  // set_size
  auto width = RZ_TRY(c.number("width"));
  auto height = RZ_TRY(c.number("height"));
  return done(shell_set_window_size(window, width, height));
}

std::optional<Result<Json>> path_op(const PluginCall& c) {
  // The config and data directories answer with the same path.
  if (c.op == "app_config_dir" || c.op == "app_data_dir")
    return map(path_app_data_dir(c.app), [](const Path& p) { return Json(p.string()); });
  if (c.op == "home_dir") return map(path_home_dir(), [](const Path& p) { return Json(p.string()); });
  if (c.op == "join") {
    // Any element that is not a string rejects the whole list; an empty list joins to an empty
    // path.
    if (!c.args.contains("paths") || !c.args["paths"].is_array()) return c.bad("paths", "a list of strings");
    Path joined;
    for (const Json& part : c.args["paths"]) {
      if (!part.is_string()) return c.bad("paths", "a list of strings");
      joined = path_join(joined, part.get<std::string>());
    }
    return Json(joined.string());
  }
  return std::nullopt;
}

std::optional<Result<Json>> notification_op(const PluginCall& c) {
  if (c.op == "notify") {
    auto title = RZ_TRY(c.string("title"));
    std::string body;
    // A missing or null body gives an empty body, but a body of another type is rejected.
    if (c.has("body")) {
      auto given = RZ_TRY(c.string("body"));
      body = given;
    }
    return done(notification_post(c.app, title, body));
  }
  return std::nullopt;
}

std::optional<Result<Json>> autostart_op(const PluginCall& c) {
  if (c.op == "enable") return done(autostart_enable(c.app));
  if (c.op == "disable") return done(autostart_disable(c.app));
  if (c.op == "is_enabled") return map(autostart_is_enabled(c.app), [](bool on) { return Json(on); });
  return std::nullopt;
}

// Plugins the program registers itself; the others are part of every shell.
std::optional<Plugin> registered_plugin(std::string_view name) {
  // Only these three can be missing; event, window and path are always there.
  if (name == "store") return Plugin::Store;
  if (name == "autostart") return Plugin::Autostart;
  if (name == "notification") return Plugin::Notification;
  return std::nullopt;
}

Status plugin_available(const App& app, const std::string& cmd, std::string_view plugin) {
  // plugin_available passes any plugin name not in that list, even unknown ones, which then fail
  // in route_plugin.
  if (auto needed = registered_plugin(plugin); needed && !app.has_plugin(*needed))
    return fail(fmt::format("{} is not available: the {} plugin is not registered", cmd, plugin));
  return ok();
}

// The permission is the notification service's answer, which may take a moment (the bus may have
// to start the service first), so these settle the reply later. False: not a permission question.
bool answer_permission(App& app, const std::string& cmd, std::string_view plugin_op, Reply& reply) {
  // is_permission_granted answers a boolean; the other two answer "granted" or "denied".
  const bool as_bool = plugin_op == "notification|is_permission_granted";
  if (!as_bool && plugin_op != "notification|request_permission" && plugin_op != "notification|permission_state")
    return false;
  if (Status available = plugin_available(app, cmd, "notification"); !available) {
    reply.reject(available.error());
    return true;
  }
  // The reply is copied into the callback and settled when the answer comes. Returning true tells
  // the caller the message is taken care of, though not yet answered.
  notification_permission(app, [reply, as_bool](bool granted) mutable {
    if (as_bool) reply.resolve(granted);
    else reply.resolve(granted ? "granted" : "denied");
  });
  return true;
}

Result<Json> route_plugin(App& app, const std::string& cmd, const Json& args, const std::string& caller) {
  // "plugin:window|set_size" splits at the first '|' into plugin "window" and op "set_size".
  // Without a '|' the op is empty and no handler matches it.
  const std::string_view plugin_op = std::string_view(cmd).substr(kPluginPrefix.size());
  const size_t bar = plugin_op.find('|');
  const std::string_view plugin = plugin_op.substr(0, bar);
  const std::string_view op = bar == std::string_view::npos ? std::string_view() : plugin_op.substr(bar + 1);
  // Args must be null or an object; null is replaced by a static empty object so the readers can
  // index it.
  if (!args.is_null() && !args.is_object()) return fail(fmt::format("invalid args for {}: expected an object", cmd));
  static const Json kNoArgs = Json::object();
  const PluginCall call{app, cmd, plugin, op, args.is_null() ? kNoArgs : args, caller};

  // Availability is checked before the op, so a missing plugin is reported even for an unknown op.
  if (Status available = plugin_available(app, cmd, plugin); !available) return fail(available.error());

  std::optional<Result<Json>> answer;
  if (plugin == "event") {
    if (op == "emit" || op == "emit_to") {
      // The name must be a string. The payload defaults to null, and emit_to also needs a string
      // `target`.
      if (!call.has("event") || !call.args["event"].is_string()) return fail("invalid event name");
      const std::string name = call.args["event"].get<std::string>();
      const Json payload = call.args.value("payload", Json(nullptr));
      if (op == "emit") return done(shell_emit(app, name, payload));
      auto target = RZ_TRY(call.string("target"));
      return done(shell_emit_to(app, target, name, payload));
    }
  } else if (plugin == "store") {
    // A store op the service does not handle falls through to "not available".
    if (StoreService::handles(op)) return app.store().call(op, call.args);
  } else if (plugin == "window") {
    answer = window_op(call);
  } else if (plugin == "path") {
    answer = path_op(call);
  } else if (plugin == "notification") {
    answer = notification_op(call);
  } else if (plugin == "autostart") {
    answer = autostart_op(call);
  }
  // A sub-router that returns none means the op is unknown for that plugin.
  if (answer) return std::move(*answer);
  return fail(fmt::format("{} is not available", cmd));
}

void answer(Reply& reply, Result<Json> result) {
  if (result) reply.resolve(std::move(*result));
  else reply.reject(std::move(result.error()));
}

}  // namespace

// An exact match of "plugin|op" against the allowed list; there are no patterns here.
bool shell_grant_allows(const App& app, std::string_view plugin_op) {
  return std::ranges::find(app.config().grant.allowed, plugin_op) != app.config().grant.allowed.end();
}

void shell_handle_page_message(App& app, std::string_view window_label, std::string_view message, Reply reply) {
  std::string cmd;
  try {
    // Nesting depth is checked before parsing, so a deeply nested message is rejected before it
    // reaches the parser.
    if (json_nesting_exceeds(message))
      return reply.reject(fmt::format("malformed page message: nested deeper than {} levels", kMaxJsonNesting));
    // Parses without exceptions; a failed parse is marked as discarded.
    Json parsed = Json::parse(message, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return reply.reject("malformed page message: not valid JSON");
    if (!parsed.is_object()) return reply.reject("malformed page message: expected an object {cmd, args}");
    auto found = parsed.find("cmd");
    // `cmd` must be a non-empty string; cmd stays empty until then, which the catch blocks use to
    // word their messages.
    if (found == parsed.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
      return reply.reject("malformed page message: `cmd` must be a non-empty string");
    cmd = found->get<std::string>();
    // A page that passes no arguments posts no `args` key at all (undefined is dropped).
    Json args = parsed.contains("args") ? std::move(parsed["args"]) : Json::object();
    const std::string caller(window_label);

    if (cmd.starts_with(kPluginPrefix)) {
      const std::string_view plugin_op = std::string_view(cmd).substr(kPluginPrefix.size());
      const PermissionGrant& grant = app.config().grant;
      // The calling window's label must match the grant's pattern and the op must be allowed. This
      // is checked before the permission and save paths, so neither gets around it.
      if (!label_matches(grant.windows, caller) || !shell_grant_allows(app, plugin_op))
        return reply.reject(cmd + " not allowed");
      // Permission questions are settled later by their callback and skip routing.
      if (answer_permission(app, cmd, plugin_op, reply)) return;
      // Saves write files: off the main thread, answered later (store_saver.h).
      if (cmd == "plugin:store|save" && app.has_plugin(Plugin::Store))
        return store_save_in_order(app, args, std::move(reply));
      return answer(reply, route_plugin(app, cmd, args, caller));
    }

    CommandRequest request{app, cmd, std::move(args), false, caller, reply};
    const bool handled = app.dispatch_command(request);
    // A handler that settled the reply ends here. One that returned without settling gets a
    // rejection, so the page always receives an answer.
    if (reply.settled()) return;
    if (!handled) return reply.reject(fmt::format("Command {} not found", cmd));
    reply.reject(fmt::format("Command {} gave no reply", cmd));
  } catch (const std::exception& e) {
    reply.reject(cmd.empty() ? fmt::format("page message failed: {}", e.what())
                             : fmt::format("Command {} failed: {}", cmd, e.what()));
  } catch (...) {
    reply.reject(cmd.empty() ? std::string("page message failed") : fmt::format("Command {} failed", cmd));
  }
}

}  // namespace rz
