#include <brotli/decode.h>

#include <algorithm>

#include "shell/assets_table.h"
#include "shell/config.h"

namespace rz {

std::optional<Asset> asset_lookup(std::string_view path) {
  // Exact matches only: the table holds normalised paths, so "..", "//" or a missing slash never match.
  const AssetEntry* end = kAssetEntries + kAssetEntryCount;
  const AssetEntry* entry = std::find_if(kAssetEntries, end, [&](const AssetEntry& e) { return path == e.path; });
  if (entry == end) return std::nullopt;
  const AssetBlob& blob = kAssetBlobs[entry->blob];
  Asset asset{std::string(entry->size, '\0'), entry->mime};
  size_t size = entry->size;
  if (BrotliDecoderDecompress(blob.size, blob.data, &size, reinterpret_cast<uint8_t*>(asset.bytes.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != entry->size)
    return std::nullopt;
  return asset;
}

std::optional<std::string_view> asset_path_of_uri(std::string_view uri) {
  // Only the one origin: another host under the scheme would be another origin with the same pages.
  constexpr std::string_view kOrigin = "rz://localhost";
  if (!uri.starts_with(kOrigin)) return std::nullopt;
  std::string_view path = uri.substr(kOrigin.size());
  if (!path.starts_with('/')) return std::nullopt;
  return path.substr(0, path.find_first_of("?#"));
}

std::vector<std::string_view> asset_paths() {
  std::vector<std::string_view> paths;
  for (std::size_t i = 0; i < kAssetEntryCount; ++i) paths.emplace_back(kAssetEntries[i].path);
  return paths;
}

std::size_t asset_table_stored_size() {
  std::size_t total = 0;
  for (std::size_t i = 0; i < kAssetBlobCount; ++i) total += kAssetBlobs[i].size;
  return total;
}

}  // namespace rz
