/*
 * Joins the windows, hotkey and wake command tables into one name index and answers the shell's
 * invoke requests from it, running the matching command's body and settling its reply.
 */
#include "commands/dispatcher.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "hotkey/hotkey_commands.h"
#include "wake/wake_commands.h"
#include "windows/windows_commands.h"

namespace rz {
namespace {

using CommandIndex = std::unordered_map<std::string_view, const Command*>;

// The index keeps pointers into each table's storage, so every table must outlive it; two commands
// with the same name, even across tables, throw std::logic_error.
CommandIndex join_tables() {
  CommandIndex index;
  for (CommandTable table : {windows_commands(), hotkey_commands(), wake_commands()}) {
    for (const Command& command : table) {
      if (!index.emplace(command.name, &command).second)
        throw std::logic_error("command listed twice: " + std::string(command.name));
    }
  }
  return index;
}

const CommandIndex& command_index() {
  // Built once, on the first lookup; if the build throws, the exception leaves that call and the
  // next call tries again.
  static const CommandIndex index = join_tables();
  return index;
}

const Command* find_command(std::string_view name) {
  const CommandIndex& index = command_index();
  auto found = index.find(name);
  return found == index.end() ? nullptr : found->second;
}

}  // namespace

std::vector<const Command*> command_list() {
  std::vector<const Command*> all;
  for (const auto& [name, command] : command_index()) all.push_back(command);
  // The index is an unordered map with no stable order, so the list is sorted by name here.
  std::ranges::sort(all, {}, &Command::name);
  return all;
}

bool invoke_commands(CommandRequest& request) {
  const Command* command = find_command(request.name);
  // An unknown name returns false and leaves the reply untouched for the shell to settle.
  if (command == nullptr) return false;

  // The body runs to its end here, on the calling (main) thread, before the one reply goes out.
  Result<Json> outcome = command->run(request);
  if (outcome) {
    request.reply.resolve(std::move(*outcome));
  } else {
    request.reply.reject(std::move(outcome.error()));
  }
  return true;
}

}  // namespace rz
