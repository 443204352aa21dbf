// Events to pages. The name is checked and the payload serialised here, once, so a backend only
// ever delivers a valid name with JSON text.
#include "shell/events.h"

#include "shell/backend.h"
#include "shell/threads.h"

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

namespace {

Status emit(App& app, std::optional<std::string> target, std::string_view name, const Json& payload) {
  if (!is_valid_event_name(name)) return fail("invalid event name");
  std::string text = RZ_TRY(serialise(payload));
  // Emitting never waits for the main thread: from elsewhere the delivery is posted.
  shell_run_on_main_thread(app, [&app, target = std::move(target), name = std::string(name), text = std::move(text)] {
    app_hooks(app).deliver_event_impl(target, name, text);
  });
  return ok();
}

}  // namespace

Status shell_emit(App& app, std::string_view name, const Json& payload) { return emit(app, std::nullopt, name, payload); }

Status shell_emit_to(App& app, std::string_view label, std::string_view name, const Json& payload) {
  return emit(app, std::string(label), name, payload);
}

}  // namespace rz
