/*
 * Checks the generated page scripts. Event payloads must survive the emit expression unchanged,
 * the label is substituted as a quoted literal, and only korvel-app pages on the host localhost
 * count as the application's own.
 */
#include "bridge_scripts.h"

#include <gtest/gtest.h>

#include "bridge.h"

namespace korvel::gtk {
namespace {

using nlohmann::json;

// The argument of window.__korvelEmit(...) read back as the page would.
json delivered(const std::string& expression) {
  // 13 is the length of "__korvelEmit(", and the extra 1 in 14 drops the closing parenthesis. The
  // argument is a JSON string literal whose text is itself the JSON message.
  const auto open = expression.find("__korvelEmit(", expression.find("&&"));
  const auto literal = expression.substr(open + 13, expression.size() - open - 14);
  return json::parse(json::parse(literal).get<std::string>());
}

TEST(BridgeScripts, EventPayloadsCannotBreakOutOfTheScript) {
  const json payloads[] = {
      "\"); alert(1); (\"",
      "</script><script>alert(1)</script>",
      "line\u2028separator\u2029",
      json{{"text", "日本語 \\ \" '"}, {"n", 3}},
      nullptr,
  };
  for (const auto& payload : payloads) {
    const auto expression = emit_expression("palette://submit", payload);
    // Every byte must be ASCII, so characters like U+2028 and the Japanese text must appear
    // escaped.
    for (unsigned char c : expression) ASSERT_LT(c, 0x80) << expression;
    const auto message = delivered(expression);
    EXPECT_EQ(message["event"], "palette://submit");
    EXPECT_EQ(message["payload"], payload);
  }
}

TEST(BridgeScripts, LabelIsEmbeddedAsALiteral) {
  const auto script = page_script("ma\"in");
  EXPECT_NE(script.find(R"(const LABEL = "ma\"in";)"), std::string::npos);
  EXPECT_EQ(script.find("__LABEL__"), std::string::npos);
}

// A host that only begins with localhost, a different scheme, or no path after the host is
// rejected.
TEST(Bridge, OnlyTheApplicationsOwnPagesAreTrusted) {
  const std::pair<const char*, bool> cases[] = {
      {"korvel-app://localhost/index.html", true},
      {"korvel-app://localhost/index.html#palette", true},
      {"korvel-app://localhost.evil.com/index.html", false},
      {"korvel-app://localhostx/", false},
      {"korvel-app://localhost", false},
      {"https://localhost/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, own] : cases) EXPECT_EQ(Bridge::is_own_page(uri), own) << uri;
}

}  // namespace
}  // namespace korvel::gtk
