/*
 * Checks URLs before they are opened, and builds the AppleScript that has Terminal run a command,
 * escaping the command so it stays inside one string literal.
 */
#include "commands.h"

namespace korvel::shell {

std::optional<std::string> check_http_url(std::string_view url) {
  if (url.starts_with("https://") || url.starts_with("http://")) return std::nullopt;
  return std::string(kOnlyHttpUrls);
}

std::string escape_applescript(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::string terminal_script(std::string_view command) {
  std::string script = "tell application \"Terminal\"\n";
  script += "            activate\n";
  script += "            do script \"";
  script += escape_applescript(command);
  script += "\"\n";
  script += "        end tell";
  return script;
}

}  // namespace korvel::shell
