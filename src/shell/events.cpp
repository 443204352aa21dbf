// Events to pages. The name is checked and the payload serialised here, once, so a backend only
// ever delivers a valid name with JSON text.
#include "shell/shell.h"

namespace rz {
namespace {

Result<std::string> serialise(const Json& payload) {
  try {
    return payload.dump();
  } catch (const Json::exception& e) {
    return fail(std::string("invalid event payload: ") + e.what());
  }
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '/' || c == ':' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

Status shell_emit(App& app, std::string_view name, const Json& payload) {
  if (!is_valid_event_name(name)) return fail("invalid event name");
  auto text = serialise(payload);
  if (!text) return fail(text.error());
  app.deliver_event_impl(std::nullopt, std::string(name), *text);
  return ok();
}

Status shell_emit_to(App& app, std::string_view label, std::string_view name, const Json& payload) {
  if (!is_valid_event_name(name)) return fail("invalid event name");
  auto text = serialise(payload);
  if (!text) return fail(text.error());
  app.deliver_event_impl(std::string(label), std::string(name), *text);
  return ok();
}

}  // namespace rz
