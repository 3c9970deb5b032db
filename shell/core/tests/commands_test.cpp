/*
 * Checks which addresses check_http_url accepts and the text it rejects with. Also checks how
 * escape_applescript escapes backslashes and quotes, and the exact layout of the Terminal script
 * built around a command line.
 */
#include <gtest/gtest.h>

#include "commands.h"

namespace korvel::shell {
namespace {

TEST(CheckHttpUrl, AcceptsOnlyLowerCaseHttpAndHttpsPrefixes) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/a?b=c", true},
      {"http://127.0.0.1:8766/", true},
      {"https://", true},
      {"HTTPS://example.com", false},
      {"Http://example.com", false},
      {"file:///etc/passwd", false},
      {"mailto:someone@example.com", false},
      {"javascript:alert(1)", false},
      {"https:/example.com", false},
      {" https://example.com", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) {
    std::optional<std::string> rejection = check_http_url(url);
    if (allowed) {
      EXPECT_EQ(rejection, std::nullopt) << url;
    } else {
      // Every refused address gets the same message.
      EXPECT_EQ(rejection, "only http(s) urls are allowed") << url;
    }
  }
}

TEST(EscapeAppleScript, DoublesBackslashesBeforeEscapingQuotes) {
  // Backslashes are doubled before quotes are escaped, so a backslash followed by a quote becomes
  // three backslashes and a quote. The added backslash therefore never pairs with an original one.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"korvel service install", "korvel service install"},
      {R"(echo "hi")", R"(echo \"hi\")"},
      {R"(a\b)", R"(a\\b)"},
      {R"(\")", R"(\\\")"},
      {"日本語 'quote'", "日本語 'quote'"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(escape_applescript(input), expected) << input;
}

TEST(TerminalScript, IsTheFourLineTellBlockWithoutTrailingNewline) {
  // The command is escaped by the same rule and placed inside do script's quotes, with the block's
  // own indentation kept.
  EXPECT_EQ(terminal_script(R"(brew install "node" \ done)"),
            "tell application \"Terminal\"\n"
            "            activate\n"
            "            do script \"brew install \\\"node\\\" \\\\ done\"\n"
            "        end tell");
}

}  // namespace
}  // namespace korvel::shell
