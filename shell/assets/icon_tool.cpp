// Writes the application icon set into a folder:
//   icon_tool <folder> [<web app folder>]
// 32x32.png, 128x128.png, 128x128@2x.png, icon.icns (PNG entries) and
// icon.ico (PNG entries), all from the mark drawn in icon_art.cpp; with a
// second folder also the web app's icon-maskable-512.png there.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "icon_art.h"
#include "png_writer.h"

namespace {

// Encodes the application icon at size x size pixels as PNG; every output uses this, including the
// entries inside the icns and ico containers.
std::string png(int size) {
  return korvel::assets::encode_png(korvel::assets::app_icon_rgba(size), size, size);
}

// Writes the most significant byte first, as icns lengths need; put_le16 and put_le32 write the
// least significant byte first for the ico fields.
void put_be32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}
void put_le16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}
void put_le32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(v >> shift));
}

// Each icns entry is its four-character type, then a big-endian length that counts its own 8
// header bytes plus the PNG, then the PNG; the file opens with "icns" and a length that also
// counts its 8 header bytes.
std::string icns(const std::vector<std::pair<std::string, int>>& entries) {
  std::string body;
  for (const auto& [type, size] : entries) {
    const auto data = png(size);
    body += type;
    put_be32(body, static_cast<std::uint32_t>(data.size() + 8));
    body += data;
  }
  std::string out = "icns";
  put_be32(out, static_cast<std::uint32_t>(body.size() + 8));
  return out + body;
}

std::string ico(const std::vector<int>& sizes) {
  std::string dir;
  std::string images;
  // Images start after the 6-byte header and one 16-byte directory entry per size; for four sizes
  // that is 6 + 64 = 70.
  const std::size_t offset0 = 6 + 16 * sizes.size();
  put_le16(dir, 0);
  put_le16(dir, 1);
  put_le16(dir, static_cast<std::uint16_t>(sizes.size()));
  for (int size : sizes) {
    const auto data = png(size);
    // Width and height get one byte each, so 256 is written as 0.
    dir.push_back(static_cast<char>(size >= 256 ? 0 : size));
    dir.push_back(static_cast<char>(size >= 256 ? 0 : size));
    dir.push_back(0);
    dir.push_back(0);
    put_le16(dir, 1);
    put_le16(dir, 32);
    put_le32(dir, static_cast<std::uint32_t>(data.size()));
    // This image's offset is the fixed directory size plus the PNGs already appended.
    put_le32(dir, static_cast<std::uint32_t>(offset0 + images.size()));
    images += data;
  }
  return dir + images;
}

bool write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: icon_tool <folder> [<web app folder>]\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  // The && chain stops at the first write that fails, and later files are then not written.
  const bool ok =
      write(dir / "32x32.png", png(32)) && write(dir / "128x128.png", png(128)) &&
      write(dir / "128x128@2x.png", png(256)) &&
      write(dir / "icon.icns", icns({{"icp5", 32}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512}})) &&
      write(dir / "icon.ico", ico({16, 32, 48, 256}));
  // The maskable icon is written only when every file in the first folder was written.
  if (ok && argc == 3) {
    const std::filesystem::path web = argv[2];
    const int size = 512;
    if (!write(web / "icon-maskable-512.png",
               korvel::assets::encode_png(korvel::assets::maskable_icon_rgba(size), size, size))) {
      std::cerr << "icon_tool: cannot write into " << web << "\n";
      return 1;
    }
  }
  if (!ok) std::cerr << "icon_tool: cannot write into " << dir << "\n";
  return ok ? 0 : 1;
}
