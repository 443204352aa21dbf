// The embedded page assets against web/dist, and the generated configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "shell/assets_table.h"
#include "shell/config.h"

namespace fs = std::filesystem;

namespace {

// Pages are read from web/dist under the source directory fixed at compile time, and dist_paths
// iterates it recursively, which throws if the directory does not exist, so the pages must be
// built before these tests run.
const fs::path kDist = fs::path(RZ_SOURCE_DIR) / "web" / "dist";

// Reads the whole file in binary mode, so the bytes compare exactly with what the table stores and
// no newlines are translated; a file that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Turns each regular file under web/dist into the lookup form, with a leading slash and forward
// slashes, so web/dist/assets/app-X.js becomes "/assets/app-X.js"; directories are skipped.
std::set<std::string> dist_paths() {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(kDist))
    if (entry.is_regular_file()) paths.insert("/" + fs::relative(entry.path(), kDist).generic_string());
  return paths;
}

// "/assets/zibo-Ab-c_9.js" -> "/assets/zibo-*.js": the hash is everything after the first dash.
std::string without_hash(const std::string& path) {
  const std::string prefix = "/assets/";
  // Only bundles under /assets/ are reduced, so "/zibo-yellow.png" keeps its dash and stays as it
  // is.
  if (path.rfind(prefix, 0) != 0) return path;
  const auto dash = path.find('-', prefix.size());
  const auto dot = path.rfind('.');
  // A name with no dash, no dot, or a dot before the first dash comes back unchanged and so
  // matches no pattern in the expected set.
  if (dash == std::string::npos || dot == std::string::npos || dot < dash) return path;
  return path.substr(0, dash + 1) + "*" + path.substr(dot);
}

}  // namespace

TEST(Assets, DistHoldsExactlyTheTwentySevenAssets) {
  const std::set<std::string> expected = {
      "/index.html", "/app.html", "/badge.html", "/emote.html", "/roam.html",
      "/assets/zibo-*.js", "/assets/zibo-*.css", "/assets/app-*.js", "/assets/app-*.css",
      "/assets/badge-*.js", "/assets/badge-*.css", "/assets/emote-*.js", "/assets/emote-*.css",
      "/assets/roam-*.js", "/assets/roam-*.css", "/assets/base-*.js", "/assets/base-*.css",
      "/assets/timers-*.js", "/assets/reminders-*.js",
      "/zibo-yellow.png", "/zibo-orange.png", "/zibo-pink.png", "/zibo-blue.png", "/zibo-mint.png",
      "/zibo.png", "/click.wav", "/default.mp3"};
  const auto paths = dist_paths();
  std::set<std::string> shapes;
  for (const auto& path : paths) shapes.insert(without_hash(path));
  // The shapes form a set, so two builds of one bundle would collapse into a single shape;
  // counting the real paths catches that.
  EXPECT_EQ(paths.size(), 27u);
  EXPECT_EQ(shapes, expected);

  const auto embedded = rz::asset_paths();
  // The embedded table must list the full hashed names, no more and no fewer than dist holds.
  EXPECT_EQ(std::set<std::string>(embedded.begin(), embedded.end()), paths);
}

TEST(Assets, EveryPathGivesBackTheBytesOfDistWithItsType) {
  const std::map<std::string, std::string> types = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},
      {".png", "image/png"},  {".wav", "audio/wav"},      {".mp3", "audio/mpeg"}};
  for (const auto& path : dist_paths()) {
    SCOPED_TRACE(path);
    const auto asset = rz::asset_lookup(path);
    ASSERT_TRUE(asset.has_value());
    // The leading slash is dropped before joining, because joining an absolute path onto kDist
    // would replace kDist instead of extending it.
    EXPECT_EQ(asset->bytes, read_file(kDist / path.substr(1)));
    EXPECT_EQ(asset->mime, types.at(fs::path(path).extension().string()));
  }
}

TEST(Assets, YellowSpriteIsStoredOnce) {
  const auto plain = rz::asset_lookup("/zibo.png");
  const auto yellow = rz::asset_lookup("/zibo-yellow.png");
  ASSERT_TRUE(plain && yellow);
  EXPECT_EQ(plain->bytes, yellow->bytes);
  // Both paths use the one stored copy, and no other copy of any file is stored twice.
  auto blob_of = [](std::string_view path) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < rz::kAssetEntryCount; ++i)
      if (path == rz::kAssetEntries[i].path) return rz::kAssetEntries[i].blob;
    return std::nullopt;
  };
  ASSERT_TRUE(blob_of("/zibo.png") && blob_of("/zibo-yellow.png"));
  EXPECT_EQ(*blob_of("/zibo.png"), *blob_of("/zibo-yellow.png"));
  std::set<std::string_view> stored;
  for (std::size_t i = 0; i < rz::kAssetBlobCount; ++i) {
    const rz::AssetBlob& blob = rz::kAssetBlobs[i];
    // emplace returns false when a view with the same bytes is already in the set, so any two
    // blobs with equal content fail here.
    EXPECT_TRUE(stored.emplace(reinterpret_cast<const char*>(blob.data), blob.size).second) << "blob " << i;
  }
}

TEST(Assets, PathsThatAreNotAssetsGiveNone) {
  using namespace std::string_view_literals;
  // Lookup is an exact match, with no case folding and no handling of dot segments, doubled or
  // trailing slashes, queries or fragments. The sv literals keep the embedded NUL in their length,
  // so a lookup that stopped at the NUL would find "/index.html".
  for (std::string_view path : {""sv, "/"sv, "index.html"sv, "/index.html/"sv, "//index.html"sv,
                                "/../index.html"sv, "/assets/../index.html"sv, "/./index.html"sv,
                                "/INDEX.HTML"sv, "/nope.js"sv, "/index.html?x=1"sv, "/index.html#top"sv,
                                "/index.html\0x"sv, "/assets/"sv, "/zibo-purple.png"sv}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(rz::asset_lookup(path).has_value());
  }
}
