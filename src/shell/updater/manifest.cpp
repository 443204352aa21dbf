/*
 * Reads the update endpoint's JSON release manifest into an UpdateRelease and fails with a message
 * naming the bad field. The version, notes and pub_date come from the top level. The url and
 * signature come from the first matching `platforms` entry, or from the top level when `platforms`
 * is absent or null. check_rfc3339 checks pub_date at fixed character positions.
 */
#include "shell/updater/manifest.h"

#include <fmt/format.h>

namespace rz {
namespace {

// Reads exactly `count` decimal digits at `at` into `out`, or returns false if the text is too
// short or a character is not a digit. For "2024-05" at 5 with count 2, out becomes 5.
bool digits(std::string_view s, size_t at, size_t count, int& out) {
  if (at + count > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not. The month must already be 1 to 12,
  // which check_rfc3339 ensures before calling.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

Result<std::string> text_field(const Json& object, const char* key, bool required) {
  auto it = object.find(key);
  // A missing key and an explicit null are treated alike. An optional field then yields an empty
  // string, which callers read as not set.
  if (it == object.end() || it->is_null()) {
    if (required) return fail(fmt::format("the `{}` field was not set on the updater response", key));
    return std::string();
  }
  if (!it->is_string()) return fail(fmt::format("the `{}` field of the updater response is not a text", key));
  return it->get<std::string>();
}

}  // namespace

Status check_rfc3339(std::string_view s) {
  int year, month, day, hour, minute, second;
  const auto bad = [&](std::string_view why) { return fail(fmt::format("{} in \"{}\"", why, s)); };
  // digits guards its own bounds. A length of at least 20 makes indices 4 through 16 safe and
  // leaves at least one character after the seconds; "2024-05-01T12:00:00Z" is exactly 20.
  if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, hour) || s[13] != ':' ||
      !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
    return bad("not an RFC 3339 date-time");
  if (month < 1 || month > 12) return bad("month out of range");
  if (day < 1 || day > days_in_month(year, month)) return bad("day out of range");
  // A second of 60 passes, for a leap second. No field can be negative, since digits reads only 0
  // to 9.
  if (hour > 23 || minute > 59 || second > 60) return bad("time out of range");
  size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == start) return bad("empty fraction of a second");
  }
  std::string_view zone = s.substr(at);
  if (zone == "Z" || zone == "z") return ok();
  int zh, zm;
  // The only offset form accepted is the full six-character +HH:MM, such as "+02:00".
  if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone, 1, 2, zh) && zone[3] == ':' &&
      digits(zone, 4, 2, zm)) {
    if (zh > 23 || zm > 59) return bad("offset out of range");
    return ok();
  }
  return bad("missing or invalid time-zone offset");
}

Result<UpdateRelease> parse_update_manifest(std::string_view body, std::span<const std::string_view> platform_keys) {
  Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object())
    return fail("the update endpoint's answer is not a valid release manifest (a JSON object)");
  UpdateRelease release;
  std::string version = RZ_TRY(text_field(json, "version", true));
  release.version = RZ_TRY(parse_semver(version));
  // parse_semver accepted the text, so a character other than 'v' exists; "vv1.2.0" becomes
  // "1.2.0".
  release.version_text = version.substr(version.find_first_not_of('v'));  // parse_semver saw digits after them
  if (std::string notes = RZ_TRY(text_field(json, "notes", false)); !notes.empty()) release.notes = notes;
  if (json.contains("pub_date") && !json["pub_date"].is_null()) {
    std::string date = RZ_TRY(text_field(json, "pub_date", false));
    if (Status valid = check_rfc3339(date); !valid) return fail(fmt::format("invalid value for `pub_date`: {}", valid.error()));
    release.pub_date = date;
  }
  if (auto platforms = json.find("platforms"); platforms != json.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return fail("the `platforms` field of the updater response is not an object");
    const Json* entry = nullptr;
    // The first key of platform_keys found in `platforms` wins, so the defaults prefer
    // "linux-x86_64-app". If that entry is not an object, the call fails rather than trying the
    // next key.
    for (std::string_view key : platform_keys) {
      if (auto it = platforms->find(std::string(key)); it != platforms->end()) {
        entry = &*it;
        break;
      }
    }
    if (!entry) {
      std::string tried;
      for (std::string_view key : platform_keys) tried += (tried.empty() ? "" : ", ") + std::string(key);
      return fail(fmt::format("None of the fallback platforms `[{}]` were found in the response `platforms` object", tried));
    }
    if (!entry->is_object()) return fail("a platform entry of the updater response is not an object");
    release.url = RZ_TRY(text_field(*entry, "url", true));
    release.signature = RZ_TRY(text_field(*entry, "signature", true));
  } else {
    release.url = RZ_TRY(text_field(json, "url", true));
    release.signature = RZ_TRY(text_field(json, "signature", true));
  }
  return release;
}

}  // namespace rz
