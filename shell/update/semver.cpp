/*
 * Parses semantic-version text into a Version and orders two Versions by precedence. parse_version
 * peels the text from the right: what follows the first '+' becomes the build, what follows the
 * first '-' in the remainder becomes the pre-release list, and the rest must be exactly three
 * dot-separated numbers. compare_versions relies on parse_version having refused empty identifiers
 * and leading zeros in numeric ones.
 */
#include "semver.h"

#include <algorithm>
#include <limits>

namespace korvel::update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// Refuses empty text, non-digits and leading zeros such as "01" (but not "0"), and refuses to
// overflow: 18446744073709551615 is accepted, while for 18446744073709551616 the last step finds
// 1844674407370955161 above (max - 6) / 10 and returns nothing.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Keeps empty pieces, so "a..b" gives three parts and "" gives one empty part, which
// valid_identifiers then refuses.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto end = s.find(separator, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? s.npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// numeric_rule adds the pre-release ban on leading zeros in all-digit identifiers, so "-01" fails
// while build metadata "+01" passes.
bool valid_identifiers(const std::vector<std::string_view>& identifiers, bool numeric_rule) {
  for (auto id : identifiers) {
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return false;
    if (numeric_rule && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
  }
  return true;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  Version version;
  version.text = std::string(text);
  std::string_view rest = text;
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    const auto build = rest.substr(plus + 1);
    if (!valid_identifiers(split(build, '.'), false)) return std::nullopt;
    version.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  // Only the text before any '+' is searched, and the first '-' starts the pre-release, so
  // "1.0.0-alpha-1" gives the single identifier "alpha-1".
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    const auto identifiers = split(rest.substr(dash + 1), '.');
    if (!valid_identifiers(identifiers, true)) return std::nullopt;
    for (auto id : identifiers) version.prerelease.emplace_back(id);
    rest = rest.substr(0, dash);
  }
  const auto core = split(rest, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = parse_number(core[0]);
  const auto minor = parse_number(core[1]);
  const auto patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

// The build field takes no part, so 1.0.0+a and 1.0.0+b compare equal.
int compare_versions(const Version& a, const Version& b) {
  auto three_way = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = three_way(a.major, b.major)) return c;
  if (int c = three_way(a.minor, b.minor)) return c;
  if (int c = three_way(a.patch, b.patch)) return c;
  // A version without a pre-release part ranks above one with it.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    // true counts as 1: for 1.0.0 against 1.0.0-rc.1 this is three_way(1, 0), so the plain release
    // is greater.
    return three_way(a.prerelease.empty(), b.prerelease.empty());
  }
  const auto n = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& x = a.prerelease[i];
    const auto& y = b.prerelease[i];
    const bool x_numeric = all_digits(x);
    const bool y_numeric = all_digits(y);
    if (x_numeric && y_numeric) {
      // Same-length digit strings without leading zeros compare as numbers.
      if (int c = three_way(x.size(), y.size())) return c;
      if (int c = three_way(x, y)) return c;
    } else if (x_numeric != y_numeric) {
      // A numeric identifier ranks below an alphanumeric one, so "1" < "alpha".
      return x_numeric ? -1 : 1;
    } else if (int c = three_way(x, y)) {
      return c;
    }
  }
  // With all shared identifiers equal, the longer list ranks higher: 1.0.0-alpha < 1.0.0-alpha.1.
  return three_way(a.prerelease.size(), b.prerelease.size());
}

}  // namespace korvel::update
