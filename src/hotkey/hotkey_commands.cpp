#include "hotkey/hotkey_commands.h"

#include <array>

#include "hotkey/hotkey.h"

namespace rz {
namespace {

// Always a list, also when registering fails: the failures travel inside it.
Result<Json> apply_hotkeys_reply(App& app, const ApplyHotkeysArgs& args) {
  Json list = Json::array();
  for (const HotkeyResult& result : apply_hotkeys(app, args)) list.push_back(hotkey_result_json(result));
  return list;
}

}  // namespace

CommandTable hotkey_commands() {
  static const std::array table{
      command<ApplyHotkeysArgs>("apply_hotkeys", apply_hotkeys_reply),
  };
  return table;
}

}  // namespace rz
