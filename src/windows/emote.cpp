/*
 * Runs the emote overlay: a transparent, click-through window, created on the first `start_emote`,
 * that covers the mascot and reaches up to the top of its monitor. `start_emote` validates the
 * run, stores it in `Emote::pending` and sets `active`. It sends "emote:run" at once only after
 * the page has called `emote_ready`; until then, `emote_ready` replays the pending run when it
 * arrives. `stop_emote` clears `active` and hides the window. Glyphs are trimmed and cut by UTF-8
 * scalar values, so a cut never falls inside a sequence.
 */
#include "windows/emote.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "windows/geometry.h"
#include "windows/window_level.h"

namespace rz {
namespace {

constexpr size_t kGlyphScalars = 16;
constexpr int kEmoteLevel = 2;

// One UTF-8 sequence starting at `at`: its length in bytes and its scalar value. A byte that
// starts no valid sequence counts as a scalar of its own, so nothing is ever split inside.
std::pair<size_t, char32_t> next_scalar(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // Lead byte patterns: 0xxxxxxx is 1 byte, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4; a
  // continuation byte or any other lead gives 0.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // A sequence cut short by the end of the text also counts as one byte, with value U+FFFD.
  if (length == 0 || at + length > text.size()) return {1, 0xFFFD};
  // The mask keeps the lead's payload bits: for length 2, 0x7F >> 2 is 0x1F, five bits; for length
  // 4 it is 0x07.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {1, 0xFFFD};
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  return {length, value};
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

Json number_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Result<Window> create_overlay(App& app) {
  WindowBuilder builder = shell_window_builder_new(app, std::string(kEmoteWindow), "emote.html");
  shell_window_builder_title(builder, "Ruvelo Zibo — Emote");
  WindowSpec& attrs = builder.attrs;
  attrs.width = 200;
  attrs.height = 400;
  attrs.visible = false;
  attrs.transparent = true;
  attrs.decorations = false;
  attrs.shadow = false;
  attrs.resizable = attrs.minimizable = attrs.maximizable = attrs.closable = false;
  attrs.always_on_top = true;
  attrs.always_on_bottom = false;
  attrs.focused = attrs.focusable = attrs.webview_focus = false;
  attrs.visible_on_all_workspaces = true;
  attrs.skip_taskbar = true;  // an overlay, not a window of its own for task bars and pagers
  const Window overlay = RZ_TRY(shell_window_builder_build(std::move(builder)));
  RZ_TRY(shell_set_ignore_cursor_events(overlay, true));
  RZ_TRY(set_window_level(overlay, kEmoteLevel));
  return overlay;
}

Status show_and_send(App& app, const Window& overlay, const EmotePayload& run) {
  RZ_TRY(shell_show_window(overlay));
  return emit_emote_run(app, run);
}

}  // namespace

std::optional<std::string> emote_glyph(std::optional<std::string> glyph) {
  if (!glyph) return std::nullopt;
  const std::string_view text = *glyph;
  // Trim by scalar values at both ends.
  size_t begin = 0, end = 0, at = 0;
  bool seen = false;
  while (at < text.size()) {
    const auto [length, value] = next_scalar(text, at);
    if (!is_white_space(value)) {
      // `begin` is the first non-white scalar and `end` is just past the last one; white space
      // between them stays.
      if (!seen) begin = at;
      seen = true;
      end = at + length;
    }
    at += length;
  }
  // Empty or all white space gives none.
  if (!seen) return std::nullopt;
  // Then cut to the first scalar values; no second trim after the cut.
  size_t cut = begin;
  // The loop stops at `end`, so a glyph of 16 scalars or fewer is kept whole; a 20-letter ASCII
  // glyph keeps its first 16 bytes.
  for (size_t count = 0; cut < end && count < kGlyphScalars; ++count) cut += next_scalar(text, cut).first;
  return std::string(text.substr(begin, cut - begin));
}

Json emote_payload_json(const EmotePayload& payload) {
  Json json = Json::object();
  json["ms"] = number_or_null(payload.ms);
  json["glyph"] = payload.glyph ? Json(*payload.glyph) : Json(nullptr);
  json["image"] = payload.image ? Json(*payload.image) : Json(nullptr);
  json["size"] = payload.size ? number_or_null(*payload.size) : Json(nullptr);
  return json;
}

Status emit_emote_run(App& app, const EmotePayload& payload) {
  return shell_emit_to(app, kEmoteWindow, "emote:run", emote_payload_json(payload));
}

Status start_emote(App& app, const StartEmoteArgs& args) {
  // The negated test also rejects NaN, which fails every comparison.
  if (!(args.ms > 0) || !std::isfinite(args.ms)) return fail(kEmoteDurationInvalid);
  EmotePayload run;
  run.ms = args.ms;
  run.glyph = emote_glyph(args.glyph);
  // A size that is missing, not positive or not finite is dropped, and the page gets null.
  if (args.size && *args.size > 0 && std::isfinite(*args.size)) run.size = args.size;
  run.image = args.image;

  Emote& emote = app.states().get<Emote>();
  {
    auto pending = RZ_TRY(emote.pending.lock());
    *pending = run;
  }
  emote.active.exchange(true);

  std::optional<Window> overlay = shell_get_window(app, kEmoteWindow);
  if (!overlay) overlay = RZ_TRY(create_overlay(app));
  // Placed on every start, since the mascot may have moved since the last run.
  RZ_TRY(place_emote(app));
  // Until the page has loaded, the run waits in `pending` for `emote_ready`.
  if (!emote.ready.load()) return ok();
  return show_and_send(app, *overlay, run);
}

Status emote_ready(App& app) {
  Emote& emote = app.states().get<Emote>();
  emote.ready.exchange(true);
  // A run stopped before the page loaded is not replayed.
  if (!emote.active.load()) return ok();
  EmotePayload run;
  {
    auto pending = RZ_TRY(emote.pending.lock());
    // Copied out under the lock, then sent without holding it.
    run = *pending;
  }
  const Window overlay = RZ_TRY(window_by_label(app, kEmoteWindow));
  RZ_TRY(place_emote(app));
  return show_and_send(app, overlay, run);
}

Status stop_emote(App& app) {
  app.states().get<Emote>().active.exchange(false);
  if (auto overlay = shell_get_window(app, kEmoteWindow)) return shell_hide_window(*overlay);
  return ok();
}

Status place_emote(App& app) {
  const auto overlay = shell_get_window(app, kEmoteWindow);
  if (!overlay) return ok();
  const Window zibo = RZ_TRY(window_by_label(app, kZiboWindow));
  const LogicalRect mascot = RZ_TRY(logical_outer_rect(zibo));
  const DisplayInfo monitor = RZ_TRY(monitor_under_zibo(app, zibo));
  // The monitor's top edge in logical units: its physical y divided by its scale factor.
  const double top = monitor.position.y / monitor.scale_factor;
  const double bottom = mascot.y + mascot.height;
  // Example: monitor top 0 and mascot bottom 700 gives a height of 700; a bottom less than 120
  // below the top still gives 120.
  const double height = std::max(bottom - top, 120.0);
  // 64 units wider on each side: a mascot 120 wide at x 300 gives an overlay 248 wide at x 236.
  const double width = mascot.width + 128;
  RZ_TRY(shell_set_window_size(*overlay, width, height));
  // The overlay's bottom edge lines up with the mascot's bottom.
  return set_window_position(*overlay, mascot.x - 64, bottom - height);
}

}  // namespace rz
