// The release manifest the update endpoint answers with, read strictly.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/types.h"
#include "shell/updater/version.h"

namespace rz {

// This platform's keys in the manifest's "platforms" object, in the order they are tried.
inline constexpr std::string_view kUpdatePlatformKeys[] = {"linux-x86_64-app", "linux-x86_64"};

struct UpdateRelease {
  SemVer version;               // the announced version
  std::string version_text;     // as announced, leading "v"s dropped
  std::string url;              // of the release archive
  std::string signature;        // base64 of the minisign signature file
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
};

// Reads the body of a 2xx answer (other than 204) into a release.
Result<UpdateRelease> parse_update_manifest(std::string_view body,
                                            std::span<const std::string_view> platform_keys = kUpdatePlatformKeys);

// A date-time in RFC 3339 form ("2024-05-01T12:00:00Z", "...T12:00:00.5+02:00").
Status check_rfc3339(std::string_view text);

}  // namespace rz
