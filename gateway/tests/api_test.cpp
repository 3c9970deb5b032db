// REST endpoints: request errors, records and their rules.
#include <functional>
#include <set>
#include <thread>

#include "support/test_gateway.h"

namespace korvel::test {
namespace {

// Gateway fixture with a helper that runs one chat turn to completion over a live channel.
class ApiTest : public GatewayTest {
 protected:
  void chat(const std::string& cid, const std::string& text) {
    auto ws = connect_live(port_);
    ws->send({{"type", "message"}, {"conversation_id", cid}, {"text", text}});
    // The wait ends at a turn_status frame with running false, and an empty result fails the test.
    // Because ASSERT_ here only returns from chat, the calling test carries on after a failure.
    ASSERT_FALSE(ws->until([&](const Json& f) {
                     return f["type"] == "turn_status" && f["running"] == false;
                   }).empty());
  }
};

// Every error, from parsing to routing, must still come back as a JSON object with ok false and a
// non-empty error; the test hook is the one success case.
TEST_F(ApiTest, RequestErrorsAreJson) {
  const std::map<std::string, std::string> json_headers = {{"x-korvel-local-token", kToken},
                                                           {"Content-Type", "application/json"}};
  struct Case {
    const char* name;
    HttpCall call;
    int status;
  };
  // Malformed JSON and a non-object body are 400, an unknown path is 404, and a known path with an
  // unsupported method is 405.
  const std::vector<Case> cases = {
      {"malformed JSON",
       {"POST", "/api/agent-settings", json_headers, "{\"auto_verify\": tru"},
       400},
      {"JSON that is not an object", {"POST", "/api/agent-settings", json_headers, "[1,2]"}, 400},
      {"unknown endpoint", {"GET", "/api/nothing-here", json_headers, ""}, 404},
      {"wrong method", {"DELETE", "/api/agent-settings", json_headers, ""}, 405},
      {"test hook", {"POST", "/api/_test/emit", json_headers, "{\"type\":\"x\"}"}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = http_call(port_, c.call);
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.header("content-type"), "application/json");
    auto body = res.json();
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body["ok"], c.status == 200);
    if (c.status != 200) {
      EXPECT_FALSE(body.value("error", std::string()).empty());
    }
  }

