/*
 * Checks that a saved theme choice is read back with surrounding whitespace ignored, and that any
 * other text falls back to following the system. Also checks that the window background is the
 * light or dark page colour, chosen by the explicit setting first and the system setting second. A
 * transparent window gets a fully clear colour instead.
 */
#include "appearance.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::shell {
namespace {

TEST(Appearance, KeptChoiceReadsBackAndAnythingElseFollowsTheSystem) {
  for (const auto choice : {ThemeChoice::Light, ThemeChoice::Dark, ThemeChoice::System}) {
    // Each choice's own name, with a trailing newline, parses back to that choice.
    EXPECT_EQ(parse_theme_choice(std::string(theme_choice_name(choice)) + "\n"), choice);
  }
  // After trimming, the match is exact and case-sensitive. "Dark", "darkish", blank text and
  // non-text bytes all mean System.
  for (const char* text : {"", "  ", "Dark", "darkish", "light dark", "\xff\xfe"}) {
    EXPECT_EQ(parse_theme_choice(text), ThemeChoice::System) << text;
  }
  // Leading spaces and a trailing space with CRLF are all trimmed away.
  EXPECT_EQ(parse_theme_choice("  dark \r\n"), ThemeChoice::Dark);
}

TEST(Appearance, BackgroundFollowsTheChoiceThenTheSystem) {
  struct Case {
    ThemeChoice choice;
    bool system_dark;
    bool transparent;
    Rgba expected;
  };
  const Rgba light_page{0xf7, 0xf7, 0xf8, 0xff};
  const Rgba dark_page{0x1e, 0x1e, 0x1e, 0xff};
  const Case cases[] = {
      {ThemeChoice::Light, true, false, light_page},
      {ThemeChoice::Dark, false, false, dark_page},
      {ThemeChoice::System, true, false, dark_page},
      {ThemeChoice::System, false, false, light_page},
      // The palette's page draws its own panel.
      {ThemeChoice::Dark, false, true, Rgba{0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // An explicit Light or Dark overrides system_dark; System passes system_dark through.
    const auto got = window_background(c.transparent, paints_dark(c.choice, c.system_dark));
    EXPECT_EQ(got, c.expected) << theme_choice_name(c.choice) << " system_dark=" << c.system_dark
                               << " transparent=" << c.transparent;
  }
}

}  // namespace
}  // namespace korvel::shell
