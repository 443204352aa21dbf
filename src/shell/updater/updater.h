// The updater service: asks the configured endpoint for a newer release, downloads it into memory,
// verifies its minisign signature and replaces the program's install folder with it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/config.h"
#include "shell/updater/bundle.h"
#include "shell/updater/http.h"
#include "shell/updater/manifest.h"

namespace rz {

class App;

inline constexpr size_t kMaxManifestBytes = 1 << 20;
inline constexpr size_t kMaxArchiveBytes = size_t{256} << 20;

// What the service works with. The program's come from its configuration only; tests construct
// their own (their server's certificate, a scratch install folder).
struct UpdaterOptions {
  std::string endpoint;
  std::string pubkey;            // base64 of a minisign public-key file
  std::string current_version;
  std::string identifier;        // the marker an install folder must carry
  std::optional<std::string> ca_file;
  std::optional<Path> executable;  // default: installed_executable()
  size_t max_manifest_bytes = kMaxManifestBytes;
  size_t max_archive_bytes = kMaxArchiveBytes;
  BundleLimits bundle_limits;
  HttpLimits http_limits;
  InstallSeams install_seams;
};

// A test registers this state to reach its own server and install folder; the program never does.
struct UpdaterTestEnvironment {
  std::optional<std::string> ca_file;
  std::optional<Path> executable;
  std::optional<HttpLimits> http_limits;  // shorter, so that a stall shows within a test
};

class Updater {
 public:
  static Result<Updater> create(UpdaterOptions options);

  // A release newer than the running version, or none (204, the same or a lower version).
  Result<std::optional<UpdateRelease>> check() const;
  // Download, signature check, installation; nothing is downloaded for a folder that cannot be
  // replaced.
  Status download_and_install(const UpdateRelease& release) const;
  // What stopped installations left beside the install folder.
  LeftoverCleanup remove_leftovers() const;

  const UpdaterOptions& options() const { return options_; }

 private:
  UpdaterOptions options_;
  SemVer current_;
  Path executable_;
};

// The updater for `app`: its configured endpoint and public key, its version and identifier.
Result<Updater> updater_build(App& app);
Result<std::optional<UpdateRelease>> updater_check(const Updater& updater);
Status update_download_and_install(const Updater& updater, const UpdateRelease& release);

}  // namespace rz
