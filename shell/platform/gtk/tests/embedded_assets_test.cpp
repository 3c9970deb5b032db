#include <gtest/gtest.h>

#include "assets.h"

namespace korvel::assets {
namespace {

// Whatever was embedded (the built interface or the placeholder) is whole.
TEST(EmbeddedAssets, RootDocumentIsPresentAndEveryFileInflates) {
  const Asset* index = find(embedded(), "/");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->content_type, "text/html");
  const auto html = inflate(*index);
  ASSERT_TRUE(html.has_value());
  EXPECT_NE(html->find("<html"), std::string::npos);
  for (const auto& asset : embedded()) {
    const auto bytes = inflate(asset);
    ASSERT_TRUE(bytes.has_value()) << asset.path;
    EXPECT_EQ(bytes->size(), asset.size) << asset.path;
  }
}

}  // namespace
}  // namespace korvel::assets
