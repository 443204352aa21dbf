// Versions and release manifests, read strictly.
#include <gtest/gtest.h>

#include "shell/updater/manifest.h"
#include "shell/updater/version.h"

namespace rz {
namespace {

// Leading v's are stripped, even two of them, and numeric parts compare as numbers. A pre-release
// ranks below its release, and numeric identifiers rank below alphanumeric ones and compare
// numerically. More identifiers rank higher when the rest match, and build metadata is ignored.
TEST(UpdaterVersion, PrecedenceFollowsSemanticVersioning) {
  struct Row {
    const char* a;
    const char* b;
    int expected;  // sign of a <=> b
  };
  const Row rows[] = {
      {"0.3.0", "0.2.0", 1},         {"0.2.0", "0.2.0", 0},     {"0.1.9", "0.2.0", -1},
      {"v0.3.0", "0.2.0", 1},        {"vv1.0.0", "1.0.0", 0},   {"0.10.0", "0.9.9", 1},
      {"1.0.0-alpha", "1.0.0", -1},  {"1.0.0-alpha.1", "1.0.0-alpha", 1},
      {"1.0.0-alpha.beta", "1.0.0-alpha.1", 1}, {"1.0.0-beta.11", "1.0.0-beta.2", 1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},       {"1.0.0+build.5", "1.0.0", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
    auto a = parse_semver(row.a);
    auto b = parse_semver(row.b);
    ASSERT_TRUE(a && b);
    auto c = semver_compare(*a, *b);
    // Only the sign of the comparison is checked, not its size.
    EXPECT_EQ(c < 0 ? -1 : c > 0 ? 1 : 0, row.expected);
  }
}

// Refused: missing parts, a fourth part, leading zeros in numbers or numeric pre-release
// identifiers, an empty pre-release or build, a leading space, a bare v and a 20-digit major.
TEST(UpdaterVersion, MalformedTextsAreRefused) {
  for (const char* text : {"", "v", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+", " 1.2.3",
                           "99999999999999999999.0.0"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_semver(text));
  }
}

// The app platform wins over plain linux-x86_64, and other platforms are ignored. Without a
// platforms object, the top-level url and signature are used, and version_text drops the leading
// v.
TEST(UpdaterManifest, PicksThisPlatformsEntryOrTheTopLevelOne) {
  auto both = parse_update_manifest(R"({"version":"v0.3.0","notes":"n","pub_date":"2024-05-01T12:00:00.25+02:00",
    "platforms":{"darwin-x86_64":{"url":"https://a/mac","signature":"m"},
                 "linux-x86_64":{"url":"https://a/plain","signature":"p"},
                 "linux-x86_64-app":{"url":"https://a/app","signature":"s"}}})");
  ASSERT_TRUE(both) << both.error();
  EXPECT_EQ(both->version_text, "0.3.0");
  EXPECT_EQ(both->url, "https://a/app");
  EXPECT_EQ(both->signature, "s");
  EXPECT_EQ(both->notes, "n");

  auto plain = parse_update_manifest(R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"https://a/p","signature":"p"}}})");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->url, "https://a/p");

  auto top = parse_update_manifest(R"({"version":"0.3.0","url":"https://a/t","signature":"t"})");
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(top->url, "https://a/t");
  EXPECT_EQ(top->signature, "t");
}

// Each refusal names its cause: a missing platform, url, signature or version, an impossible or
// malformed pub_date, a non-semver version, or a body that is not a JSON object, whether cut off
// or an array.
TEST(UpdaterManifest, ErrorsNameWhatIsWrong) {
  struct Row {
    const char* body;
    const char* error;
  };
  const Row rows[] = {
      {R"({"version":"0.3.0","platforms":{"darwin-x86_64":{"url":"https://a","signature":"s"}}})",
       "None of the fallback platforms `[linux-x86_64-app, linux-x86_64]` were found in the response `platforms` object"},
      {R"({"version":"0.3.0","signature":"s"})", "the `url` field was not set on the updater response"},
      {R"({"version":"0.3.0","url":"https://a"})", "the `signature` field was not set on the updater response"},
      {R"({"version":"0.3.0","url":"https://a","signature":"s","pub_date":"2024-02-30T00:00:00Z"})",
       "invalid value for `pub_date`: day out of range in \"2024-02-30T00:00:00Z\""},
      {R"({"version":"0.3.0","url":"https://a","signature":"s","pub_date":"yesterday"})",
       "invalid value for `pub_date`: not an RFC 3339 date-time in \"yesterday\""},
      {R"({"url":"https://a","signature":"s"})", "the `version` field was not set on the updater response"},
      {R"({"version":"three","url":"https://a","signature":"s"})",
       "invalid version `three`: expected major.minor.patch"},
      {R"({"version":"0.3.0",)", "the update endpoint's answer is not a valid release manifest (a JSON object)"},
      {R"(["0.3.0"])", "the update endpoint's answer is not a valid release manifest (a JSON object)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    auto release = parse_update_manifest(row.body);
    ASSERT_FALSE(release);
    EXPECT_EQ(release.error(), row.error);
  }
}

// Accepted: a leap second, a lowercase t and z, fractional seconds, and an offset with minutes.
// Refused: Feb 29 in 2023, a space separator, a missing zone, month 13, hour 24, an empty fraction
// and a one-digit offset hour.
TEST(UpdaterManifest, Rfc3339Forms) {
  for (const char* good : {"2024-02-29T23:59:60Z", "2024-05-01t12:00:00z", "2024-05-01T12:00:00.123456-07:30"}) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(check_rfc3339(good));
  }
  for (const char* bad : {"2023-02-29T00:00:00Z", "2024-05-01 12:00:00Z", "2024-05-01T12:00:00", "2024-13-01T00:00:00Z",
                          "2024-05-01T24:00:00Z", "2024-05-01T12:00:00.Z", "2024-05-01T12:00:00+2:00"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(check_rfc3339(bad));
  }
}

}  // namespace
}  // namespace rz
