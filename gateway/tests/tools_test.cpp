// The chat model acting through the built-in skills: tool calls in the three
// wire formats against fake servers, the checks on a call's arguments, the
// round limit, and a model that takes no tools.
#include "support/fake_model.h"
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

const std::string kKey = "sk-test-tools-0123456789";

// Builds a fake streamed reply: the body is cut into small pieces with a 1ms pause between them,
// so the gateway has to join partial chunks before it can parse anything.
FakeReply stream(const std::string& type, std::string body) {
  FakeReply r;
  r.content_type = type;
  r.pieces = cut(body, 9);  // cut inside lines, fields and characters
  r.pause = 1ms;
  return r;
}

// An answer that calls tools ({name, arguments}) or says `text`, in a wire format.
FakeReply answer(const std::string& wire, const Json& calls, const std::string& text = "") {
  // Ollama form: newline-delimited JSON. Any text comes first as its own message, then one message
  // carries every tool call with its arguments as a JSON object (not a string), and a final line
  // with done:true ends the stream.
  if (wire == "ollama") {
    std::string out;
    if (!text.empty())
      out += Json{{"message", {{"role", "assistant"}, {"content", text}}}, {"done", false}}.dump() + "\n";
    if (!calls.empty()) {
      Json list = Json::array();
      for (const auto& c : calls) list.push_back({{"function", {{"name", c[0]}, {"arguments", c[1]}}}});
      out += Json{{"message", {{"role", "assistant"}, {"content", ""}, {"tool_calls", list}}},
                  {"done", false}}.dump() + "\n";
    }
    out += Json{{"message", {{"content", ""}}}, {"done", true}}.dump() + "\n";
    return stream("application/x-ndjson", out);
  }
  // OpenAI form: server-sent `data:` events with `choices[0].delta`. The stream ends with a
  // finish_reason of "tool_calls" or "stop", then `[DONE]`.
  if (wire == "openai") {
    std::string out;
    auto event = [&](const Json& delta, const Json& finish = nullptr) {
      out += "data: " + Json{{"choices", {{{"delta", delta}, {"finish_reason", finish}}}}}.dump() + "\n\n";
    };
    if (!text.empty()) event({{"content", text}});
    for (std::size_t i = 0; i < calls.size(); ++i) {
      // The arguments come in two deltas, as streamed calls do.
      const std::string args = calls[i][1].dump();
      // For example, arguments `{"a":1}` are 7 characters, so half is 3 and the deltas carry `{"a`
      // and `":1}`, which the gateway must join by index.
      const std::size_t half = args.size() / 2;
      // Only the first delta for each call carries its id `call_<i>`, its type and its name; the
      // second carries only the index and the rest of the arguments.
      event({{"tool_calls", {{{"index", i}, {"id", "call_" + std::to_string(i)}, {"type", "function"},
                              {"function", {{"name", calls[i][0]}, {"arguments", args.substr(0, half)}}}}}}});
      event({{"tool_calls", {{{"index", i}, {"function", {{"arguments", args.substr(half)}}}}}}});
    }
    event(Json::object(), calls.empty() ? "stop" : "tool_calls");
    out += "data: [DONE]\n\n";
    return stream("text/event-stream", out);
  }
  // Anthropic form: named events built from content blocks, each opened by a start, filled by
  // deltas and closed by a stop that share one index.
  std::string out = "event: message_start\ndata: {\"type\":\"message_start\"}\n\n";
  auto event = [&](const Json& e) { out += "event: " + e["type"].get<std::string>() + "\ndata: " + e.dump() + "\n\n"; };
  int index = 0;
  if (!text.empty()) {
    event({{"type", "content_block_start"}, {"index", index}, {"content_block", {{"type", "text"}, {"text", ""}}}});
    event({{"type", "content_block_delta"}, {"index", index}, {"delta", {{"type", "text_delta"}, {"text", text}}}});
    // The post-increment closes the text block at index 0 and moves on. The first tool block then
    // gets index 1, which is why a call that follows text has id `toolu_1`.
    event({{"type", "content_block_stop"}, {"index", index++}});
  }
  for (const auto& c : calls) {
    const std::string args = c[1].dump();
    event({{"type", "content_block_start"}, {"index", index},
           {"content_block", {{"type", "tool_use"}, {"id", "toolu_" + std::to_string(index)},
                              {"name", c[0]}, {"input", Json::object()}}}});
    // Tool input is streamed as `partial_json` in 7-character slices, so the gateway has to join
    // them before it can parse the input.
    for (std::size_t at = 0; at < args.size(); at += 7) {
      event({{"type", "content_block_delta"}, {"index", index},
             {"delta", {{"type", "input_json_delta"}, {"partial_json", args.substr(at, 7)}}}});
    }
    event({{"type", "content_block_stop"}, {"index", index++}});
  }
  event({{"type", "message_stop"}});
  return stream("text/event-stream", out);
}

