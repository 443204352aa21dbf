/*
 * Verifies minisign-format signatures on update archives with libsodium's Ed25519 functions.
 * parse_minisign_key turns the configured key into a key id and a public key. minisign_verify
 * decodes the signature file, matches its key id and verifies the archive, hashing it first for
 * prehashed signatures. It then verifies the global signature over the trusted comment and checks
 * any version field in that comment.
 */
#include "shell/updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "shell/updater/version.h"

namespace rz {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::string_view kBadSignature = "The signature verification failed";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Splits on newlines and drops one trailing carriage return per line. A final newline adds no
// empty line, so "a\r\nb\n" gives two lines.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

bool sodium_ready() {
  // A function-local static, so sodium_init runs once even with concurrent callers, and its result
  // is reused.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
  text = trim(text);
  // Sized as an upper bound on the decoded length. The end check below rejects any character the
  // decoder stopped at, so only surrounding whitespace is tolerated.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t written = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &written, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail("invalid base64 text");
  out.resize(written);
  return out;
}

Result<MinisignKey> parse_minisign_key(std::string_view encoded) {
  auto file = base64_decode(encoded);
  if (!file) return fail("the updater's public key is not valid base64");
  auto rows = lines(*file);
  // The key line is the one after the comment; a bare key line is accepted too.
  std::string_view key_line = rows.size() >= 2 && rows[0].starts_with(kUntrusted) ? rows[1] : (rows.empty() ? "" : rows[0]);
  auto raw = base64_decode(key_line);
  // A key decodes to 42 bytes: the tag "Ed", an 8-byte key id at offset 2 and the 32-byte public
  // key at offset 10.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return fail("the updater's public key is not a minisign public key");
  MinisignKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.public_key.data(), raw->data() + 10, 32);
  return key;
}

Result<std::string> minisign_verify(const MinisignKey& key, std::string_view signature_b64,
                                    std::span<const uint8_t> data, std::string_view expected_version) {
  if (!sodium_ready()) return fail("could not initialise the signature library");
  auto file = base64_decode(signature_b64);
  if (!file) return fail("the update's signature is not valid base64");
  auto rows = lines(*file);
  // Rows are: untrusted comment, base64 signature, trusted comment, base64 global signature. Any
  // rows after the fourth are ignored.
  if (rows.size() < 4 || !rows[0].starts_with(kUntrusted) || !rows[2].starts_with(kTrusted))
    return fail("the update's signature is not a minisign signature");
  auto sig = base64_decode(rows[1]);
  auto global = base64_decode(rows[3]);
  // 74 bytes: a two-byte algorithm tag, an 8-byte key id and a 64-byte signature.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return fail("the update's signature is not a minisign signature");
  const bool prehashed = sig->compare(0, 2, "ED") == 0;
  if (!prehashed && sig->compare(0, 2, "Ed") != 0) return fail("the update's signature uses an unknown algorithm");
  // Compared before any cryptographic check, so a key mismatch gets its own message.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return fail("The signature was created with a different key than the one provided");

  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  int verified;
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    // Prehashed ("ED") signatures cover an unkeyed generic hash of the archive,
    // crypto_generichash_BYTES_MAX bytes long, rather than the archive itself.
    crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature, digest, sizeof digest, key.public_key.data());
  } else {
    verified = crypto_sign_verify_detached(signature, data.data(), data.size(), key.public_key.data());
  }
  if (verified != 0) return fail(std::string(kBadSignature));

  // The global signature binds the trusted comment to this signature.
  const std::string_view comment = rows[2].substr(kTrusted.size());
  // The signed message is the 64 signature bytes followed by the trusted comment, so changing
  // either one fails verification.
  std::string signed_comment(sig->data() + 10, 64);
  signed_comment.append(comment);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.public_key.data()) != 0)
    return fail(std::string(kBadSignature));

  // Reads the trusted comment as tab-separated fields. Each "version:" field must parse and have
  // the same text() as the announced version. A comment with no version field passes this check.
  for (std::string_view rest = comment; !rest.empty();) {
    size_t tab = rest.find('\t');
    std::string_view field = rest.substr(0, tab);
    rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
    if (!field.starts_with("version:")) continue;
    std::string_view signed_text = trim(field.substr(8));
    auto signed_version = parse_semver(signed_text);
    auto announced = parse_semver(expected_version);
    const bool same = signed_version && announced && signed_version->text() == announced->text();
    if (!same) {
      while (signed_text.starts_with('v')) signed_text.remove_prefix(1);
      return fail(fmt::format("The update was signed for version {} but the update endpoint announced version {}. The "
                              "endpoint response may have been tampered with to force installing a different release.",
                              signed_text, expected_version));
    }
  }
  return std::string(comment);
}

}  // namespace rz
