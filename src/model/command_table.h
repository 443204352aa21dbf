// What every subsystem's command table is made of: a command is a name and a body; its argument
// record lists its fields (key and member, in reading order) and one reader reads any record.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "shell/args.h"
#include "shell/shell.h"

namespace rz {

// One argument a command reads: its JSON key and its reader's kind ("string", "count?", ...;
// "?" marks an optional one). Lets tests reach every command's arguments from the table itself.
struct ArgKey {
  std::string_view key;
  std::string_view kind;
};

struct Command {
  std::string_view name;
  std::function<Result<Json>(CommandRequest&)> run;
  std::vector<ArgKey> args;  // in reading order
};
using CommandTable = std::span<const Command>;

// One field of an argument record: its JSON key and the member it is read into.
template <class Record, class T>
struct ArgField {
  std::string_view key;
  T Record::*member;
};
template <class Record, class T>
constexpr ArgField<Record, T> arg(std::string_view key, T Record::*member) {
  return {key, member};
}

// The field's type picks the reader.
template <class T>
Result<T> read_arg(const ArgView& in, std::string_view key) {
  if constexpr (std::is_same_v<T, std::string>) return ipc_arg_string(in, key);
  else if constexpr (std::is_same_v<T, std::optional<std::string>>) return ipc_arg_optional_string(in, key);
  else if constexpr (std::is_same_v<T, double>) return ipc_arg_number(in, key);
  else if constexpr (std::is_same_v<T, std::optional<double>>) return read_optional_number_arg(in, key);
  else if constexpr (std::is_same_v<T, uint32_t>) return ipc_arg_integer(in, key);
  else if constexpr (std::is_same_v<T, std::optional<uint32_t>>) return read_optional_count_arg(in, key);
  else if constexpr (std::is_same_v<T, bool>) return ipc_arg_bool(in, key);
  else static_assert(!sizeof(T), "no argument reader for this field type");
}

template <class T>
constexpr std::string_view arg_kind() {
  if constexpr (std::is_same_v<T, std::string>) return "string";
  else if constexpr (std::is_same_v<T, std::optional<std::string>>) return "string?";
  else if constexpr (std::is_same_v<T, double>) return "number";
  else if constexpr (std::is_same_v<T, std::optional<double>>) return "number?";
  else if constexpr (std::is_same_v<T, uint32_t>) return "count";
  else if constexpr (std::is_same_v<T, std::optional<uint32_t>>) return "count?";
  else if constexpr (std::is_same_v<T, bool>) return "bool";
  else return "other";
}

template <class Record>
std::vector<ArgKey> arg_keys() {
  if constexpr (std::is_void_v<Record>) {
    return {};
  } else {
    return std::apply(
        [](const auto&... fields) {
          return std::vector<ArgKey>{
              ArgKey{fields.key, arg_kind<std::remove_cvref_t<decltype(std::declval<Record&>().*fields.member)>>()}...};
        },
        Record::fields());
  }
}

// Reads `Record::fields()` in order; the first field that cannot be read decides the error.
template <class Record>
Result<Record> read_args(const ArgView& in) {
  Record record;
  std::string error;
  const auto read_one = [&](const auto& field) {
    auto value = read_arg<std::remove_cvref_t<decltype(record.*field.member)>>(in, field.key);
    if (!value) {
      error = std::move(value.error());
      return false;
    }
    record.*field.member = std::move(*value);
    return true;
  };
  const bool read = std::apply([&](const auto&... fields) { return (read_one(fields) && ...); }, Record::fields());
  if (!read) return fail(std::move(error));
  return record;
}

// A body's outcome as the page's reply: nothing is null, a value is that value.
inline Result<Json> reply_of(Status status) {
  RZ_TRY(std::move(status));
  return Json(nullptr);
}
template <class T>
Result<Json> reply_of(Result<T> outcome) {
  return Json(RZ_TRY(std::move(outcome)));
}

// A command whose body takes the application handle and, when `Record` is given, its arguments.
template <class Record = void, class Body>
Command command(std::string_view name, Body body) {
  return {name, [body = std::move(body)](CommandRequest& request) -> Result<Json> {
            if constexpr (std::is_void_v<Record>) {
              return reply_of(body(request.app));
            } else {
              const Record args = RZ_TRY(read_args<Record>(arg_view(request)));
              return reply_of(body(request.app, args));
            }
          },
          arg_keys<Record>()};
}

// A command whose feature comes later: it reads its arguments all the same, so a malformed call is
// told so, then answers plainly instead of pretending to succeed.
template <class Record = void>
Command not_available_yet(std::string_view name) {
  const auto refuse = [name](auto&&...) -> Status { return fail(fmt::format("{} is not available yet", name)); };
  return command<Record>(name, refuse);
}

}  // namespace rz
