/*
 * Turns one hotkey registration outcome into its JSON reply entry.
 */
#include "commands/records.h"

namespace rz {

Json hotkey_result_json(const HotkeyResult& result) {
  Json entry = Json::object();
  entry["action"] = result.action;
  entry["accelerator"] = result.accelerator;
  entry["ok"] = result.ok;
  // A missing error becomes JSON null rather than an absent key.
  entry["error"] = result.error ? Json(*result.error) : Json(nullptr);
  return entry;
}

}  // namespace rz