  // A body over the limit is refused from its announced length, before it is read.
  auto big = http_call(port_, {"POST",
                               "/api/env-keys",
                               {{"x-korvel-local-token", kToken}, {"Content-Length", "16777217"}},
                               ""});
  // 16777217 is one byte over 16 × 1024 × 1024 = 16777216. No body is sent, so the 413 comes from
  // the Content-Length header alone.
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(big.json()["ok"], false);
  // Just under the limit is read and judged on its content.
  std::string large = "{\"values\":{\"BIG\":\"" + std::string(16u * 1024 * 1024 - 40, 'x') + "\"}}";
  // The 21 characters around the padding plus 16777216 − 40 padding bytes give 16777197 bytes, 19
  // under the limit.
  EXPECT_EQ(http_call(port_, {"POST", "/api/env-keys", json_headers, large}).status, 200);
}

// Without test_hooks, the _test routes do not exist at all (404) instead of refusing the call.
TEST_F(ApiTest, TestHooksAbsentWithoutTheFlag) {
  // The fixture's gateway is stopped by hand before another is started from the changed config.
  TearDown();
  config_.test_hooks = false;
  gateway_ = start_gateway(config_);
  ASSERT_TRUE(gateway_);
  // The new gateway may listen on another port, so its own port() is used instead of port_.
  EXPECT_EQ(api_post(gateway_->port(), "/api/_test/emit", {{"type", "notification"}}).status, 404);
  EXPECT_EQ(api_post(gateway_->port(), "/api/_test/reset", Json::object()).status, 404);
}

// An emit sends its frames, in order, to every connected live client; a frame without a type makes
// the whole call 400. A reset then clears conversations, and the registry is back to its three
// built-in models.
TEST_F(ApiTest, EmitReachesEveryClientAndResetClearsData) {
  auto a = connect_live(port_);
  auto b = connect_live(port_);
  auto res = api_post(port_, "/api/_test/emit",
                      {{"frames",
                        {{{"type", "notification"}, {"title", "T"}, {"body", "B"}},
                         {{"type", "terminal_data"}, {"job_id", "j1"}, {"data", "ls\r\n"}}}}});
  EXPECT_EQ(res.status, 200);
  // Both clients must receive both frames in the order given.
  for (auto* ws : {a.get(), b.get()}) {
    auto f1 = ws->next();
    auto f2 = ws->next();
    ASSERT_TRUE(f1 && f2);
    EXPECT_EQ((*f1)["type"], "notification");
    EXPECT_EQ((*f2)["data"], "ls\r\n");
  }
  EXPECT_EQ(api_post(port_, "/api/_test/emit", {{"frames", {{{"no_type", 1}}}}}).status, 400);

  chat("c1", "hello");
  ASSERT_EQ(api_get(port_, "/api/threads").json()["threads"].size(), 1u);
  EXPECT_EQ(api_post(port_, "/api/_test/reset", Json::object()).status, 200);
  EXPECT_TRUE(api_get(port_, "/api/threads").json()["threads"].empty());
  EXPECT_EQ(api_get(port_, "/api/models").json()["available"].size(), 3u);
}

TEST_F(ApiTest, SearchFindsTitlesAndMessagesIgnoringCase) {
  chat("c-one", "Planning the Garden layout");
  chat("c-two", "日本語のメモを検索する");
  api_post(port_, "/api/threads/c-two/title", {{"title", "Weekly GARDEN review"}});

  auto hits = api_get(port_, "/api/search?q=garden").json()["hits"];
  ASSERT_EQ(hits.size(), 3u);  // c-one: user line and the echoing answer; c-two: its title
  std::set<std::string> ids;
  for (const auto& h : hits) {
    ids.insert(h["conversation_id"]);
    for (const char* m : {"title", "summary", "snippet", "role", "updated_at"})
      EXPECT_TRUE(h.contains(m)) << m;
  }
  EXPECT_EQ(ids, (std::set<std::string>{"c-one", "c-two"}));
  // role is "title" exactly for the hit on c-two; both of c-one's hits come from messages.
  for (const auto& h : hits) EXPECT_EQ(h["role"] == "title", h["conversation_id"] == "c-two");

  auto jp = api_get(port_, "/api/search?q=%E3%83%A1%E3%83%A2").json()["hits"];  // "メモ"
  ASSERT_FALSE(jp.empty());
  EXPECT_EQ(jp[0]["conversation_id"], "c-two");
  EXPECT_NE(jp[0]["snippet"].get<std::string>().find("メモ"), std::string::npos);
  EXPECT_TRUE(api_get(port_, "/api/search?q=nothing-like-this").json()["hits"].empty());
  // An empty query finds nothing rather than everything.
  EXPECT_TRUE(api_get(port_, "/api/search?q=").json()["hits"].empty());
}

// Runs the per-conversation actions on one chat, in order. These are rename (trimmed, blank
// refused, unknown id 404), memory extraction, memo export with unique file names, proposal drafts
// and organize. Deletion and the import errors come last.
TEST_F(ApiTest, ThreadActions) {
  chat("c-act", "Remember that I prefer tea");
  auto renamed = api_post(port_, "/api/threads/c-act/title", {{"title", "  Drinks  "}});
  EXPECT_EQ(renamed.json()["thread"]["title"], "Drinks");
  EXPECT_EQ(api_post(port_, "/api/threads/c-act/title", {{"title", "   "}}).status, 400);
  EXPECT_EQ(api_post(port_, "/api/threads/nope/title", {{"title", "x"}}).status, 404);

  auto memory = api_post(port_, "/api/threads/c-act/memory", Json::object()).json();
  EXPECT_EQ(memory["ok"], true);
  EXPECT_EQ(memory["items"].size(), 1u);
  auto memo = api_post(port_, "/api/threads/c-act/memo", Json::object()).json();
  EXPECT_EQ(memo["filename"], "Drinks.md");
  EXPECT_TRUE(fs::exists(config_.data_dir / "notes/Drinks.md"));
  // A second memo with the same title gets " 2" before the extension instead of overwriting the
  // first.
  EXPECT_EQ(api_post(port_, "/api/threads/c-act/memo", Json::object()).json()["filename"],
            "Drinks 2.md");
  // A title with a NUL and other control characters: the name given is the
  // name of the file written.
  api_post(port_, "/api/threads/c-act/title", {{"title", std::string("Tea\0/../x\tnote", 14)}});
  auto odd = api_post(port_, "/api/threads/c-act/memo", Json::object()).json();
  // The title is "Tea", a NUL, "/../x", a tab and "note", 14 bytes; the explicit length keeps the
  // part after the NUL. It comes out as "Tea..xnote": the NUL, the slashes and the tab are dropped
  // and the dots are kept.
  EXPECT_EQ(odd["filename"], "Tea..xnote.md");
  // The returned name must be the actual file in notes, checked as a regular file.
  EXPECT_TRUE(fs::is_regular_file(config_.data_dir / "notes" / odd["filename"].get<std::string>()));
  auto drafts =
      api_post(port_, "/api/threads/c-act/proposal-drafts", {{"instruction", "Only the tea part"}})
          .json();
  // The one instruction must yield exactly one drafted task.
  EXPECT_EQ(drafts["task_ids"].size(), 1u);
  // The drafted proposal is on the task list.
  auto tasks = api_get(port_, "/api/agent-tasks").json()["tasks"];
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0]["id"], drafts["task_ids"][0]);
  auto organized = api_post(port_, "/api/threads/c-act/organize", Json::object()).json();
  EXPECT_EQ(organized["thread"]["id"], "c-act");

  // A conversation with nothing worth keeping.
  api_post(port_, "/api/grow/start", {{"theme", "intro"}});
  // The test takes the first listed thread to be the conversation grow/start just opened.
  auto grow_id = api_get(port_, "/api/threads").json()["threads"][0]["id"].get<std::string>();
  auto empty_memory = api_post(port_, "/api/threads/" + grow_id + "/memory", Json::object());
  // That conversation holds only the opening question, so memory extraction must report that there
  // is nothing to keep.
  EXPECT_EQ(empty_memory.json()["error"], "conversation has no memory items");

  EXPECT_EQ(api_delete(port_, "/api/threads/c-act").status, 200);
  // Deleting the same id again is 404, and the deleted conversation's messages read as an empty
  // list, not as an error.
  EXPECT_EQ(api_delete(port_, "/api/threads/c-act").status, 404);
  EXPECT_TRUE(api_get(port_, "/api/threads/c-act/messages").json()["messages"].empty());

  EXPECT_EQ(api_get(port_, "/api/external-threads").json()["threads"], Json::array());
  // Import needs both channel and id: without an id it is 400, and with an id for no known outside
  // thread it is 404.
  EXPECT_EQ(api_post(port_, "/api/threads/import", {{"channel", "discord"}}).status, 400);
  EXPECT_EQ(api_post(port_, "/api/threads/import", {{"channel", "discord"}, {"id", "1"}}).status,
            404);
}

