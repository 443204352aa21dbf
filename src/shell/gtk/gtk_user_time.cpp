/*
 * Reads the X server launch time that ends a startup notification id, giving nothing when the
 * marker, digits or a nonzero value is missing.
 */
#include "shell/gtk/gtk_user_time.h"

#include <charconv>

namespace rz {

std::optional<uint32_t> startup_id_time(std::string_view startup_id) {
  constexpr std::string_view marker = "_TIME";
  // The last marker counts: "a_TIMEx_TIME42" yields 42, while trailing text such as "_TIME42x"
  // fails the end check.
  const size_t at = startup_id.rfind(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view digits = startup_id.substr(at + marker.size());
  if (digits.empty()) return std::nullopt;
  uint32_t time = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
  // 0 is GDK_CURRENT_TIME, which names no moment.
  if (error != std::errc{} || end != digits.data() + digits.size() || time == 0) return std::nullopt;
  return time;
}

}  // namespace rz
