// The X server time a window activation carries, so that window managers which prevent focus
// stealing (mutter, KWin) let the user's own request through.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rz {

// The launch time in a startup notification id ("<anything>_TIME<decimal>"), when it has one.
std::optional<uint32_t> startup_id_time(std::string_view startup_id);

// Holds a time for as long as a user's action is being handled, then restores the earlier one.
class ScopedUserTime {
 public:
  ScopedUserTime(uint32_t& slot, uint32_t time) : slot_(slot), saved_(slot) { slot_ = time; }
  ~ScopedUserTime() { slot_ = saved_; }
  ScopedUserTime(const ScopedUserTime&) = delete;
  ScopedUserTime& operator=(const ScopedUserTime&) = delete;

 private:
  uint32_t& slot_;
  uint32_t saved_;
};

}  // namespace rz