// What a request's last message says: a tool result, or the user's text.
bool answers_tools(const Json& body) {
  // Assumes the request has at least one message. Ollama and OpenAI send a tool result as a
  // message with role "tool". Anthropic sends it as a user message whose content array starts with
  // a tool_result block.
  const Json& last = body["messages"].back();
  if (last["role"] == "tool") return true;
  return last["content"].is_array() && !last["content"].empty() &&
         last["content"][0].value("type", "") == "tool_result";
}

// The tool results of a request's last round, as {content, error} in any format.
std::vector<std::pair<std::string, bool>> results_of(const Json& body) {
  // Walks every message in order, not just the newest ones, so a request after two tool rounds
  // returns the results of both rounds.
  std::vector<std::pair<std::string, bool>> out;
  for (const auto& m : body["messages"]) {
    // Role "tool" messages carry no error flag, so they are always recorded as not errors; only
    // Anthropic blocks supply `is_error`.
    if (m["role"] == "tool") out.emplace_back(m["content"].get<std::string>(), false);
    if (m["content"].is_array()) {
      for (const auto& b : m["content"]) {
        if (b.value("type", "") == "tool_result")
          out.emplace_back(b["content"].get<std::string>(), b.value("is_error", false));
      }
    }
  }
  return out;
}

std::vector<std::string> tool_names(const Json& body) {
  std::vector<std::string> out;
  // If the request has no `tools`, this falls back to an empty array and yields an empty list.
  const Json tools = body.value("tools", Json::array());
  for (const auto& t : tools)
    out.push_back(t.contains("function") ? t["function"]["name"] : t["name"]);
  return out;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class ToolsTest : public ::testing::Test {
 protected:
  // Each test gets a fresh gateway on its own temporary directory, so to-dos, runs and settings
  // from one test do not carry into another.
  void SetUp() override {
    gateway_ = start_gateway(test_config(dir_.path()));
    ASSERT_TRUE(gateway_);
    port_ = gateway_->port();
  }
  void TearDown() override { gateway_.reset(); }

  // Points the gateway's chat role at the fake server. A failed ASSERT here returns only from this
  // helper, not from the calling test.
  void use(const std::string& wire, FakeModelServer& server) {
    if (wire == "ollama") {
      ASSERT_EQ(api_post(port_, "/api/env-keys", {{"values", {{"OLLAMA_HOST", server.url()}}}}).status, 200);
      // This path stores no model id; the gateway names the entry itself (the plain-answer test
      // looks it up as `ollama-llama3`).
      ASSERT_EQ(api_post(port_, "/api/models/use-ollama", {{"role", "chat"}, {"model", "llama3"}}).status, 200);
      return;
    }
    // The OpenAI base URL gets `/v1` appended and the Anthropic one does not, matching the paths
    // each provider client adds itself.
    const Json keys = wire == "openai"
                          ? Json{{"OPENAI_API_KEY", kKey}, {"OPENAI_BASE_URL", server.url() + "/v1"}}
                          : Json{{"ANTHROPIC_API_KEY", kKey}, {"ANTHROPIC_BASE_URL", server.url()}};
    ASSERT_EQ(api_post(port_, "/api/env-keys", {{"values", keys}}).status, 200);
    auto added = api_post(port_, "/api/models/add", {{"provider", wire}, {"model", "m-1"}});
    ASSERT_EQ(added.status, 200);
    model_id_ = added.json()["model"]["id"];
    ASSERT_EQ(api_post(port_, "/api/models", {{"role", "chat"}, {"model_id", model_id_}}).status, 200);
  }

  struct Turn {
    std::string reply, error;
    std::vector<std::string> progress;
  };
  // Sends one message over the live socket and gathers frames until a `turn_status` with running
  // false arrives, or 15 seconds pass. If the socket cannot be opened, it returns an empty Turn.
  Turn turn(const std::string& text, const std::string& cid) {
    auto ws = connect_live(port_);
    EXPECT_TRUE(ws);
    if (!ws) return {};
    ws->send({{"type", "message"}, {"conversation_id", cid}, {"text", text}});
    Turn t;
    auto frames = ws->until(
        [&](const Json& f) { return f["type"] == "turn_status" && f["running"] == false; }, 15s);
    EXPECT_FALSE(frames.empty()) << "the turn did not end";
    for (const auto& f : frames) {
      // Each reply frame overwrites the last, so `reply` holds the final one; progress lines
      // accumulate in arrival order.
      if (f["type"] == "reply") t.reply = f["reply"];
      if (f["type"] == "error") t.error = f["error"];
      if (f["type"] == "progress") t.progress.push_back(f["text"]);
    }
    return t;
  }
  // Chat requests the server saw (not the title questions).
  std::vector<Json> chats(FakeModelServer& server) {
    std::vector<Json> out;
    for (auto& r : server.requests()) {
      // Title requests are recognised by their prompt text. Any other request, including embedding
      // calls, is kept here.
      if (r.body.find("Write a short title") == std::string::npos) out.push_back(r.json());
    }
    return out;
  }
  Json runs(const std::string& skill) {
    // Run history of one skill through the API, capped at 50 entries.
    return api_get(port_, "/api/skills/" + skill + "/runs?limit=50").json()["runs"];
  }

  TempDir dir_;
  std::unique_ptr<runtime::Gateway> gateway_;
  std::uint16_t port_ = 0;
  std::string model_id_;
};

// "Every Monday take out the trash" in each wire format: the model calls
// todo-add, the to-do repeats weekly on Mondays, the run is recorded, the
// progress line names the tool, the model writes the answer, and the next
// turn sees what was done.
TEST_F(ToolsTest, AddsARepeatingTodoInEachWireFormat) {
  int n = 0;
  for (const std::string wire : {"ollama", "openai", "anthropic"}) {
    SCOPED_TRACE(wire);
    FakeModelServer server(FakeReply{});
    server.set_responder([wire](const FakeModelServer::Seen& seen) {
      const Json body = seen.json();
      if (seen.body.find("Write a short title") != std::string::npos) return answer(wire, Json::array(), "Trash");
      if (answers_tools(body)) return answer(wire, Json::array(), "Done: every Monday.");
      if (body["messages"].back().dump().find("Tuesday") != std::string::npos)
        return answer(wire, Json::array(), "Which one?");
      return answer(wire, Json::array({Json::array({"todo-add", {{"text", "Take out the trash"}, {"recur", "weekly:MON"}}})}),
                    "Adding it.");
    });
    use(wire, server);
    const std::string cid = "desktop-tools-" + std::to_string(++n);
    const Turn t = turn("every Monday take out the trash", cid);
    EXPECT_EQ(t.error, "");
    // The text from both model rounds is joined with no separator: "Adding it." from the call
    // round, then the answer after the result.
    EXPECT_EQ(t.reply, "Adding it.Done: every Monday.");
    EXPECT_TRUE(has(t.progress, "tool:Add to-do")) << Json(t.progress).dump();

    Json made;
    const Json todos = api_get(port_, "/api/todos").json();
    for (const auto& item : todos["items"]) {
      if (item["text"] == "Take out the trash" && item["status"] == "open") made = item;
    }
    ASSERT_TRUE(made.is_object()) << todos.dump();
    EXPECT_EQ(made["recur"], "weekly:MON");
    ASSERT_EQ(runs("todo-add").size(), static_cast<std::size_t>(n));
    EXPECT_EQ(runs("todo-add")[0]["ok"], true);

    auto seen = chats(server);
    // Two chat requests: the one that got the call, and the one carrying its result. Title
    // requests are filtered out.
    ASSERT_EQ(seen.size(), 2u);
    const auto offered = tool_names(seen[0]);
    for (const char* tool : {"todo-add", "todo-edit", "todo-done", "todo-list", "memo-save",
                             "memo-vector-search", "diary-read", "project-list", "project-todos",
                             "schedule-list", "schedule-edit"})
      EXPECT_TRUE(has(offered, tool)) << tool;
    // These exist as skills but must not be offered to the model in a turn.
    for (const char* tool : {"todo-delete", "schedule-remove", "skills-disable", "diary-write"})
      EXPECT_FALSE(has(offered, tool)) << tool;
    // The result went back in the format's own shape, answering the call.
    const auto results = results_of(seen[1]);
    ASSERT_EQ(results.size(), 1u);
    // The tool result is JSON text from the skill, and it must include the new to-do's id.
    EXPECT_NE(results[0].first.find("\"ok\":true"), std::string::npos) << results[0].first;
    EXPECT_NE(results[0].first.find(made["id"].get<std::string>()), std::string::npos);
    const std::string second = seen[1].dump();
    // Each format links the result to its call in its own way: OpenAI by the id `call_0` from the
    // generator, Anthropic by `toolu_1` because the text block took index 0, and Ollama, which has
    // no call ids, by tool name.
    const std::string answered = wire == "openai"      ? "\"tool_call_id\":\"call_0\""
                                 : wire == "anthropic" ? "\"tool_use_id\":\"toolu_1\""
                                                       : "\"tool_name\":\"todo-add\"";
    EXPECT_NE(second.find(answered), std::string::npos) << second;

    // The next turn reads what was done, with the to-do's id.
    EXPECT_EQ(turn("move it to Tuesday", cid).reply, "Which one?");
    seen = chats(server);
    ASSERT_EQ(seen.size(), 3u);
    const Json& history = seen[2]["messages"];
    std::string earlier;
    for (const auto& m : history) {
      // Anthropic history stores assistant content as a block array, so it is dumped to text
      // before searching it.
      if (m["role"] == "assistant") earlier += m["content"].is_string() ? m["content"].get<std::string>() : m["content"].dump();
    }
    EXPECT_NE(earlier.find("todo-add"), std::string::npos) << earlier;
    EXPECT_NE(earlier.find(made["id"].get<std::string>()), std::string::npos) << earlier;
    // Removing the to-do keeps the next format's lookup from finding this one among the open
    // items.
    EXPECT_EQ(api_post(port_, "/api/skill/todo-delete", {{"args", {{"id", made["id"]}}}}).status, 200);
  }
}

// Calls that do not fit go back to the model as errors (the turn goes on),
// and the corrected call then runs. A disabled skill is not offered.
TEST_F(ToolsTest, RefusedCallsGoBackAsErrors) {
  // Disabling memo-save first means it is missing from the offered tools, so the model's call to
  // it is refused as an unknown tool.
  ASSERT_EQ(api_post(port_, "/api/skill/skills-disable", {{"args", {{"id", "memo-save"}}}}).status, 200);
  FakeModelServer server(FakeReply{});
  // Six calls in one round, each failing a different check: the wrong type, an unknown argument,
  // text too long, an id that is not a plain name, a skill that is not offered, and a disabled
  // skill.
  const Json bad = Json::array({
      Json::array({"todo-add", {{"text", "Buy milk"}, {"due", 5}}}),
      Json::array({"todo-add", {{"text", "Buy milk"}, {"colour", "red"}}}),
      Json::array({"todo-add", {{"text", std::string(2001, 'x')}}}),
      Json::array({"todo-edit", {{"id", "../../etc"}, {"text", "x"}}}),
      Json::array({"todo-delete", {{"id", "todo-1"}}}),
      Json::array({"memo-save", {{"content", "# Note"}}}),
  });
  // The reasons sit inside a JSON string within the result text, so their quotes appear escaped as
  // `\"`.
  const std::vector<std::string> reasons = {
      "due must be text", "unknown argument colour", "text is longer than 2000",
      "id must be a plain name", "no tool named \\\"todo-delete\\\"", "no tool named \\\"memo-save\\\""};
  // The responder uses the number of results seen so far. None means the first round; six means
  // the refusals just came back; otherwise (seven after the corrected call) the model gives its
  // final text.
  server.set_responder([&](const FakeModelServer::Seen& seen) {
    const Json body = seen.json();
    const auto results = results_of(body);
    if (results.empty()) return answer("ollama", bad);
    if (results.size() == bad.size())
      return answer("ollama", Json::array({Json::array({"todo-add", {{"text", "Buy milk"}, {"due", "2030-01-02T09:00:00Z"}}})}));
    return answer("ollama", Json::array(), "Added: Buy milk.");
  });
  use("ollama", server);
  const Turn t = turn("remind me to buy milk", "desktop-tools-refused");
  EXPECT_EQ(t.error, "");
  EXPECT_EQ(t.reply, "Added: Buy milk.");

  auto seen = chats(server);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(has(tool_names(seen[0]), "memo-save"));
  const auto results = results_of(seen[1]);
  // Results come back in the same order as the calls, so each one lines up with its reason.
  ASSERT_EQ(results.size(), reasons.size());
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    EXPECT_NE(results[i].first.find("\"ok\":false"), std::string::npos) << results[i].first;
    EXPECT_NE(results[i].first.find(reasons[i]), std::string::npos) << results[i].first;
  }
  const Json items = api_get(port_, "/api/todos").json()["items"];
  ASSERT_EQ(items.size(), 1u);
  // The stored due time is normalised to millisecond precision.
  EXPECT_EQ(items[0]["due"], "2030-01-02T09:00:00.000Z");
  // Only the call that passed the checks ran.
  EXPECT_EQ(runs("todo-add").size(), 1u);
  EXPECT_EQ(runs("todo-delete").size(), 0u);
  // The conversation keeps a record of every call and its outcome.
  const Json messages = api_get(port_, "/api/threads/desktop-tools-refused/messages").json()["messages"];
  // One user message and one assistant message; the assistant message holds all seven tool runs
  // from both rounds.
  ASSERT_EQ(messages.size(), 2u);
  const Json& record = messages[1]["tool_runs"];
  ASSERT_EQ(record.size(), bad.size() + 1);
  EXPECT_EQ(record[0]["ok"], false);
  EXPECT_EQ(record.back()["ok"], true);
  EXPECT_EQ(record.back()["id"], items[0]["id"]);
}

