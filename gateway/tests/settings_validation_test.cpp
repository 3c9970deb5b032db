// What the settings endpoints refuse: environment keys that would change how
// programs run, unknown providers and effort levels, roles left without a
// model, and agent settings outside their choices.
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

using SettingsValidationTest = GatewayTest;

TEST_F(SettingsValidationTest, EnvironmentKeys) {
  struct Case {
    const char* name;
    std::string value;
    int status;
  };
  const Case cases[] = {
      {"OPENAI_API_KEY", "sk-1", 200},
      {"_PRIVATE_2", "", 200},
      {"NEWS_TOPICS", "sailing, tides", 200},
      {"lower_case", "x", 400},
      {"2FAST", "x", 400},
      {"WITH-DASH", "x", 400},
      {"", "x", 400},
      {"PATH", "/tmp/evil", 400},
      {"LD_PRELOAD", "/tmp/evil.so", 400},
      {"LD_LIBRARY_PATH", "/tmp", 400},
      {"LD_AUDIT", "/tmp/a.so", 400},
      {"DYLD_INSERT_LIBRARIES", "/tmp/a.dylib", 400},
      {"NODE_OPTIONS", "--require /tmp/x.js", 400},
      {"PYTHONPATH", "/tmp", 400},
      {"PYTHONHOME", "/tmp", 400},
      {"PERL5LIB", "/tmp", 400},
      {"RUBYOPT", "-r/tmp/x", 400},
      {"BASH_ENV", "/tmp/x.sh", 400},
      {"BASH_FUNC_GREET", "() { :; }", 400},
      {"ENV", "/tmp/x.sh", 400},
      {"IFS", "/", 400},
      {"HOME", "/tmp", 400},
      {"SHELL", "/tmp/sh", 400},
      {"GIT_CONFIG_COUNT", "1", 400},
      {"GIT_CONFIG_KEY_0", "core.pager", 400},
      {"GIT_CONFIG_VALUE_0", "sh -c x", 400},
      {"GIT_CONFIG_PARAMETERS", "'core.pager'='x'", 400},
      {"GIT_PROXY_COMMAND", "/tmp/x", 400},
      {"GIT_ASKPASS", "/tmp/x", 400},
      {"GIT_EXTERNAL_DIFF", "/tmp/x", 400},
      {"PAGER", "/tmp/x", 400},
      {"LESSOPEN", "|/tmp/x %s", 400},
      {"OPENSSL_CONF", "/tmp/x.cnf", 400},
      {"JAVA_TOOL_OPTIONS", "-javaagent:/tmp/x.jar", 400},
      {"ZDOTDIR", "/tmp", 400},
      {"GLIBC_TUNABLES", "glibc.malloc.x=1", 400},
      {"TERM", "dumb", 400},
      {"KORVEL_JOB_ID", "job-x", 400},
      {"ANTHROPIC_API_KEY", "sk-ant-1", 200},
      {"OLLAMA_HOST", "127.0.0.1:11434", 200},
      {"SPLIT_VALUE", "one\ntwo", 400},
      {"CR_VALUE", "one\rtwo", 400},
      {"NUL_VALUE", std::string("one\0two", 7), 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = api_post(port_, "/api/env-keys", {{"values", {{c.name, c.value}}}});
    EXPECT_EQ(res.status, c.status) << res.body;
  }
  // One bad name refuses the whole request: nothing of it is stored.
  EXPECT_EQ(api_post(port_, "/api/env-keys",
                     {{"values", {{"GOOD_ONE", "x"}, {"LD_PRELOAD", "/tmp/evil.so"}}}})
                .status,
            400);
  std::vector<std::string> names;
  const Json listed = api_get(port_, "/api/env-keys").json();
  for (const auto& k : listed["keys"]) names.push_back(k["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"OPENAI_API_KEY", "_PRIVATE_2", "NEWS_TOPICS",
                                             "ANTHROPIC_API_KEY", "OLLAMA_HOST"}));
  // Deleting checks the decoded name.
  EXPECT_EQ(api_delete(port_, "/api/env-keys/A%2FB").status, 400);
  EXPECT_EQ(api_delete(port_, "/api/env-keys/..").status, 400);
  EXPECT_EQ(api_delete(port_, "/api/env-keys/NOT_THERE").status, 404);
}