// An outside thread is fed in through a test hook, then listed, read by channel and id, and
// imported.
TEST_F(ApiTest, OutsideThreadsAreReadAndImportedOnce) {
  Json thread = {{"channel", "discord"},
                 {"id", "42"},
                 {"title", "Weekend plans"},
                 {"messages", {{{"role", "user"}, {"content", "Hiking on Saturday?"}}}}};
  ASSERT_EQ(api_post(port_, "/api/_test/external-threads", {{"threads", {thread}}}).status, 200);
  auto listed = api_get(port_, "/api/external-threads").json()["threads"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["title"], "Weekend plans");
  auto messages =
      api_get(port_, "/api/external-thread-messages?channel=discord&id=42").json()["messages"];
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["content"], "Hiking on Saturday?");

  // Continuing it twice lands in the same conversation, which holds the outside messages.
  Json which = {{"channel", "discord"}, {"id", "42"}};
  auto first = api_post(port_, "/api/threads/import", which).json();
  auto second = api_post(port_, "/api/threads/import", which).json();
  ASSERT_TRUE(first["conversation_id"].is_string());
  // Importing the same outside thread again must return the existing conversation, not a new one.
  EXPECT_EQ(first["conversation_id"], second["conversation_id"]);
  auto cid = first["conversation_id"].get<std::string>();
  auto stored = api_get(port_, "/api/threads/" + cid + "/messages").json()["messages"];
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored[0]["content"], "Hiking on Saturday?");
}