// A model that keeps calling tools is stopped after eight rounds.
TEST_F(ToolsTest, EndsAfterEightRounds) {
  FakeModelServer server(answer("openai", Json::array({Json::array({"todo-list", Json::object()})})));
  use("openai", server);
  const Turn t = turn("list everything forever", "desktop-tools-loop");
  EXPECT_NE(t.error.find("after 8 rounds"), std::string::npos) << t.error;
  // Eight chat requests, eight runs and eight progress lines: each round is counted once before
  // the limit ends the turn.
  EXPECT_EQ(chats(server).size(), 8u);
  EXPECT_EQ(runs("todo-list").size(), 8u);
  EXPECT_EQ(t.progress.size(), 8u);
  // The gateway still answers after the forced stop.
  EXPECT_EQ(api_get(port_, "/health").status, 200);
}

// A model that refuses tools is asked again without them, and its entry
// remembers it: later turns go without tools at once.
TEST_F(ToolsTest, ModelWithoutToolsAnswersPlainly) {
  FakeModelServer server(FakeReply{});
  server.set_responder([](const FakeModelServer::Seen& seen) {
    // Any request that offers tools is refused with a 400 whose message says the model does not
    // support tools.
    if (seen.json().contains("tools")) {
      FakeReply refused;
      refused.status = 400;
      refused.content_type = "application/json";
      refused.pieces = {R"({"error":"registry.ollama.ai/library/gemma:2b does not support tools"})"};
      return refused;
    }
    return answer("ollama", Json::array(), "Plain answer.");
  });
  use("ollama", server);
  EXPECT_EQ(turn("hello", "desktop-tools-plain").reply, "Plain answer.");
  // Two chat requests: the refused one with tools, then the retry without them.
  EXPECT_EQ(chats(server).size(), 2u);
  Json entry;
  const Json models = api_get(port_, "/api/models").json();
  for (const auto& m : models["available"]) {
    if (m["id"] == "ollama-llama3") entry = m;
  }
  EXPECT_EQ(entry["tools"], false) << models.dump();
  const Turn again = turn("and again", "desktop-tools-plain");
  EXPECT_EQ(again.reply, "Plain answer.");
  EXPECT_EQ(again.error, "");
  auto seen = chats(server);
  ASSERT_EQ(seen.size(), 3u);
  // The third request leaves out `tools` entirely, because the model entry now records that it
  // takes none.
  EXPECT_FALSE(seen[2].contains("tools"));
}

