/*
 * Reads a page command's arguments by key and type, so each command handler gets either a value or
 * one uniform rejection text. A lookup first finds the key: a raw-bytes payload is refused
 * outright, and a non-object has no keys. The required or optional wrapper then decides what
 * absence means, and a typed reader checks the value. Every failure goes through reject, which
 * names the key and the command; wrong_type adds a short description of what the page actually
 * sent.
 */
#include "shell/args.h"

#include <limits>

#include <fmt/format.h>

#include "shell/shell.h"

namespace rz {
namespace {

// These phrases fill the "expected …" part of a rejection. The count phrase spells out the
// uint32_t range that as_count enforces.
constexpr std::string_view kExpectString = "a string";
constexpr std::string_view kExpectNumber = "a number";
constexpr std::string_view kExpectCount = "an integer from 0 to 4294967295";
constexpr std::string_view kExpectBool = "a boolean";

// Long strings (data URLs) would swamp the page's console; a short excerpt names the value well
// enough.
constexpr std::size_t kExcerptBytes = 40;

std::string excerpt(const std::string& text) {
  // Keeps at most 40 bytes. If byte 40 is a UTF-8 continuation byte (10xxxxxx), the cut moves back
  // to that character's lead byte. For example, a 3-byte character starting at byte 39 is dropped
  // whole and the excerpt ends at byte 39 plus "…".
  if (text.size() <= kExcerptBytes) return text;
  std::size_t cut = kExcerptBytes;
  // Never cut inside a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "…";
}

// Reports the JSON type together with the value, such as "integer `-1`". Strings are shortened
// first, so a long data URL stays readable in the rejection.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", value.get<double>());
    case Json::value_t::string:
      // The replace handler substitutes invalid UTF-8 while dumping instead of throwing, so a
      // malformed string from a page still yields a rejection text.
      return "string " + Json(excerpt(value.get<std::string>())).dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "binary data";
  }
}

std::unexpected<std::string> reject(const ArgView& in, std::string_view key, std::string_view detail) {
  return fail(fmt::format("invalid args `{}` for command `{}`: {}", key, in.command, detail));
}

std::unexpected<std::string> wrong_type(const ArgView& in, std::string_view key, const Json& value,
                                        std::string_view expected) {
  return reject(in, key, fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

// The value under `key`, or nullptr when the key is absent (a non-object has no keys).
Result<const Json*> find(const ArgView& in, std::string_view key) {
  // This check comes before the key lookup, so a bytes payload is rejected even for optional keys.
  if (in.raw_bytes) {
    return reject(in, key,
                  fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                              in.command, key));
  }
  // A non-object counts as having no keys: required readers then report the key as missing, and
  // optional readers give none.
  if (!in.args.is_object()) return nullptr;
  auto it = in.args.find(key);
  return it == in.args.end() ? nullptr : &*it;
}

Result<const Json*> find_required(const ArgView& in, std::string_view key) {
  auto found = find(in, key);
  // Only an absent key becomes the "missing required key" error; an earlier rejection passes
  // through unchanged.
  if (found && *found == nullptr) {
    return reject(in, key, fmt::format("command {} missing required key {}", in.command, key));
  }
  return found;
}

Result<std::string> as_string(const ArgView& in, std::string_view key, const Json& value) {
  if (!value.is_string()) return wrong_type(in, key, value, kExpectString);
  return value.get<std::string>();
}

Result<double> as_number(const ArgView& in, std::string_view key, const Json& value) {
  if (!value.is_number()) return wrong_type(in, key, value, kExpectNumber);
  // Integers are accepted too and converted to double.
  return value.get<double>();
}

// The JSON library stores non-negative integers as unsigned and negative ones as signed, so both
// branches are needed. For example, -1 and 4294967296 both fail as "invalid value". A float such
// as 3.0 is rejected as the wrong type.
Result<uint32_t> as_count(const ArgView& in, std::string_view key, const Json& value) {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  if (value.is_number_unsigned()) {
    const auto n = value.get<uint64_t>();
    if (n > kMax) return reject(in, key, fmt::format("invalid value: {}, expected {}", describe(value), kExpectCount));
    return static_cast<uint32_t>(n);
  }
  if (value.is_number_integer()) {
    const auto n = value.get<int64_t>();
    if (n < 0 || static_cast<uint64_t>(n) > kMax) {
      return reject(in, key, fmt::format("invalid value: {}, expected {}", describe(value), kExpectCount));
    }
    return static_cast<uint32_t>(n);
  }
  return wrong_type(in, key, value, kExpectCount);
}

Result<bool> as_bool(const ArgView& in, std::string_view key, const Json& value) {
  if (!value.is_boolean()) return wrong_type(in, key, value, kExpectBool);
  return value.get<bool>();
}

template <class Read>
auto required(const ArgView& in, std::string_view key, Read read) -> decltype(read(in, key, Json())) {
  auto found = find_required(in, key);
  if (!found) return std::unexpected(std::move(found.error()));
  return read(in, key, **found);
}

// Optional readers: an absent key and JSON null both read as none.
template <class Read>
auto optional(const ArgView& in, std::string_view key, Read read)
    -> Result<std::optional<typename decltype(read(in, key, Json()))::value_type>> {
  auto found = find(in, key);
  if (!found) return std::unexpected(std::move(found.error()));
  // JSON null and an absent key both mean none, but a present value of the wrong type is still
  // rejected.
  if (*found == nullptr || (*found)->is_null()) return std::nullopt;
  auto value = read(in, key, **found);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::move(*value);
}

}  // namespace

ArgView arg_view(const CommandRequest& request) {
  return ArgView{request.name, request.args, request.raw_bytes};
}

Result<std::string> ipc_arg_string(const ArgView& in, std::string_view key) { return required(in, key, as_string); }

Result<std::optional<std::string>> ipc_arg_optional_string(const ArgView& in, std::string_view key) {
  return optional(in, key, as_string);
}

Result<double> ipc_arg_number(const ArgView& in, std::string_view key) { return required(in, key, as_number); }

Result<std::optional<double>> read_optional_number_arg(const ArgView& in, std::string_view key) {
  return optional(in, key, as_number);
}

// Reads through as_count, so only whole numbers from 0 to 4294967295 are accepted.
Result<uint32_t> ipc_arg_integer(const ArgView& in, std::string_view key) { return required(in, key, as_count); }

Result<std::optional<uint32_t>> read_optional_count_arg(const ArgView& in, std::string_view key) {
  return optional(in, key, as_count);
}

Result<bool> ipc_arg_bool(const ArgView& in, std::string_view key) { return required(in, key, as_bool); }

}  // namespace rz