TEST_F(ApiTest, AgentWorkListsStartEmpty) {
  const std::vector<std::pair<std::string, std::string>> lists = {
      {"/api/agent-tasks", "tasks"},
      {"/api/mentions", "items"},
      {"/api/connections", "connections"},
      {"/api/projects", "projects"}};
  for (const auto& [path, member] : lists) {
    SCOPED_TRACE(path);
    auto body = api_get(port_, path).json();
    EXPECT_EQ(body["ok"], true);
    EXPECT_EQ(body[member], Json::array());
  }
  EXPECT_EQ(api_get(port_, "/api/mentions/count").json()["count"], 0);
  EXPECT_TRUE(api_get(port_, "/api/morning/latest").json()["briefing"].is_null());
}

// A grow start opens a new conversation whose only message is the assistant's question. A missing
// theme, or one like "../x", is refused with 400.
TEST_F(ApiTest, GrowStartOpensAConversationWithAQuestion) {
  auto res = api_post(port_, "/api/grow/start", {{"theme", "intro"}}).json();
  ASSERT_EQ(res["ok"], true);
  const std::string cid = res["conversation_id"];
  EXPECT_FALSE(res["title"].get<std::string>().empty());
  EXPECT_EQ(res["message"].get<std::string>().back(), '?');
  auto messages = api_get(port_, "/api/threads/" + cid + "/messages").json()["messages"];
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["role"], "assistant");
  EXPECT_EQ(api_post(port_, "/api/grow/start", {{"theme", "../x"}}).status, 400);
  EXPECT_EQ(api_post(port_, "/api/grow/start", Json::object()).status, 400);
}

TEST_F(ApiTest, AppInfoFlagsFollowSetupAndOnboarding) {
  auto info = api_get(port_, "/api/app-info").json();
  EXPECT_EQ(info["version"], "0.1.37");
  EXPECT_EQ(info["needs_setup"], true);
  EXPECT_EQ(info["needs_onboarding"], true);
  EXPECT_EQ(info["update_available"], false);
  EXPECT_EQ(info["workspace"], config_.workspace_dir.string());
  api_post(port_, "/api/setup/complete", Json());
  api_post(port_, "/api/onboarding/complete", Json());
  info = api_get(port_, "/api/app-info").json();
  EXPECT_EQ(info["needs_setup"], false);
  EXPECT_EQ(info["needs_onboarding"], false);
  auto cli = api_get(port_, "/api/cli-status").json();
  EXPECT_TRUE(cli["codex"].is_boolean() && cli["claude_code"].is_boolean());
  EXPECT_EQ(api_get(port_, "/api/ollama/models").json(),
            (Json{{"ok", true}, {"running", false}, {"models", Json::array()}}));
}

// Settings start with ten members. A post merges only known members and drops unknown ones. A post
// with any invalid value is refused with 400 and changes nothing, as the final read of "dark"
// shows.
TEST_F(ApiTest, AgentSettingsMergeKnownMembers) {
  auto s = api_get(port_, "/api/agent-settings").json()["settings"];
  EXPECT_EQ(s["default_provider"], "claude-code");
  EXPECT_EQ(s["max_repair_attempts"], 2);
  EXPECT_EQ(s["theme_preference"], "system");
  EXPECT_EQ(s.size(), 10u);

  auto res = api_post(port_, "/api/agent-settings", {{"theme_preference", "dark"}, {"surprise", 1}})
                 .json();
  EXPECT_EQ(res["settings"]["theme_preference"], "dark");
  EXPECT_EQ(res["settings"]["auto_verify"], true);
  EXPECT_FALSE(res["settings"].contains("surprise"));
  // Each bad body breaks one rule: an unknown theme value, a non-boolean flag, a negative count
  // and a non-string model.
  for (const Json& bad : {Json{{"theme_preference", "blue"}}, Json{{"auto_verify", "yes"}},
                          Json{{"max_repair_attempts", -1}}, Json{{"default_model", 5}}}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_EQ(api_post(port_, "/api/agent-settings", bad).status, 400);
  }
  EXPECT_EQ(api_get(port_, "/api/agent-settings").json()["settings"]["theme_preference"], "dark");
}

