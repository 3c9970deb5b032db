/*
 * Checks the asset helpers against hand-built tables. pack compresses text with zlib into the form
 * inflate reads, and the tests build Asset rows that point into those buffers. They cover lookup,
 * inflation, the page policy, content types, the tray mask and the PNG header.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets.h"
#include "content_types.h"
#include "icon_art.h"
#include "png_writer.h"

namespace korvel::assets {
namespace {

// Includes case folding ("logo.SVG"), a dot in a folder name, an unknown last extension and a
// trailing dot.
TEST(ContentTypes, ByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html"},
      {"assets/index-DsIqFp0N.js", "text/javascript"},
      {"assets/index-a1.css", "text/css"},
      {"manifest.webmanifest", "application/manifest+json"},
      {"data.json", "application/json"},
      {"icon-192.png", "image/png"},
      {"logo.SVG", "image/svg+xml"},
      {"fonts/inter.woff2", "font/woff2"},
      {"sw.js", "text/javascript"},
      {"README", "application/octet-stream"},
      {"archive.tar.unknown", "application/octet-stream"},
      {"dir.d/noext", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(content_type_for(name), type) << name;
}

// Each refused case is a path that could leave the table or name nothing: "..", ".", empty
// segments, bad or cut escapes, a decoded NUL and a trailing slash.
TEST(NormalizePath, MapsRequestPathsToFileNames) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/app.js?v=1", "assets/app.js"},
      {"/index.html#palette", "index.html"},
      {"/a%20b.css", "a b.css"},
      {"/%E3%83%91.txt", "\xE3\x83\x91.txt"},
      {"/../etc/passwd", std::nullopt},
      {"/assets/../index.html", std::nullopt},
      {"/assets//app.js", std::nullopt},
      {"/./index.html", std::nullopt},
      {"/%2e%2e/x", std::nullopt},
      {"/bad%zz", std::nullopt},
      {"/cut%4", std::nullopt},
      {"/nul%00.js", std::nullopt},
      {"/assets/", std::nullopt},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(normalize_path(path), expected) << path;
}

// size is the uncompressed length, which inflate requires the stream to produce exactly.
struct PackedFile {
  std::string path;
  std::vector<unsigned char> bytes;
  std::size_t size;
};

PackedFile pack(std::string path, const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::vector<unsigned char> out(size);
  EXPECT_EQ(compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                      static_cast<uLong>(text.size()), 9),
            Z_OK);
  out.resize(size);
  return {std::move(path), std::move(out), text.size()};
}

// "/" must reach index.html, and an empty file must come back as an empty string.
TEST(Find, LooksUpAndInflates) {
  const auto index = pack("index.html", "<!doctype html><p>日本語</p>");
  const auto empty = pack("empty.txt", "");
  const Asset table[] = {
      {empty.path, "text/plain", empty.bytes.data(), empty.bytes.size(), empty.size},
      {index.path, "text/html", index.bytes.data(), index.bytes.size(), index.size},
  };
  const Asset* root = find(table, "/");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(inflate(*root), "<!doctype html><p>日本語</p>");
  ASSERT_NE(find(table, "/empty.txt"), nullptr);
  EXPECT_EQ(inflate(*find(table, "/empty.txt")), "");
  EXPECT_EQ(find(table, "/missing.js"), nullptr);
  EXPECT_EQ(find(table, "/INDEX.HTML"), nullptr);
}

// The nullptr case leaves csp.txt out of the table entirely; every other case packs its text and
// puts it first.
TEST(PagePolicy, ReadFromTheBuiltFileAsOneHeaderLine) {
  const auto index = pack("index.html", "<!doctype html>");
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {nullptr, std::nullopt},
      {"default-src 'self'; object-src 'none'\n", "default-src 'self'; object-src 'none'"},
      {"", std::nullopt},
      {" \r\n", std::nullopt},
      {"default-src 'self'\r\nSet-Cookie: a=b", std::nullopt},
      {"default-src\t'self'", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text ? text : "(no file)");
    const auto policy = pack("csp.txt", text ? text : "");
    std::vector<Asset> table = {
        {index.path, "text/html", index.bytes.data(), index.bytes.size(), index.size}};
    if (text)
      table.insert(table.begin(), {policy.path, "text/plain", policy.bytes.data(),
                                   policy.bytes.size(), policy.size});
    EXPECT_EQ(page_policy(table), expected);
  }
}

TEST(Find, DamagedStreamInflatesToNothing) {
  auto file = pack("a.js", std::string(1000, 'x'));
  // Flipping all bits of one byte in the middle damages the stream, so inflate must give nothing.
  file.bytes[file.bytes.size() / 2] ^= 0xff;
  const Asset damaged{file.path, "text/javascript", file.bytes.data(), file.bytes.size(),
                      file.size};
  EXPECT_EQ(inflate(damaged), std::nullopt);
  // Declaring 10 bytes for a 1000-byte stream must also fail, because the output does not fit.
  const Asset wrong_size{file.path, "text/javascript", file.bytes.data(), file.bytes.size(), 10};
  EXPECT_EQ(inflate(wrong_size), std::nullopt);
}

TEST(Icons, TrayImageIsA44PixelAlphaMask) {
  const auto pixels = tray_icon_rgba();
  // 44 x 44 pixels x 4 channels = 7744 bytes.
  ASSERT_EQ(pixels.size(), 7744u);
  std::size_t opaque = 0;
  std::size_t clear = 0;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    EXPECT_EQ(pixels[i] | pixels[i + 1] | pixels[i + 2], 0) << "template images are black";
    opaque += pixels[i + 3] == 255;
    clear += pixels[i + 3] == 0;
  }
  // More than 100 fully opaque and more than 100 fully clear pixels show that the mask is neither
  // blank nor filled.
  EXPECT_GT(opaque, 100u);
  EXPECT_GT(clear, 100u);
}

TEST(Icons, PngCarriesSizeAndRejectsWrongBuffer) {
  const auto file = encode_png(app_icon_rgba(32), 32, 32);
  // 33 bytes is the 8-byte signature plus the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4
  // CRC).
  ASSERT_GT(file.size(), 33u);
  EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(file.substr(12, 4), "IHDR");
  // After the 8-byte signature, the 4-byte length and the 4-byte type, the width is big-endian in
  // bytes 16 to 19, so byte 19 holds 32.
  EXPECT_EQ(static_cast<unsigned char>(file[19]), 32);  // width, low byte
  // Ten bytes cannot be 32 x 32 RGBA, so the encoder returns an empty string.
  EXPECT_EQ(encode_png(std::vector<std::uint8_t>(10), 32, 32), "");
}

}  // namespace
}  // namespace korvel::assets
