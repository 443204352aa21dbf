/*
 * Parses and orders semantic versions. `parse_semver` drops leading 'v's and splits off build
 * metadata at the first '+'. It then splits off the pre-release at the first '-' of what remains,
 * and requires exactly three dot-separated numbers in the rest. The anonymous helpers check
 * identifiers and numbers. `semver_compare` orders by the three numbers and then by the
 * pre-release identifiers, and `text` writes a version back out.
 */
#include "shell/updater/version.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace rz {
namespace {

bool is_alnum_or_dash(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Example: "7" and "0" pass, while "007" fails on its leading zero. "18446744073709551616" (2^64)
// passes the digit checks, but `from_chars` reports it out of range.
Result<uint64_t> number(std::string_view part, std::string_view whole) {
  // No leading zeros, and nothing that overflows.
  if (!all_digits(part) || (part.size() > 1 && part[0] == '0'))
    return fail(fmt::format("invalid version `{}`: `{}` is not a version number", whole, part));
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size())
    return fail(fmt::format("invalid version `{}`: `{}` is too large", whole, part));
  return value;
}

// Splits on dots. An empty piece fails, so "1..2" or a trailing dot is rejected. With
// `numeric_rule` (pre-release), a digits-only identifier with a leading zero such as "01" fails,
// while "0a" is allowed.
Result<std::vector<std::string>> identifiers(std::string_view text, bool numeric_rule, std::string_view whole) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_alnum_or_dash))
      return fail(fmt::format("invalid version `{}`: `{}` is not a valid identifier", whole, id));
    if (numeric_rule && all_digits(id) && id.size() > 1 && id[0] == '0')
      return fail(fmt::format("invalid version `{}`: `{}` has a leading zero", whole, id));
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

}  // namespace

std::string SemVer::text() const {
  std::string s = fmt::format("{}.{}.{}", major, minor, patch);
  // The first identifier follows '-' and the others follow '.', so {"beta","1"} becomes "-beta.1".
  for (size_t i = 0; i < pre.size(); ++i) s += (i == 0 ? "-" : ".") + pre[i];
  if (!build.empty()) s += "+" + build;
  return s;
}

Result<SemVer> parse_semver(std::string_view whole) {
  std::string_view text = whole;
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  SemVer v;
  // The '+' is cut off before the '-' is searched for, so in "1.0.0+build-5" the dash stays in the
  // build metadata instead of starting a pre-release.
  if (size_t plus = text.find('+'); plus != std::string_view::npos) {
    auto build = identifiers(text.substr(plus + 1), false, whole);
    if (!build) return fail(build.error());
    // The build metadata is validated above but kept as its raw text.
    v.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  if (size_t dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(text.substr(dash + 1), true, whole);
    if (!pre) return fail(pre.error());
    v.pre = std::move(*pre);
    text = text.substr(0, dash);
  }
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    size_t dot = text.find('.');
    if ((i < 2) != (dot != std::string_view::npos))
      return fail(fmt::format("invalid version `{}`: expected major.minor.patch", whole));
    parts[i] = text.substr(0, dot);
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  v.major = RZ_TRY(number(parts[0], whole));
  v.minor = RZ_TRY(number(parts[1], whole));
  v.patch = RZ_TRY(number(parts[2], whole));
  return v;
}

std::strong_ordering semver_compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // If either side has no pre-release, `true > false` ranks the release above the pre-release:
  // 1.0.0 > 1.0.0-rc.1. When both are empty the versions compare equal.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() <=> b.pre.empty();
  for (size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    const std::string &x = a.pre[i], &y = b.pre[i];
    const bool nx = all_digits(x), ny = all_digits(y);
    if (nx && ny) {
      // Equal-length digit strings compare as numbers; shorter means smaller (no leading zeros).
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      if (auto c = x <=> y; c != 0) return c;
    } else if (nx != ny) {
      // A numeric identifier ranks below an alphanumeric one: "1" < "alpha".
      return nx ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x <=> y; c != 0) {
      return c;
    }
  }
  // When all shared identifiers are equal, the longer list ranks higher: 1.0.0-alpha <
  // 1.0.0-alpha.1.
  return a.pre.size() <=> b.pre.size();
}

}  // namespace rz