// Saved values never appear in a listing, only a mask carrying the length: "sk-secret-value" is 15
// characters, hence "(len=15)".
TEST_F(ApiTest, EnvKeysNeverReturnValues) {
  auto saved = api_post(port_, "/api/env-keys",
                        {{"values", {{"OPENAI_API_KEY", "sk-secret-value"}, {"EMPTY", ""}}}});
  EXPECT_EQ(saved.json()["updated"].size(), 2u);
  auto listed = api_get(port_, "/api/env-keys");
  EXPECT_EQ(listed.body.find("sk-secret"), std::string::npos);
  auto keys = listed.json()["keys"];
  ASSERT_EQ(keys.size(), 2u);
  std::map<std::string, std::string> masked;
  for (const auto& k : keys) masked[k["name"]] = k["masked"];
  // An empty value is masked as "<empty>" instead of showing a length.
  EXPECT_EQ(masked["EMPTY"], "<empty>");
  EXPECT_NE(masked["OPENAI_API_KEY"].find("(len=15)"), std::string::npos);
  // A name with a space and a value that is not a string are both refused.
  EXPECT_EQ(api_post(port_, "/api/env-keys", {{"values", {{"BAD NAME", "x"}}}}).status, 400);
  EXPECT_EQ(api_post(port_, "/api/env-keys", {{"values", {{"N", 1}}}}).status, 400);
  EXPECT_EQ(api_delete(port_, "/api/env-keys/EMPTY").status, 200);
  // Deleting a key that was already removed is 404, and only the other key remains.
  EXPECT_EQ(api_delete(port_, "/api/env-keys/EMPTY").status, 404);
  EXPECT_EQ(api_get(port_, "/api/env-keys").json()["keys"].size(), 1u);
}

// Only the soul and user targets exist; any other target is 400 for both read and write, and a
// target never written reads as empty content.
TEST_F(ApiTest, ProfileTargets) {
  EXPECT_EQ(api_get(port_, "/api/profile?target=soul").json()["content"], "");
  EXPECT_EQ(api_post(port_, "/api/profile", {{"target", "user"}, {"content", "Likes tea"}}).status,
            200);
  EXPECT_EQ(api_get(port_, "/api/profile?target=user").json()["content"], "Likes tea");
  EXPECT_EQ(api_get(port_, "/api/profile?target=other").status, 400);
  EXPECT_EQ(api_post(port_, "/api/profile", {{"target", "other"}, {"content", ""}}).status, 400);
}

