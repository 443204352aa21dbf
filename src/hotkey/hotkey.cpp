#include "hotkey/hotkey.h"

#include <fmt/format.h>

#include "model/log.h"
#include "windows/main_window.h"

namespace rz {
namespace {

constexpr const char* kTimerAction = "timer";

// Unicode White_Space, so that a no-break or ideographic space alone also counts as no shortcut.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// True when nothing is left after trimming white space at both ends.
bool blank(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;  // not UTF-8: certainly not white space
    char32_t c = length == 1 ? lead : lead & (0xff >> (length + 1));
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    if (!is_white_space(c)) return false;
    i += length;
  }
  return true;
}

// The old registration has already gone when this runs.
HotkeyResult register_action(App& app, const std::string& action, const std::string& accelerator) {
  HotkeyResult outcome{.action = action, .accelerator = accelerator, .ok = false, .error = std::nullopt};
  if (blank(accelerator)) {
    outcome.error = "no shortcut set";
    return outcome;
  }
  // The parser gets the text as sent; its own rules decide what surrounding spaces mean.
  auto shortcut = shortcut_parse(accelerator);
  if (!shortcut) {
    outcome.error = fmt::format("'{}' is not a valid shortcut: {}", accelerator, shortcut.error());
    return outcome;
  }
  auto handler = [action](App& fired_app, const Shortcut& fired, const ShortcutEvent& event) {
    on_hotkey(action, fired_app, fired, event);
  };
  if (auto registered = shortcut_register(app, *shortcut, handler); !registered) {
    outcome.error = fmt::format("the system refused this shortcut: {}", registered.error());
    return outcome;
  }
  app.states().get<RegisteredHotkeys>().hotkeys.lock_ignoring_poison()->push_back(*shortcut);
  outcome.ok = true;
  return outcome;
}

}  // namespace

Json hotkey_result_json(const HotkeyResult& result) {
  Json entry = Json::object();
  entry["action"] = result.action;
  entry["accelerator"] = result.accelerator;
  entry["ok"] = result.ok;
  entry["error"] = result.error ? Json(*result.error) : Json(nullptr);
  return entry;
}

std::vector<HotkeyResult> apply_hotkeys(App& app, const ApplyHotkeysArgs& args) {
  {
    // A poisoned list is used all the same: an earlier holder can only have failed between the
    // list and the system's registrations, and the list is emptied and rebuilt here anyway.
    // Refusing would leave the user without a quick-timer hot-key for the rest of the run, since
    // nothing ever clears the mark.
    auto hotkeys = app.states().get<RegisteredHotkeys>().hotkeys.lock_ignoring_poison();
    // Held while unregistering; the service takes its own lock inside, never the other way round.
    while (!hotkeys->empty()) {
      const Shortcut shortcut = hotkeys->front();
      hotkeys->erase(hotkeys->begin());
      (void)shortcut_unregister(app, shortcut);  // it leaves the list whatever the system says
    }
  }
  return {register_action(app, kTimerAction, args.timer)};
}

void on_hotkey(const std::string& action, App& app, const Shortcut& /*shortcut*/, const ShortcutEvent& event) {
  if (event.state == ShortcutState::Released) return;
  const Status done =
      action == kTimerAction ? open_app(app, "timer") : fail(fmt::format("unknown hotkey action '{}'", action));
  if (!done) log_line("hotkey '{}' fired but failed: {}", action, done.error());
}

}  // namespace rz
