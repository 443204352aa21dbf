// The pages' address scheme: an address maps to an embedded asset's path or to nothing, and no
// spelling of a path (dot segments, encoded separators, NUL, long names, queries) serves anything
// but an embedded asset.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

#include "shell/config.h"

namespace {

using namespace std::string_view_literals;

TEST(AssetScheme, AddressToPath) {
  struct Case {
    std::string_view uri;
    std::optional<std::string_view> path;
  };
  const Case cases[] = {
      {"rz://localhost/index.html", "/index.html"},
      {"rz://localhost/zibo.png?v=2", "/zibo.png"},
      {"rz://localhost/zibo.png#top", "/zibo.png"},
      {"rz://localhost/zibo.png?a#b?c", "/zibo.png"},
      {"rz://localhost/", "/"},
      {"rz://localhost/%2e%2e/index.html", "/%2e%2e/index.html"},
      {"rz://localhost/a%2fb", "/a%2fb"},
      {"rz://localhost", std::nullopt},
      {"rz://localhost?x", std::nullopt},
      {"rz://localhost:80/index.html", std::nullopt},
      {"rz://localhost.evil/index.html", std::nullopt},
      {"rz://localhost@evil/index.html", std::nullopt},
      {"rz://other/index.html", std::nullopt},
      {"http://localhost/index.html", std::nullopt},
      {"RZ://localhost/index.html", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(rz::asset_path_of_uri(c.uri), c.path);
  }
}

// Random addresses built from the pieces that break path handlers: whatever is served is an
// embedded asset under its exact path, and nothing with a dot segment or an escape is served.
TEST(AssetScheme, ServesOnlyEmbeddedAssets) {
  const auto embedded = rz::asset_paths();
  const std::set<std::string_view> known(embedded.begin(), embedded.end());
  const std::string long_name(5000, 'a');
  const std::string_view pieces[] = {
      "/", "..", ".", "%2e%2e", "%2E%2E", "%2e", "%2f", "%2F", "%5c", "%5C", "\\", "%00", "\0"sv, "%", "%zz",
      "?", "#", "?x=1", "#frag", "index.html", "assets", "zibo.png", "app.html", long_name, "//", "%252e",
      "\xc0\xae", "\xff", " ", "+", ";", "~"};
  std::mt19937 random(42);
  int served = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string uri = "rz://localhost";
    // Half the addresses start as an embedded path, so the damage is done to a path that exists.
    if (round % 2 == 0) uri += embedded[random() % embedded.size()];
    for (int n = random() % 6; n > 0; --n) {
      const std::string_view piece = pieces[random() % std::size(pieces)];
      uri.insert(random() % (uri.size() + 1 - 14) + 14, piece);
    }
    auto path = rz::asset_path_of_uri(uri);
    auto asset = path ? rz::asset_lookup(*path) : std::nullopt;
    if (!asset) continue;
    ++served;
    SCOPED_TRACE(uri);
    ASSERT_TRUE(known.contains(*path)) << "served a path that is not embedded";
    EXPECT_EQ(path->find(".."), std::string_view::npos);
    EXPECT_EQ(path->find_first_of(std::string_view("%\\\0", 3)), std::string_view::npos);
    EXPECT_EQ(asset->bytes, rz::asset_lookup(*path)->bytes);
  }
  EXPECT_GT(served, 100) << "the generator should also produce addresses that are served";
}

}  // namespace
