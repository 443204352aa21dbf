// Semantic versions as release manifests give them: "1.2.3", "1.2.3-beta.1+build", leading "v"s ignored.
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <vector>

#include "shell/types.h"

namespace rz {

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers; empty for a release
  std::string build;             // ignored by precedence

  std::string text() const;
};

// Strict parse; leading "v" characters are dropped first.
Result<SemVer> parse_semver(std::string_view text);

// Semantic-version precedence: major, minor, patch, then pre-release (a release ranks above
// its pre-releases; build metadata does not count).
std::strong_ordering semver_compare(const SemVer& a, const SemVer& b);

}  // namespace rz
