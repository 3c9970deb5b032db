// Writes the application icon into a hicolor icon theme tree:
//   hicolor_tool <folder> <name> <size>...
// gives <folder>/hicolor/<size>x<size>/apps/<name>.png for each size, drawn
// by the same code as the committed icon set.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "icon_art.h"
#include "png_writer.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: hicolor_tool <folder> <name> <size>...\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::string name = argv[2];
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0 || size > 1024) {
      std::cerr << "bad size " << argv[i] << "\n";
      return 2;
    }
    const std::string edge = std::to_string(size);
    const auto dir = folder / "hicolor" / (edge + "x" + edge) / "apps";
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / (name + ".png"), std::ios::binary | std::ios::trunc);
    out << korvel::assets::encode_png(korvel::assets::app_icon_rgba(size), size, size);
    if (!out) {
      std::cerr << "cannot write " << (dir / (name + ".png")) << "\n";
      return 1;
    }
  }
  return 0;
}
