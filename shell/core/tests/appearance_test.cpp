#include "appearance.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::shell {
namespace {

TEST(Appearance, KeptChoiceReadsBackAndAnythingElseFollowsTheSystem) {
  for (const auto choice : {ThemeChoice::Light, ThemeChoice::Dark, ThemeChoice::System}) {
    EXPECT_EQ(parse_theme_choice(std::string(theme_choice_name(choice)) + "\n"), choice);
  }
  for (const char* text : {"", "  ", "Dark", "darkish", "light dark", "\xff\xfe"}) {
    EXPECT_EQ(parse_theme_choice(text), ThemeChoice::System) << text;
  }
  EXPECT_EQ(parse_theme_choice("  dark \r\n"), ThemeChoice::Dark);
}

TEST(Appearance, BackgroundFollowsTheChoiceThenTheSystem) {
  struct Case {
    ThemeChoice choice;
    bool system_dark;
    bool transparent;
    bool composited;
    Rgba expected;
  };
  const Rgba light_page{0xf7, 0xf7, 0xf8, 0xff};
  const Rgba dark_page{0x1e, 0x1e, 0x1e, 0xff};
  const Case cases[] = {
      {ThemeChoice::Light, true, false, true, light_page},
      {ThemeChoice::Dark, false, false, true, dark_page},
      {ThemeChoice::System, true, false, false, dark_page},
      {ThemeChoice::System, false, false, false, light_page},
      // The palette: clear where windows are composited, never black elsewhere.
      {ThemeChoice::Dark, false, true, true, Rgba{0, 0, 0, 0}},
      {ThemeChoice::Dark, false, true, false, Rgba{0x1c, 0x1c, 0x1e, 0xff}},
      {ThemeChoice::System, false, true, false, Rgba{0xf7, 0xf8, 0xfa, 0xff}},
  };
  for (const auto& c : cases) {
    const auto got =
        window_background(c.transparent, paints_dark(c.choice, c.system_dark), c.composited);
    EXPECT_EQ(got, c.expected) << theme_choice_name(c.choice) << " system_dark=" << c.system_dark
                               << " transparent=" << c.transparent;
  }
}

}  // namespace
}  // namespace korvel::shell