// Walks the registry through add, role assignment, rename, reorder, enabling and removal. A model
// that holds a role can be neither disabled nor removed until the role moves to another model.
TEST_F(ApiTest, ModelRegistry) {
  auto models = api_get(port_, "/api/models").json();
  std::vector<std::string> ids;
  for (const auto& m : models["available"]) ids.push_back(m["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"claude-code", "codex", "anthropic-sonnet"}));
  EXPECT_EQ(models["available"][0]["type"], "cli");
  EXPECT_EQ(models["available"][2]["type"], "api");
  EXPECT_EQ(models["chat"], "claude-code");

  auto added =
      api_post(port_, "/api/models/add", {{"provider", "openai"}, {"model", "gpt-5"}}).json();
  // The added model's id is whatever the gateway assigned, read back from the answer.
  const std::string id = added["model"]["id"];
  EXPECT_EQ(api_post(port_, "/api/models/add", {{"provider", "nobody"}}).status, 400);
  EXPECT_EQ(api_post(port_, "/api/models", {{"role", "chat"}, {"model_id", id}}).status, 200);
  EXPECT_EQ(api_post(port_, "/api/models", {{"role", "chat"}, {"model_id", "ghost"}}).status, 404);
  EXPECT_EQ(api_post(port_, "/api/models", {{"role", "boss"}, {"model_id", id}}).status, 400);
  EXPECT_EQ(api_post(port_, "/api/models/rename", {{"model_id", id}, {"new_id", "my-gpt"}}).status,
            200);
  // Renaming onto an id already in use is 409.
  EXPECT_EQ(
      api_post(port_, "/api/models/rename", {{"model_id", "codex"}, {"new_id", "my-gpt"}}).status,
      409);
  // The chat role follows its model through the rename.
  EXPECT_EQ(api_get(port_, "/api/models").json()["chat"], "my-gpt");
  EXPECT_EQ(
      api_post(port_, "/api/models/reorder", {{"order", {"my-gpt", "ghost", "codex"}}}).status,
      200);
  // codex holds the builder role: it is disabled once the role has moved.
  EXPECT_EQ(
      api_post(port_, "/api/models/enabled", {{"model_id", "codex"}, {"enabled", false}}).status,
      409);
  EXPECT_EQ(
      api_post(port_, "/api/models", {{"role", "builder"}, {"model_id", "claude-code"}}).status,
      200);
  EXPECT_EQ(
      api_post(port_, "/api/models/enabled", {{"model_id", "codex"}, {"enabled", false}}).status,
      200);
  models = api_get(port_, "/api/models").json();
  ids.clear();
  for (const auto& m : models["available"]) ids.push_back(m["id"]);
  // The listed ids come first in the given order, with the unknown "ghost" skipped; the unlisted
  // models follow in their earlier order.
  EXPECT_EQ(ids, (std::vector<std::string>{"my-gpt", "codex", "claude-code", "anthropic-sonnet"}));
  EXPECT_EQ(models["available"][1]["enabled"], false);
  // The chat model stays until the role goes to another model.
  EXPECT_EQ(api_post(port_, "/api/models/remove", {{"model_id", "my-gpt"}}).status, 409);
  EXPECT_EQ(api_post(port_, "/api/models", {{"role", "chat"}, {"model_id", "claude-code"}}).status,
            200);
  EXPECT_EQ(api_post(port_, "/api/models/remove", {{"model_id", "my-gpt"}}).status, 200);
  EXPECT_EQ(api_get(port_, "/api/models").json()["chat"], "claude-code");
  EXPECT_EQ(
      api_post(port_, "/api/models/use-ollama", {{"role", "builder"}, {"model", "llama3"}}).status,
      200);
  // use-ollama builds the model id from the "ollama-" prefix and the model name (llama3 gives
  // ollama-llama3) and assigns it the role.
  EXPECT_EQ(api_get(port_, "/api/models").json()["builder"], "ollama-llama3");
}

// Texts the gateway supplies for display come in the interface's language:
// from Accept-Language on requests (Japanese or English, English by
// default), from the `lang` parameter on the live channel.
TEST_F(ApiTest, DisplayTextsInTheInterfaceLanguage) {
  // Importing the template first makes it appear among the skills, so installed templates are
  // covered too.
  ASSERT_EQ(api_post(port_, "/api/skill-templates/diary-mood/import", Json::object()).status, 200);
  // With no matching item the lambda returns a null Json, so a missing item fails the comparison.
  auto with_id = [](const Json& list, const std::string& id) {
    for (const auto& item : list) {
      if (item["id"] == id) return item;
    }
    return Json();
  };
  struct Route {
    const char* name;
    const char* method;
    const char* target;
    std::function<Json(const Json&)> pick;
    Json en, ja;
  };
  const std::vector<Route> routes = {
      {"built-in skill listed", "GET", "/api/skills",
       [&](const Json& b) { return with_id(b["skills"], "todo-add")["name"]; }, "Add to-do",
       "やることを追加"},
      {"installed template listed", "GET", "/api/skills",
       [&](const Json& b) { return with_id(b["skills"], "diary-mood")["name"]; }, "Mood log",
       "気分の記録"},
      {"built-in skill detail", "GET", "/api/skills/diary-write",
       [](const Json& b) { return b["skill"]["details"]; },
       Json{"The entry of the day is created when it does not exist."},
       Json{"その日の日記がなければ作られます。"}},
      {"template listed", "GET", "/api/skill-templates",
       [&](const Json& b) { return with_id(b["templates"], "memo-inbox")["description"]; },
       "Collects quick thoughts in one note per day.", "思いついたことを 1 日 1 つのノートに集めます。"},
      {"template detail", "GET", "/api/skill-templates/diary-mood",
       [](const Json& b) { return Json{b["skill"]["name"], b["skill"]["view"]["title"], b["template"]["name"]}; },
       Json{"Mood log", "Mood log", "Mood log"}, Json{"気分の記録", "気分の記録", "気分の記録"}},
      {"grow theme", "GET", "/api/grow/themes", [](const Json& b) { return b["themes"][2]["label"]; },
       "Daily rhythm", "一日のリズム"},
      {"grow questions", "GET", "/api/grow/questions",
       [](const Json& b) { return b["sections"][0]["questions"][1]; },
       "Who do you usually work with?", "ふだん誰と一緒に仕事をしていますか？"},
      {"onboarding question", "POST", "/api/grow/start",
       [](const Json& b) { return Json{b["title"], b["message"].get<std::string>().substr(0, 15)}; },
       Json{"Getting to know you", "Nice to meet yo"}, Json{"はじめまして", "はじめまし"}},
  };
  // Each header is paired with whether Japanese is expected. An empty header and an unlisted
  // language fall back to English. q-values decide between the two, and tags match regardless of
  // case ("JA").
  const std::pair<const char*, bool> headers[] = {
      {"", false},         {"ja-JP", true},      {"fr-FR, ja;q=0.3", true},
      {"ja;q=0.4, en;q=0.9", false}, {"de", false}, {"JA", true},
  };
  for (const auto& [header, japanese] : headers) {
    for (const auto& r : routes) {
      SCOPED_TRACE(std::string(r.name) + " with Accept-Language: " + header);
      HttpCall call{r.method, r.target, {{"x-korvel-local-token", kToken}}, ""};
      // The empty entry sends no Accept-Language header at all.
      if (*header) call.headers["Accept-Language"] = header;
      if (std::string(r.method) == "POST") {
        call.headers["Content-Type"] = "application/json";
        call.body = R"({"theme":"intro"})";
      }
      auto res = http_call(port_, call);
      ASSERT_EQ(res.status, 200) << res.body;
      // pick pulls the display text out of the route's answer, which must match the text for the
      // expected language.
      EXPECT_EQ(r.pick(res.json()), japanese ? r.ja : r.en);
    }
  }

  // The scripted agent answers in the language the live channel was opened with.
  int n = 0;
  // The live channel takes its language from the lang query parameter; en-GB and a missing
  // parameter both give the English reply.
  for (const auto& [query, reply] : std::vector<std::pair<std::string, std::string>>{
           {"", "You said: \"hello\". This is the stand-in agent answering."},
           {"&lang=ja", "「hello」と受け取りました。台本で動く代役のエージェントが答えています。"},
           {"&lang=en-GB", "You said: \"hello\". This is the stand-in agent answering."}}) {
    SCOPED_TRACE(query);
    auto ws = WsClient::connect(port_, std::string("/ws?token=") + kToken + query);
    ASSERT_TRUE(ws);
    // Each connection uses a fresh conversation, so every reply comes from its own turn.
    ws->send({{"type", "message"}, {"conversation_id", "desktop-lang-" + std::to_string(++n)}, {"text", "hello"}});
    auto frames = ws->until([](const Json& f) { return f["type"] == "reply"; });
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back()["reply"], reply);
  }
}

// open-url accepts only well-formed web URLs; other schemes, a missing host, a space and a
// non-string value are 400. open-path accepts only absolute paths with no line break.
TEST_F(ApiTest, OpenRequestsAreValidated) {
  EXPECT_EQ(api_post(port_, "/api/open-url", {{"url", "https://example.com/a?b=c"}}).status, 200);
  EXPECT_EQ(api_post(port_, "/api/open-path", {{"path", "/tmp/x.md"}}).status, 200);
  for (const Json& bad :
       {Json{{"url", "file:///etc/passwd"}}, Json{{"url", "javascript:alert(1)"}},
        Json{{"url", "https://"}}, Json{{"url", "https://a b"}}, Json{{"url", 5}}}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_EQ(api_post(port_, "/api/open-url", bad).status, 400);
  }
  EXPECT_EQ(api_post(port_, "/api/open-path", {{"path", "relative/x"}}).status, 400);
  EXPECT_EQ(api_post(port_, "/api/open-path", {{"path", "/tmp/a\nb"}}).status, 400);
}

// A restart must close every live socket, and the gateway must then come back on the same port.
TEST_F(ApiTest, ServiceRestartDropsSocketsAndListensAgain) {
  auto ws = connect_live(port_);
  ASSERT_TRUE(ws);
  auto res = api_post(port_, "/api/service/restart", Json());
  EXPECT_EQ(res.json(), (Json{{"ok", true}, {"restarting", true}, {"dev_link", false}}));
  // No frame may arrive within five seconds, and the socket must then read as closed.
  EXPECT_FALSE(ws->next(std::chrono::seconds(5)));
  EXPECT_TRUE(ws->closed());
  // Back within a few seconds on the same port.
  bool back = false;
  // Polls /health every 50 ms for up to 100 tries, about five seconds; a refused connection throws
  // and just counts as not back yet.
  for (int i = 0; i < 100 && !back; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    try {
      back = http_call(port_, {"GET", "/health", {}, ""}).status == 200;
    } catch (const std::exception&) {
    }
  }
  EXPECT_TRUE(back);
  EXPECT_TRUE(connect_live(port_));
}

}  // namespace
}  // namespace korvel::test
