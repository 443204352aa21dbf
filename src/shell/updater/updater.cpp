/*
 * Builds and runs the update service. `create` rejects an empty or non-https endpoint, a key that
 * does not parse and a current version that is not a semantic version, and it fixes the executable
 * path once. `check` fetches the manifest and returns a release only when its version is strictly
 * newer. `download_and_install` parses the key again and checks that the install folder can be
 * replaced before downloading. It then verifies the archive in memory and hands the bytes to
 * `install_bundle`. `updater_build` fills the options from the app's configuration, and an
 * `UpdaterTestEnvironment` state can override some of them.
 */
#include "shell/updater/updater.h"

#include <fmt/format.h>

#include "shell/shell.h"
#include "shell/updater/http.h"
#include "shell/updater/minisign.h"

namespace rz {

Result<Updater> Updater::create(UpdaterOptions options) {
  if (options.endpoint.empty()) return fail("no update endpoint is configured");
  if (!options.endpoint.starts_with("https://")) return fail("the update endpoint must be an https address");
  // The parsed key is only checked here and then thrown away; `download_and_install` parses
  // `options_.pubkey` again.
  RZ_TRY(parse_minisign_key(options.pubkey));
  Updater updater;
  // `parse_semver` drops leading 'v's, so a configured "v1.4.0" is accepted as 1.4.0.
  updater.current_ = RZ_TRY(parse_semver(options.current_version));
  // Resolved now, before any installation moves the folder the running binary lies in.
  updater.executable_ = options.executable ? *options.executable : RZ_TRY(installed_executable());
  // Moved only after every field above has been read, because `options` is left unspecified by the
  // move.
  updater.options_ = std::move(options);
  return updater;
}

Result<std::optional<UpdateRelease>> Updater::check() const {
  auto response = RZ_TRY(http_get(
      {options_.endpoint, "application/json", options_.max_manifest_bytes, options_.ca_file, options_.http_limits}));
  // A 204 reply means the endpoint offers no release; that counts as no update, not as a failure.
  if (response.status == 204) return std::nullopt;
  if (response.status < 200 || response.status > 299) return fail("Could not fetch a valid release JSON from the remote");
  UpdateRelease release = RZ_TRY(parse_update_manifest(response.body));
  // Only ever forward: an equal or older release is no update.
  if (semver_compare(release.version, current_) != std::strong_ordering::greater) return std::nullopt;
  return release;
}

Status Updater::download_and_install(const UpdateRelease& release) const {
  const MinisignKey key = RZ_TRY(parse_minisign_key(options_.pubkey));
  if (!release.url.starts_with("https://")) return fail("the release archive's address must be an https address");
  RZ_TRY(check_replaceable(executable_, options_.identifier, options_.install_seams.exchange));
  auto response = RZ_TRY(http_get({release.url, "application/octet-stream", options_.max_archive_bytes,
                                   options_.ca_file, options_.http_limits}));
  if (response.status < 200 || response.status > 299)
    return fail(fmt::format("Download request failed with status: {}", response.status));
  // A byte view over the response body, with no copy; `response` lives to the end of the function,
  // past both uses.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(response.body.data()), response.body.size());
  // Verified in memory: nothing of an unverified archive reaches the disk.
  RZ_TRY(minisign_verify(key, release.signature, bytes, release.version_text));
  return install_bundle(bytes, executable_, options_.identifier, options_.bundle_limits, options_.install_seams);
}

LeftoverCleanup Updater::remove_leftovers() const { return remove_update_leftovers(executable_, options_.identifier); }

Result<Updater> updater_build(App& app) {
  const AppConfig& config = app.config();
  // Only the first configured endpoint is ever used.
  if (config.updater.endpoints.empty()) return fail("no update endpoint is configured");
  UpdaterOptions options;
  options.endpoint = config.updater.endpoints.front();
  options.pubkey = config.updater.pubkey;
  options.current_version = config.identity.version;
  options.identifier = config.identity.bundle_identifier;
  // `try_get` gives null unless a test registered the state, so the program keeps the default CA
  // file, executable and limits.
  if (const auto* test = app.states().try_get<UpdaterTestEnvironment>()) {
    options.ca_file = test->ca_file;
    options.executable = test->executable;
    if (test->http_limits) options.http_limits = *test->http_limits;
  }
  return Updater::create(std::move(options));
}

Result<std::optional<UpdateRelease>> updater_check(const Updater& updater) { return updater.check(); }

Status update_download_and_install(const Updater& updater, const UpdateRelease& release) {
  return updater.download_and_install(release);
}

}  // namespace rz
