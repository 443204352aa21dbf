// The layout of the generated asset table (see tools/embed).
#pragma once

#include <cstddef>

namespace rz {

struct AssetBlob {
  const unsigned char* data;
  std::size_t size;  // compressed
};

struct AssetEntry {
  const char* path;
  std::size_t blob;
  std::size_t size;  // decompressed
  const char* mime;
};

extern const AssetBlob kAssetBlobs[];
extern const AssetEntry kAssetEntries[];
extern const std::size_t kAssetBlobCount;
extern const std::size_t kAssetEntryCount;

}  // namespace rz
