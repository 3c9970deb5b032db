/*
 * Holds the fixed settings of the main window and the palette, and builds each window's address
 * from the application origin.
 */
#include "window_table.h"

#include "gateway_contract.h"

namespace korvel::shell {

const std::array<WindowConfig, 2>& window_table() {
  // A function-local static is built once, on the first call, and returned by reference. Callers
  // can keep references into it for the program's life.
  static const std::array<WindowConfig, 2> table = {
      WindowConfig{
          .label = kMainWindowLabel,
          .document = "index.html",
          .title = "Korvel",
          .size = {980, 640},
          .min_size = WindowSize{720, 420},
          .resizable = true,
          .centered = false,
          .visible = true,
          .decorations = true,
          .transparent = false,
          .always_on_top = false,
          .skip_taskbar = false,
          .native_file_drop = false,
      },
      WindowConfig{
          .label = kPaletteWindowLabel,
          .document = "index.html#palette",
          .title = "Korvel パレット",
          .size = {600, 100},
          .min_size = std::nullopt,
          .resizable = false,
          .centered = true,
          .visible = false,
          .decorations = false,
          .transparent = true,
          .always_on_top = true,
          .skip_taskbar = true,
          .native_file_drop = true,
      },
  };
  return table;
}

std::string window_url(const WindowConfig& config) {
  // Joins kAppOrigin and the document with one slash. The document's fragment, such as #palette,
  // stays part of the address.
  std::string url(kAppOrigin);
  url += '/';
  url += config.document;
  return url;
}

}  // namespace korvel::shell