// A skill that answers later (the search by meaning waits for the embedding
// model) gives the model its result, not a note that it has started.
TEST_F(ToolsTest, ASkillThatAnswersLaterGivesTheModelItsResult) {
  FakeModelServer server(FakeReply{});
  server.set_responder([](const FakeModelServer::Seen& seen) {
    const Json body = seen.json();
    // The prefix check catches embedding calls, which share this fake server. Every input gets the
    // same unit vector, so any memo matches the query.
    if (seen.head.rfind("POST /api/embed ", 0) == 0) {
      Json vectors = Json::array();
      for (std::size_t i = 0; i < body["input"].size(); ++i) vectors.push_back({1.0, 0.0, 0.0});
      return FakeReply{200, "application/json", {Json{{"embeddings", vectors}}.dump()}};
    }
    if (seen.body.find("Write a short title") != std::string::npos)
      return answer("ollama", Json::array(), "Sea memo");
    if (answers_tools(body)) return answer("ollama", Json::array(), "Found the trip memo.");
    return answer("ollama", Json::array({Json::array({"memo-vector-search", {{"query", "sea"}}})}));
  });
  use("ollama", server);
  ASSERT_EQ(api_post(port_, "/api/memos", {{"filename", "trip.md"}, {"content", "Waves all day."}}).status, 200);
  const Turn t = turn("what did I write about the sea?", "desktop-tools-later");
  EXPECT_EQ(t.reply, "Found the trip memo.") << t.error;
  Json asked;  // the chat request that carried the tool's result
  for (const auto& body : chats(server)) {
    // `chats()` also keeps embedding requests, so only bodies with `messages` are checked for tool
    // results.
    if (body.contains("messages") && answers_tools(body)) asked = body;
  }
  ASSERT_TRUE(asked.is_object());
  const auto results = results_of(asked);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_NE(results[0].first.find("trip.md"), std::string::npos) << results[0].first;
  // The result must be the search output itself, naming the memo file and mentioning the
  // embedding, rather than a note that the search has started.
  EXPECT_NE(results[0].first.find("embedding"), std::string::npos) << results[0].first;
  EXPECT_EQ(runs("memo-vector-search")[0]["ok"], true);
}

}  // namespace
}  // namespace korvel::test
