// PNG decoding through libspng, always to 8-bit RGBA.
#include <spng.h>

#include <memory>

#include <fmt/format.h>

#include "shell/shell.h"

namespace rz {
namespace {

// Generous for status-item pictures and sprites, small enough that a hostile header cannot make
// us allocate gigabytes.
constexpr uint32_t kMaxSide = 8192;

}  // namespace

Result<Image> image_decode_png(std::span<const uint8_t> bytes) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  if (!ctx) return fail("could not decode PNG: out of memory");
  const auto error = [](int rc) { return fail(fmt::format("could not decode PNG: {}", spng_strerror(rc))); };

  spng_set_image_limits(ctx.get(), kMaxSide, kMaxSide);
  if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return error(rc);
  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) return error(rc);
  size_t size = 0;
  if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return error(rc);
  Image image;
  image.width = ihdr.width;
  image.height = ihdr.height;
  image.rgba.resize(size);
  if (int rc = spng_decode_image(ctx.get(), image.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) return error(rc);
  return image;
}

}  // namespace rz
