// Pure pieces of the shell commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel::shell {

inline constexpr std::string_view kOnlyHttpUrls = "only http(s) urls are allowed";

// Nothing when the URL may be opened (it starts with "https://" or "http://",
// case-sensitive), else the rejection text.
std::optional<std::string> check_http_url(std::string_view url);

// Escapes text for an AppleScript string literal: backslashes are doubled
// first, then double quotes get a backslash.
std::string escape_applescript(std::string_view text);

// The osascript program that opens Terminal running `command` (macOS backend).
std::string terminal_script(std::string_view command);

}  // namespace korvel::shell
