/*
 * Chooses and draws the status item's picture from the mascot's colour. set_zibo_color stores the
 * colour under ZiboColor's lock and redraws the picture, dimmed while menu-bar mode is showing.
 * refresh_tray_icon copies the colour, builds the image through tray_icon_image, and logs any
 * failure instead of returning it. The pictures are embedded PNGs looked up by stem, and dimming
 * rescales each pixel's alpha.
 */
#include "windows/tray_picture.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "model/log.h"
#include "windows/followers.h"
#include "windows/zibo_state.h"

namespace rz {

// The embedded status-item pictures, generated at build time.
std::optional<std::span<const uint8_t>> tray_picture(std::string_view stem);

namespace {

std::string picture_stem(std::string_view color) {
  constexpr std::array<std::string_view, 4> kOwnPictures = {"pink", "blue", "mint", "orange"};
  const bool own = std::ranges::find(kOwnPictures, color) != kOwnPictures.end();
  // Any colour outside the four gets the yellow picture; for example, "red" gives "tray-yellow".
  return fmt::format("tray-{}", own ? color : std::string_view("yellow"));
}

}  // namespace

uint8_t dimmed_alpha(uint8_t alpha) {
  // Scaled in single precision and truncated, not rounded: 128 gives 35, 3 gives 0.
  const float scaled = static_cast<float>(alpha) * 0.28f;
  return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, scaled)));
}

Status set_zibo_color(App& app, const SetZiboColorArgs& args) {
  *RZ_TRY(app.states().get<ZiboColor>().color.lock()) = args.color;
  refresh_tray_icon(app, menu_bar_mode_showing(app));
  return ok();
}

void refresh_tray_icon(App& app, bool dimmed) {
  auto tray = tray_by_id(app, kTrayId);
  if (!tray) return;
  // Copied under the lock, drawn without it. A poisoned lock draws the initial (yellow) picture.
  std::string color;
  if (auto guard = app.states().get<ZiboColor>().color.lock()) color = **guard;
  auto image = tray_icon_image(color, dimmed);
  // A failed image becomes a failed Status, so a decode failure and a failure to set the icon are
  // both logged by one line.
  Status set = image ? tray_set_icon(*tray, std::move(*image)) : Status(fail(image.error()));
  if (!set) log_line("could not update the tray icon: {}", set.error());
}

Result<Image> tray_icon_image(std::string_view color, bool dimmed) {
  const std::string stem = picture_stem(color);
  auto bytes = tray_picture(stem);
  // The stem comes from picture_stem, so this fails only if that picture was not embedded at build
  // time.
  if (!bytes) return fail(fmt::format("the status item picture '{}' is not built in", stem));
  Image image = RZ_TRY(image_decode_png(*bytes));
  if (dimmed) {
    // Starting at index 3 and stepping by 4 touches only each RGBA pixel's alpha byte; the colour
    // bytes stay as they are.
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = dimmed_alpha(image.rgba[i]);
  }
  return image;
}

}  // namespace rz