TEST_F(SettingsValidationTest, ModelEntriesAndEfforts) {
  struct Case {
    const char* name;
    Json entry;
    int status;
  };
  const Case cases[] = {
      {"unknown provider", {{"provider", "nobody"}}, 400},
      {"no provider", {{"model", "gpt-5"}}, 400},
      {"codex default model at max", {{"provider", "codex"}, {"effort", "max"}}, 200},
      {"codex gpt-5.6 variant at max",
       {{"provider", "codex"}, {"model", "gpt-5.6-luna"}, {"effort", "max"}},
       200},
      {"codex older model at max",
       {{"provider", "codex"}, {"model", "gpt-5.4"}, {"effort", "max"}},
       400},
      {"codex older model at xhigh",
       {{"provider", "codex"}, {"model", "gpt-5.4"}, {"effort", "xhigh"}},
       200},
      {"claude default at max", {{"provider", "claude-code"}, {"effort", "max"}}, 200},
      {"claude fable at max",
       {{"provider", "claude-code"}, {"model", "fable"}, {"effort", "max"}},
       400},
      {"claude sonnet at xhigh",
       {{"provider", "claude-code"}, {"model", "sonnet"}, {"effort", "xhigh"}},
       400},
      {"claude sonnet at high",
       {{"provider", "claude-code"}, {"model", "sonnet"}, {"effort", "high"}},
       200},
      {"made-up effort", {{"provider", "codex"}, {"effort", "turbo"}}, 400},
      {"effort for an API model",
       {{"provider", "anthropic"}, {"model", "claude-sonnet-5"}, {"effort", "high"}},
       400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = api_post(port_, "/api/models/add", c.entry);
    EXPECT_EQ(res.status, c.status) << res.body;
  }
}

TEST_F(SettingsValidationTest, ModelsHoldingARoleStay) {
  // The seeded registry gives "chat" to claude-code and "builder" to codex.
  struct Case {
    const char* path;
    Json body;
  };
  const Case refused[] = {
      {"/api/models/remove", {{"model_id", "claude-code"}}},
      {"/api/models/remove", {{"model_id", "codex"}}},
      {"/api/models/enabled", {{"model_id", "claude-code"}, {"enabled", false}}},
      {"/api/models/enabled", {{"model_id", "codex"}, {"enabled", false}}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path + c.body.dump());
    auto res = api_post(port_, c.path, c.body);
    EXPECT_EQ(res.status, 409);
    EXPECT_NE(res.json().value("error", std::string()).find("model"), std::string::npos);
  }
  auto models = api_get(port_, "/api/models").json();
  EXPECT_EQ(models["available"].size(), 3u);
  EXPECT_EQ(models["chat"], "claude-code");
  for (const auto& m : models["available"]) EXPECT_EQ(m["enabled"], true);

  // A disabled model cannot take a role; once the role moves, the old holder may go.
  ASSERT_EQ(
      api_post(port_, "/api/models/enabled", {{"model_id", "anthropic-sonnet"}, {"enabled", false}})
          .status,
      200);
  EXPECT_EQ(
      api_post(port_, "/api/models", {{"role", "chat"}, {"model_id", "anthropic-sonnet"}}).status,
      409);
  ASSERT_EQ(
      api_post(port_, "/api/models/enabled", {{"model_id", "anthropic-sonnet"}, {"enabled", true}})
          .status,
      200);
  ASSERT_EQ(
      api_post(port_, "/api/models", {{"role", "chat"}, {"model_id", "anthropic-sonnet"}}).status,
      200);
  EXPECT_EQ(api_post(port_, "/api/models/remove", {{"model_id", "claude-code"}}).status, 200);
  // An empty id leaves a role unassigned, which frees its model.
  ASSERT_EQ(api_post(port_, "/api/models", {{"role", "builder"}, {"model_id", ""}}).status, 200);
  EXPECT_EQ(
      api_post(port_, "/api/models/enabled", {{"model_id", "codex"}, {"enabled", false}}).status,
      200);
  EXPECT_EQ(api_get(port_, "/api/models").json()["builder"], "");
}

TEST_F(SettingsValidationTest, AgentSettingsChoices) {
  struct Case {
    const char* name;
    Json change;
    int status;
  };
  const Case cases[] = {
      {"codex", {{"default_provider", "codex"}}, 200},
      {"unknown provider", {{"default_provider", "gemini"}}, 400},
      {"provider not text", {{"default_provider", 1}}, 400},
      {"codex at max", {{"default_effort", "max"}}, 200},
      {"older codex model keeps max", {{"default_model", "gpt-5.4"}}, 400},
      {"older codex model with its effort cleared",
       {{"default_model", "gpt-5.4"}, {"default_effort", ""}},
       200},
      {"made-up effort", {{"default_effort", "turbo"}}, 400},
      {"claude with model and effort cleared",
       {{"default_provider", "claude-code"}, {"default_model", ""}, {"default_effort", ""}},
       200},
      {"sonnet at xhigh", {{"default_model", "sonnet"}, {"default_effort", "xhigh"}}, 400},
      {"theme", {{"theme_preference", "dark"}}, 200},
      {"unknown theme", {{"theme_preference", "sepia"}}, 400},
      {"switch as text", {{"auto_verify", "true"}}, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = api_post(port_, "/api/agent-settings", c.change);
    EXPECT_EQ(res.status, c.status) << res.body;
  }
  auto s = api_get(port_, "/api/agent-settings").json()["settings"];
  EXPECT_EQ(s["default_provider"], "claude-code");
  EXPECT_EQ(s["default_model"], "");
  EXPECT_EQ(s["default_effort"], "");
  EXPECT_EQ(s["theme_preference"], "dark");
}

}  // namespace
}  // namespace korvel::test
