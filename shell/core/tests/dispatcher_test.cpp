/*
 * Table-driven checks of the dispatcher's quick commands against a recording fake desktop. Each
 * case gives a command name and its JSON arguments, the expected rejection text if any, and the
 * desktop calls that must have happened. Results are read as soon as dispatch returns, so these
 * commands are expected to reply synchronously, exactly once, with a null value. Further tests
 * cover desktop failures turning into rejections, the exact set of handled names, and a reply
 * callback that throws.
 */
#include <gtest/gtest.h>

#include "dispatcher.h"
#include "fake_desktop.h"

namespace korvel::shell {
namespace {

using nlohmann::json;
using testing::FakeDesktop;

struct DispatchCase {
  const char* name;
  const char* command;
  json args;
  std::optional<std::string> error;  // nothing: resolves with null
  std::vector<std::string> calls;    // what reached the desktop
};

TEST(CommandDispatcher, ValidatesArgumentsBeforeRunningQuickCommands) {
  // Shared text for every rejected count: 4294967296 (one past the 32-bit maximum), -1, 1.0, the
  // string "3" and true all fail with it.
  const std::string bad_count = "invalid argument `count`: expected an unsigned 32-bit integer";
  // Each case with an error expects no desktop call at all, so arguments are validated before
  // anything reaches the desktop. The URL check is case-sensitive on the scheme (HTTP is refused),
  // command names must match exactly, and unknown members such as `extra` are ignored.
  const DispatchCase cases[] = {
      {"copy text", "copy_text", {{"text", "日本語"}}, std::nullopt, {"copy_text 日本語"}},
      {"copy empty text", "copy_text", {{"text", ""}}, std::nullopt, {"copy_text "}},
      {"copy without text", "copy_text", json::object(), "missing argument `text`", {}},
      {"copy with null args", "copy_text", nullptr, "missing argument `text`", {}},
      {"copy number", "copy_text", {{"text", 5}}, "invalid argument `text`: expected a string", {}},
      {"copy null text",
       "copy_text",
       {{"text", nullptr}},
       "invalid argument `text`: expected a string",
       {}},
      {"args not an object",
       "copy_text",
       json::array({"x"}),
       "invalid arguments: expected a JSON object",
       {}},
      {"extra members ignored",
       "bounce_dock",
       {{"extra", true}},
       std::nullopt,
       {"request_attention"}},
      {"open https",
       "open_external_url",
       {{"url", "https://example.com"}},
       std::nullopt,
       {"open_url https://example.com"}},
      {"open file url",
       "open_external_url",
       {{"url", "file:///etc/passwd"}},
       "only http(s) urls are allowed",
       {}},
      {"open upper-case scheme",
       "open_external_url",
       {{"url", "HTTP://example.com"}},
       "only http(s) urls are allowed",
       {}},
      {"open without url", "open_external_url", json::object(), "missing argument `url`", {}},
      {"terminal passes command as is",
       "open_terminal_with_command",
       {{"command", R"(echo "a\b"; rm -rf ~)"}},
       std::nullopt,
       {R"(open_terminal echo "a\b"; rm -rf ~)"}},
      {"terminal without command",
       "open_terminal_with_command",
       {{"cmd", "x"}},
       "missing argument `command`",
       {}},
      {"badge zero", "set_unread", {{"count", 0}}, std::nullopt, {"set_badge 0"}},
      {"badge 120", "set_unread", {{"count", 120}}, std::nullopt, {"set_badge 120"}},
      {"badge max",
       "set_unread",
       json::parse(R"({"count":4294967295})"),
       std::nullopt,
       {"set_badge 4294967295"}},
      {"badge too large", "set_unread", json::parse(R"({"count":4294967296})"), bad_count, {}},
      {"badge negative", "set_unread", json::parse(R"({"count":-1})"), bad_count, {}},
      {"badge float", "set_unread", json::parse(R"({"count":1.0})"), bad_count, {}},
      {"badge string", "set_unread", {{"count", "3"}}, bad_count, {}},
      {"badge bool", "set_unread", {{"count", true}}, bad_count, {}},
      {"badge missing", "set_unread", json::object(), "missing argument `count`", {}},
      {"bounce", "bounce_dock", nullptr, std::nullopt, {"request_attention"}},
      {"unknown command", "open_url", {{"url", "https://x"}}, "unknown command: open_url", {}},
      {"names are case-sensitive", "Copy_Text", {{"text", "x"}}, "unknown command: Copy_Text", {}},
  };
  // A fresh desktop, pool and dispatcher for each case keep recorded calls from leaking between
  // rows.
  for (const DispatchCase& c : cases) {
    FakeDesktop desktop;
    WorkerPool pool(1);
    CommandDispatcher dispatcher(desktop, pool);
    int replies = 0;
    CommandResult result;
    // `replies` catches a missing or doubled reply; reading `result` right after dispatch relies
    // on quick commands replying before dispatch returns.
    dispatcher.dispatch(c.command, c.args, [&](CommandResult r) {
      ++replies;
      result = std::move(r);
    });
    EXPECT_EQ(replies, 1) << c.name;
    EXPECT_EQ(result.ok, !c.error.has_value()) << c.name;
    EXPECT_EQ(result.error, c.error.value_or("")) << c.name;
    // Even successful quick commands resolve with null, never with a value.
    EXPECT_TRUE(result.value.is_null()) << c.name;
    EXPECT_EQ(desktop.calls(), c.calls) << c.name;
  }
}

// The fake returns this one Status from every fallible service, so all three commands meet the
// same failure.
TEST(CommandDispatcher, DesktopFailureTextBecomesTheRejection) {
  FakeDesktop desktop;
  desktop.failure = "xdg-open: not found";
  WorkerPool pool(1);
  CommandDispatcher dispatcher(desktop, pool);
  for (auto [command, args] : {std::pair{"copy_text", json{{"text", "x"}}},
                               std::pair{"open_external_url", json{{"url", "http://x"}}},
                               std::pair{"open_terminal_with_command", json{{"command", "x"}}}}) {
    // Starts as a success so that a reply that never comes fails the ok check instead of passing
    // by default.
    CommandResult result{true, nullptr, ""};
    dispatcher.dispatch(command, args, [&](CommandResult r) { result = std::move(r); });
    EXPECT_FALSE(result.ok) << command;
    EXPECT_EQ(result.error, "xdg-open: not found") << command;
  }
}

// Matching is exact: the seven names are handled, while an empty name, a hyphen in place of the
// underscore and names that look like other commands are not.
TEST(CommandDispatcher, HandlesExactlyTheSevenCommands) {
  FakeDesktop desktop;
  WorkerPool pool(1);
  CommandDispatcher dispatcher(desktop, pool);
  for (const char* name : {"check_environment", "start_gateway", "copy_text", "open_external_url",
                           "open_terminal_with_command", "set_unread", "bounce_dock"}) {
    EXPECT_TRUE(dispatcher.handles(name)) << name;
  }
  for (const char* name : {"", "window:show", "app:version", "check-environment", "quit"}) {
    EXPECT_FALSE(dispatcher.handles(name)) << name;
  }
}

TEST(CommandDispatcher, ThrowingReplyIsContained) {
  FakeDesktop desktop;
  WorkerPool pool(1);
  CommandDispatcher dispatcher(desktop, pool);
  int replies = 0;
  // The reply throws, and dispatch must contain the exception and still have called the reply
  // exactly once.
  EXPECT_NO_THROW(dispatcher.dispatch("bounce_dock", nullptr, [&](CommandResult) {
    ++replies;
    throw std::runtime_error("page gone");
  }));
  EXPECT_EQ(replies, 1);
}

}  // namespace
}  // namespace korvel::shell
