// Semantic versions (semver.org 2.0): parsing and precedence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers after '-'
  std::string build;                    // after '+'; ignored for precedence
  std::string text;                     // as given
};

// Nothing when `text` is not a valid semantic version (no leading "v", no
// leading zeros in numbers, no empty identifiers).
std::optional<Version> parse_version(std::string_view text);

// Precedence: negative when a < b, 0 when equal, positive when a > b.
int compare_versions(const Version& a, const Version& b);

}  // namespace korvel::update
