// The emote overlay: a click-through window over the mascot in which the emote page streams a
// reminder's particles, and its three commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"
#include "windows/emote_state.h"

namespace rz {

inline constexpr std::string_view kEmoteWindow = "emote";
inline constexpr const char* kEmoteDurationInvalid = "emote duration must be a positive number";

// The glyph as the page gets it: trimmed, then cut to its first 16 Unicode scalar values; none
// when nothing is left.
std::optional<std::string> emote_glyph(std::optional<std::string> glyph);
// The payload of "emote:run": ms, glyph, image, size in this order; numbers that are not finite
// are written as null.
Json emote_payload_json(const EmotePayload& payload);

Status start_emote(App& app, const StartEmoteArgs& args);
Status emote_ready(App& app);
Status stop_emote(App& app);
// Sizes and moves the overlay over the mascot, up to the top of the mascot's monitor.
Status place_emote(App& app);
Status emit_emote_run(App& app, const EmotePayload& payload);

}  // namespace rz
