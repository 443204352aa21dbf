/*
 * Declares the decoder that turns PNG bytes into an 8-bit RGBA Image.
 */
#pragma once

#include <cstdint>
#include <span>

#include "shell/types.h"

namespace rz {

Result<Image> image_decode_png(std::span<const uint8_t> bytes);

}  // namespace rz
