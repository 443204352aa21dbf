// The emote overlay's managed state and its command's record.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "model/command_table.h"
#include "shell/sync.h"

namespace rz {

// What one run sends to the page; a missing glyph, image or size goes out as null.
struct EmotePayload {
  double ms = 0;
  std::optional<std::string> glyph;
  std::optional<std::string> image;
  std::optional<double> size;
};

struct Emote {
  // The latest run, which `emote_ready` replays.
  Guarded<EmotePayload> pending;
  // Whether a run is wanted; `stop_emote` clears it.
  std::atomic<bool> active{false};
  // Set by `emote_ready`; `start_emote` sends at once only when it is set.
  std::atomic<bool> ready{false};
};

struct StartEmoteArgs {
  double ms = 0;
  std::optional<std::string> glyph;
  std::optional<std::string> image;
  std::optional<double> size;
  static constexpr auto fields() {
    return std::tuple{arg("ms", &StartEmoteArgs::ms), arg("glyph", &StartEmoteArgs::glyph),
                      arg("image", &StartEmoteArgs::image), arg("size", &StartEmoteArgs::size)};
  }
};

}  // namespace rz
