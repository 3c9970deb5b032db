/*
 * Checks the layout helpers that need no running program: where resources are found, when a
 * bundled engine counts, how a portable shortcut string maps to a GTK accelerator and to a label,
 * the tray menu items and the window URLs. Most tests are tables of inputs and expected outputs.
 * The bundled-engine test creates real files in a temporary directory because it depends on file
 * types.
 */
#include <gtest/gtest.h>

#include "fake_programs.h"
#include "gateway_contract.h"
#include "supervisor.h"
#include "tray_menu.h"
#include "window_table.h"

namespace korvel::shell {
namespace {

using testing::TempDir;
using testing::write_file;

// An empty override falls back just like no override: the result is share/korvel-desktop under the
// parent of the executable's directory, so /usr/local/bin/korvel-desktop gives
// /usr/local/share/korvel-desktop.
TEST(ResourceDir, OverrideWinsElseShareBesideTheExecutablesPrefix) {
  EXPECT_EQ(resource_dir_for("/opt/res", "/usr/bin/korvel-desktop"), "/opt/res");
  EXPECT_EQ(resource_dir_for(std::string(), "/usr/local/bin/korvel-desktop"),
            "/usr/local/share/korvel-desktop");
  EXPECT_EQ(resource_dir_for(std::nullopt, "/home/u/korvel/build/shell/korvel-desktop"),
            "/home/u/korvel/build/share/korvel-desktop");
}

TEST(BundledEngine, CountsOnlyWhenBothPathsAreRegularFiles) {
  struct Case {
    const char* name;
    bool node;
    bool entry;
    bool node_is_dir;
    bool bundled;
  };
  // A directory at the node path does not count; both paths must be regular files.
  const Case cases[] = {
      {"nothing", false, false, false, false},           {"only node", true, false, false, false},
      {"only entry", false, true, false, false},         {"both", true, true, false, true},
      {"node is a directory", false, true, true, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.node) write_file(bundled_node_path(dir.path()), "");
    if (c.node_is_dir) std::filesystem::create_directories(bundled_node_path(dir.path()));
    if (c.entry) write_file(bundled_entry_path(dir.path()), "");
    // On success it gives both paths as a pair, node first and the entry script second.
    auto engine = resolve_bundled_engine(dir.path());
    EXPECT_EQ(engine.has_value(), c.bundled) << c.name;
    if (engine) {
      EXPECT_EQ(engine->first, dir.path() / "runtime/bin/node");
      EXPECT_EQ(engine->second, dir.path() / "runtime/engine/dist/cli/index.js");
    }
  }
}

TEST(Accelerator, MapsPortableNotationToGtk) {
  // Modifiers match case-insensitively and in any order, and come out as Ctrl then Shift. Enter
  // becomes Return and Space becomes lowercase space. Modifiers with no key, an empty key between
  // pluses, an unknown modifier, F25 or an empty string give nothing.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"CmdOrCtrl+Shift+Space", "<Ctrl><Shift>space"},
      {"shift+cmdorctrl+k", "<Ctrl><Shift>k"},
      {"Alt+F12", "<Alt>F12"},
      {"Super+Enter", "<Super>Return"},
      {"Space", "space"},
      {"CmdOrCtrl+Shift", std::nullopt},
      {"CmdOrCtrl++Space", std::nullopt},
      {"Hyper+Space", std::nullopt},
      {"F25", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(to_gtk_accelerator(input), expected) << input;
  }
}

TEST(Accelerator, LabelsInThePlatformsNotation) {
  struct Case {
    const char* input;
    std::optional<std::string> mac;
    std::optional<std::string> words;
  };
  // Modifiers are reordered into a fixed order for each notation: ⌘⌃⌥⇧ on Mac, and Ctrl, Alt,
  // Shift, Super in words, where Cmd becomes Super and Option becomes Alt. Single letters are
  // upper-cased and Escape shortens to Esc.
  const Case cases[] = {
      {"CmdOrCtrl+Shift+Space", "⌘⇧Space", "Ctrl+Shift+Space"},
      {"shift+cmdorctrl+k", "⌘⇧K", "Ctrl+Shift+K"},
      {"Shift+Alt+Ctrl+Cmd+F12", "⌘⌃⌥⇧F12", "Ctrl+Alt+Shift+Super+F12"},
      {"Option+Escape", "⌥Esc", "Alt+Esc"},
      {"CmdOrCtrl+Shift", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortcut_label(c.input, KeyNotation::Mac), c.mac) << c.input;
    EXPECT_EQ(shortcut_label(c.input, KeyNotation::Words), c.words) << c.input;
  }
}

TEST(TrayMenu, NamesThePaletteShortcutInTheGivenNotation) {
  // The menu has a fixed shape: show main, the palette toggle labelled with its shortcut, a
  // separator, then quit.
  for (auto [notation, palette] : {std::pair{KeyNotation::Mac, "パレット (⌘⇧Space)"},
                                   std::pair{KeyNotation::Words, "パレット (Ctrl+Shift+Space)"}}) {
    const auto menu = tray_menu(notation);
    EXPECT_EQ(menu[0].id, kMenuShowMain);
    EXPECT_EQ(menu[0].label, "Korvel を開く");
    EXPECT_EQ(menu[1].id, kMenuTogglePalette);
    EXPECT_EQ(menu[1].label, palette);
    EXPECT_TRUE(menu[2].separator);
    EXPECT_EQ(menu[3].id, kMenuQuit);
    EXPECT_EQ(menu[3].label, "終了");
  }
#if !defined(__APPLE__)
  EXPECT_EQ(tray_menu()[1].label, "パレット (Ctrl+Shift+Space)");
#endif
}

TEST(WindowUrl, JoinsTheAppOriginAndTheDocument) {
  const auto& table = window_table();
  // The first table entry has no fragment, while the second appends #palette to the same document.
  EXPECT_EQ(window_url(table[0]), "korvel-app://localhost/index.html");
  EXPECT_EQ(window_url(table[1]), "korvel-app://localhost/index.html#palette");
}

}  // namespace
}  // namespace korvel::shell
