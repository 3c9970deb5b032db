/*
 * Table-driven checks of two text helpers: last_nonblank_line, which picks the last line of
 * process output that has text, and is_valid_utf8. Each failing row prints its input, so the
 * broken case is visible.
 */
#include <gtest/gtest.h>

#include "supervisor.h"

namespace korvel::shell {
namespace {

TEST(LastNonBlankLine, WalksBackToTheFirstLineWithText) {
  // Cases cover CRLF endings, a missing final newline, a lone carriage return and trimming of
  // surrounding spaces and tabs. Output with no text at all gives nullopt, not an empty string.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"banner\nv20.11.0\n", "v20.11.0"},
      {"v1\n\n  \n", "v1"},
      {"a\r\nb\r\n", "b"},
      {"a\nb", "b"},
      {"  spaced  out \t\n", "spaced  out"},
      {"only\r", "only"},
      {"", std::nullopt},
      {"\n\n", std::nullopt},
      {" \r\n\t\n", std::nullopt},
  };
  for (const auto& [output, expected] : cases) {
    EXPECT_EQ(last_nonblank_line(output), expected) << ::testing::PrintToString(output);
  }
}

TEST(Utf8, AcceptsWellFormedAndRejectsMalformedSequences) {
  const std::pair<std::string, bool> cases[] = {
      {"plain ascii", true},
      {"Korvel パレット ⌘⇧", true},
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xFF", false},              // never valid
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE3\x83", false},          // truncated
      {"\x80 stray continuation", false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(is_valid_utf8(text), valid) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace korvel::shell
