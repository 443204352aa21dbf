// Minisign signatures (Ed25519 over the file, or over its BLAKE2b-512 digest), verified with
// libsodium before anything from a download is written.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/types.h"

namespace rz {

struct MinisignKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> public_key{};
};

// `encoded` is the base64 of a public-key file (its comment line and its key line).
Result<MinisignKey> parse_minisign_key(std::string_view encoded);

// Checks `data` against `signature_b64` (the base64 of a whole .minisig file) and, when the
// trusted comment carries a "version:" field, that it names `expected_version`. Returns the
// trusted comment.
Result<std::string> minisign_verify(const MinisignKey& key, std::string_view signature_b64,
                                    std::span<const uint8_t> data, std::string_view expected_version);

// Standard base64 with padding; whitespace around the text is ignored.
Result<std::string> base64_decode(std::string_view text);

}  // namespace rz
