// Plain value types shared by the core, the shell and its backends.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace rz {

using Json = nlohmann::ordered_json;

template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

// JSON text nested deeper than this is refused where it comes in (page messages, store files):
// copying, comparing or writing such a value recurses once per level and would exhaust the stack.
inline constexpr int kMaxJsonNesting = 256;
inline bool json_nesting_exceeds(std::string_view text, int limit = kMaxJsonNesting) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

inline Status ok() { return {}; }
inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Yields the value of a Result (nothing for a Status), or returns its error from the calling
// function: `auto size = RZ_TRY(window_size(w));`, `RZ_TRY(show(w));`.
#define RZ_TRY(...)                                                                       \
  ({                                                                                      \
    auto&& rz_try_outcome_ = (__VA_ARGS__);                                               \
    if (!rz_try_outcome_) return std::unexpected(std::move(rz_try_outcome_).error());     \
    std::move(rz_try_outcome_).value();                                                   \
  })

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// Pointer positions may be fractional on some desktops.
struct CursorPosition {
  double x = 0;
  double y = 0;
};

struct LogicalRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const LogicalRect&) const = default;
};

// One monitor, in physical pixels of the desktop's global coordinates.
struct DisplayInfo {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_position;
  PhysicalSize work_size;
  double scale_factor = 1.0;
  bool operator==(const DisplayInfo&) const = default;
};

// 8-bit RGBA pixels, rows top to bottom.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
  bool operator==(const Image&) const = default;
};

}  // namespace rz
