// Chat turns through the user's models: the three wire formats against fake
// servers on loopback, the coding-agent programs as fake scripts on the PATH,
// what is sent, the turn limits, and keys kept out of answers and logs.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <future>
#include <optional>

#include "support/fake_model.h"
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

// The key given to every keyed provider; each test that uses it checks that it shows up in no
// streamed answer, error text, captured stderr or request body, only in a request header.
const std::string kSecret = "sk-test-SECRET-0123456789";

// Builds a body in the shape of Ollama's streamed chat: one JSON line per piece with done false,
// then a closing line with empty content and done true. With done false the closing line is left
// out, which the gateway must report as a cut-off answer; {"a","b"} gives three lines, or two
// without the end.
std::string ndjson(const std::vector<std::string>& pieces, bool done = true) {
  std::string out;
  for (const auto& p : pieces)
    out += Json{{"message", {{"role", "assistant"}, {"content", p}}}, {"done", false}}.dump() + "\n";
  if (done) out += Json{{"message", {{"content", ""}}}, {"done", true}}.dump() + "\n";
  return out;
}

// Builds an OpenAI-style event stream: a leading comment line a parser must skip, one data event
// per piece carrying the text in choices[0].delta.content, then the [DONE] sentinel unless done is
// false. Events end in CRLF pairs, unlike the Anthropic builder's LF pairs.
std::string openai_sse(const std::vector<std::string>& pieces, bool done = true) {
  std::string out = ": keep-alive\r\n\r\n";
  for (const auto& p : pieces)
    out += "data: " + Json{{"choices", {{{"delta", {{"content", p}}}}}}}.dump() + "\r\n\r\n";
  if (done) out += "data: [DONE]\r\n\r\n";
  return out;
}

// Builds an Anthropic-style event stream: a message_start event, one content_block_delta with a
// text_delta per piece, then message_stop unless done is false, in which case the answer counts as
// cut off.
std::string anthropic_sse(const std::vector<std::string>& pieces, bool done = true) {
  std::string out = "event: message_start\ndata: {\"type\":\"message_start\"}\n\n";
  for (const auto& p : pieces) {
    out += "event: content_block_delta\ndata: " +
           Json{{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", p}}}}
               .dump() +
           "\n\n";
  }
  if (done) out += "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
  return out;
}

// The chat requests a server saw, without the title questions that follow a first answer.
std::vector<FakeModelServer::Seen> chats(FakeModelServer& server) {
  // Matching is on the body text, so a request is dropped only if its body contains the title
  // prompt's phrase; the per-turn counts below rely on this.
  std::vector<FakeModelServer::Seen> out;
  for (auto& r : server.requests()) {
    if (r.body.find("Write a short title") == std::string::npos) out.push_back(r);
  }
  return out;
}

// The requests a server saw at Ollama's chat endpoint.
std::vector<FakeModelServer::Seen> asked_to_chat(FakeModelServer& server) {
  std::vector<FakeModelServer::Seen> out;
  for (auto& r : server.requests()) {
    // rfind with position 0 is a starts-with test; the trailing space anchors the whole path, so
    // embedding calls to the same server are left out.
    if (r.head.rfind("POST /api/chat ", 0) == 0) out.push_back(r);
  }
  return out;
}

// Each test calls start() once, then use() and turn() talk to the gateway on port_; ModelUsesTest
// reuses these helpers.
class ModelsTest : public ::testing::Test {
 protected:
  // adjust runs after the base config is built and before the gateway starts, so a test can change
  // limits the gateway reads at startup. ASSERT_TRUE in a void helper returns only from start
  // itself.
  void start(std::function<void(app::Config&)> adjust = {}) {
    config_ = test_config(dir_.path());
    if (adjust) adjust(config_);
    gateway_ = start_gateway(config_);
    ASSERT_TRUE(gateway_);
    port_ = gateway_->port();
  }
  // Resetting here stops the gateway before the fixture's members, including the temporary
  // directory, are destroyed.
  void TearDown() override { gateway_.reset(); }

  // Gives the chat role to a model of `provider` with the keys given.
  void use(const std::string& provider, const Json& keys) {
    // An empty keys object skips the env-keys call, so whatever keys were saved or deleted earlier
    // stay as they are.
    if (!keys.empty()) {
      ASSERT_EQ(api_post(port_, "/api/env-keys", {{"values", keys}}).status, 200);
    }
    // Ollama models are not added to the registry: the use-ollama endpoint names the model
    // directly, always "llama3" here, which later checks find in request bodies.
    if (provider == "ollama") {
      ASSERT_EQ(api_post(port_, "/api/models/use-ollama", {{"role", "chat"}, {"model", "llama3"}})
                    .status,
                200);
      return;
    }
    // Other providers take two calls: add model "m-1" under the provider, then give the chat role
    // to the id that the add call returned.
    auto added = api_post(port_, "/api/models/add", {{"provider", provider}, {"model", "m-1"}});
    ASSERT_EQ(added.status, 200);
    ASSERT_EQ(api_post(port_, "/api/models",
                       {{"role", "chat"}, {"model_id", added.json()["model"]["id"]}})
                  .status,
              200);
  }

  // What one turn sent back: streamed joins every reply_delta in arrival order and deltas counts
  // them.
  struct Turn {
    std::string streamed;
    std::string reply;  // empty when none came
    std::string error;  // empty when none came
    int deltas = 0;
  };
  // Each call opens a new live socket, sends one message and collects frames until a turn_status
  // frame with running false, or until timeout. Reusing cid continues the same conversation, so
  // history builds up across calls; if the socket fails, an empty Turn comes back after the failed
  // expectation.
  Turn turn(const std::string& text, const std::string& cid = "desktop-models-1",
            std::chrono::milliseconds timeout = 10s, const Json& files = Json::array()) {
    auto ws = connect_live(port_);
    EXPECT_TRUE(ws);
    if (!ws) return {};
    ws->send({{"type", "message"}, {"conversation_id", cid}, {"text", text}, {"files", files}});
    Turn t;
    auto frames = ws->until(
        [&](const Json& f) { return f["type"] == "turn_status" && f["running"] == false; },
        timeout);
    // An empty frame list is taken to mean the stopping frame never arrived in time.
    EXPECT_FALSE(frames.empty()) << "the turn did not end";
    for (const auto& f : frames) {
      if (f["type"] == "reply_delta") {
        t.streamed += f["delta"].get<std::string>();
        ++t.deltas;
      }
      // If more than one reply or error frame arrives, the last one is kept.
      if (f["type"] == "reply") t.reply = f["reply"];
      if (f["type"] == "error") t.error = f["error"];
    }
    return t;
  }

  // Each test gets its own data directory; config_ stays readable after start so tests can reach
  // paths such as workspace_dir.
  TempDir dir_;
  app::Config config_;
  std::unique_ptr<runtime::Gateway> gateway_;
  // Stays 0 until start() succeeds.
  std::uint16_t port_ = 0;
};

// Each wire format, cut at awkward places (inside lines, fields and UTF-8
// sequences), and the ways an answer fails.
TEST_F(ModelsTest, WireFormatsAndFailures) {
  // The pieces hold multi-byte characters and an em dash, so cutting the encoded body every 3, 5
  // or 7 bytes splits UTF-8 sequences as well as JSON fields and lines.
  const std::vector<std::string> words = {"こんにちは、", "world ", "— ok"};
  const std::string whole = "こんにちは、world — ok";
  struct Case {
    std::string name, provider;
    FakeReply reply;
    std::string reply_text;  // expected answer, or
    std::string error;       // a part of the expected error
  };
  // With size 0 the whole text goes as one piece; otherwise cut() splits it into size-byte pieces,
  // with pause set to 1 ms.
  auto body = [](int status, std::string type, std::string text, std::size_t size = 0) {
    FakeReply r;
    r.status = status;
    r.content_type = std::move(type);
    r.pieces = size ? cut(text, size) : std::vector<std::string>{text};
    r.pause = 1ms;
    return r;
  };
  // The gemini case reuses the OpenAI event format. The 401 body carries kSecret inside the
  // server's own message, so the expected error shows it replaced by [hidden]; the mid-stream case
  // sends one valid delta, then an error object line with no done line.
  const std::vector<Case> cases = {
      {"ollama in 3-byte pieces", "ollama", body(200, "application/x-ndjson", ndjson(words), 3), whole, ""},
      {"openai in 5-byte pieces", "openai", body(200, "text/event-stream", openai_sse(words), 5), whole, ""},
      {"anthropic in 7-byte pieces", "anthropic", body(200, "text/event-stream", anthropic_sse(words), 7), whole, ""},
      {"gemini, whole", "gemini", body(200, "text/event-stream", openai_sse(words)), whole, ""},
      {"ollama cut off", "ollama", body(200, "application/x-ndjson", ndjson(words, false)), "", "cut off"},
      {"openai cut off", "openai", body(200, "text/event-stream", openai_sse(words, false)), "", "cut off"},
      {"openai 401", "openai",
       body(401, "application/json",
            R"({"error":{"message":"Incorrect API key provided: )" + kSecret + R"("}})"),
       "", "OpenAI answered 401: Incorrect API key provided: [hidden]"},
      {"anthropic 429", "anthropic",
       body(429, "application/json",
            R"({"type":"error","error":{"type":"rate_limit_error","message":"Slow down"}})"),
       "", "Anthropic answered 429: Slow down"},
      {"ollama 500", "ollama", body(500, "application/json", R"({"error":"model crashed"})"), "",
       "Ollama answered 500: model crashed"},
      {"ollama 404", "ollama", body(404, "application/json", R"({"error":"model 'llama3' not found"})"),
       "", "Ollama answered 404: model 'llama3' not found"},
      {"error mid-stream", "ollama",
       body(200, "application/x-ndjson", ndjson({"half"}, false) + R"({"error":"out of memory"})" "\n"),
       "", "Ollama reported an error: out of memory"},
  };
  // One gateway serves every case; each case gets its own fake server and conversation id, and
  // deletes one key before the next.
  start();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeModelServer server(c.reply);
    Json keys;
    // OLLAMA_HOST and the Gemini and Anthropic base URLs are the bare server URL, while OpenAI's
    // gets /v1 appended; this is why only the openai path below starts with /v1/chat/completions.
    if (c.provider == "ollama") keys = {{"OLLAMA_HOST", server.url()}};
    if (c.provider == "openai") keys = {{"OPENAI_API_KEY", kSecret}, {"OPENAI_BASE_URL", server.url() + "/v1"}};
    if (c.provider == "gemini") keys = {{"GEMINI_API_KEY", kSecret}, {"GEMINI_BASE_URL", server.url()}};
    if (c.provider == "anthropic")
      keys = {{"ANTHROPIC_API_KEY", kSecret}, {"ANTHROPIC_BASE_URL", server.url()}};
    use(c.provider, keys);
    // stderr is captured around the turn only, so the log check covers what the gateway wrote
    // while talking to the model.
    testing::internal::CaptureStderr();
    const Turn t = turn("hello", "desktop-wire-" + std::to_string(++n));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find(kSecret), std::string::npos);
    if (!c.reply_text.empty()) {
      EXPECT_EQ(t.reply, c.reply_text);
      EXPECT_EQ(t.streamed, c.reply_text);
      EXPECT_TRUE(t.error.empty()) << t.error;
    } else {
      EXPECT_TRUE(t.reply.empty());
      EXPECT_NE(t.error.find(c.error), std::string::npos) << t.error;
      EXPECT_EQ(t.error.find(kSecret), std::string::npos);
    }
    // The scripted agent's marker must be absent, showing the text came from the configured model
    // and not the fallback.
    EXPECT_EQ(t.streamed.find("stand-in agent"), std::string::npos);
    // The request went where it was configured, with the key in its header only.
    auto seen = chats(server);
    // Exactly one chat request per turn, failed turns included, so a retry or duplicate send would
    // fail here.
    ASSERT_EQ(seen.size(), 1u);
    // Expected request line per provider; with openai's base ending in /v1, the line is "POST
    // /v1/chat/completions ".
    const std::string path = c.provider == "ollama"      ? "POST /api/chat "
                             : c.provider == "anthropic" ? "POST /v1/messages "
                             : c.provider == "gemini"    ? "POST /chat/completions "
                                                         : "POST /v1/chat/completions ";
    EXPECT_EQ(seen[0].head.rfind(path, 0), 0u) << seen[0].head;
    EXPECT_EQ(seen[0].body.find(kSecret), std::string::npos);
    // Every provider is asked to stream.
    EXPECT_EQ(seen[0].json()["stream"], true);
    // Removes the key that comes first in the case's keys object before the next case saves its
    // own.
    EXPECT_EQ(api_delete(port_, "/api/env-keys/" + std::string(keys.begin().key())).status, 200);
  }
}

// What the user sees when nothing answers or a key is missing; the key saved
// afterwards serves the very next turn.
TEST_F(ModelsTest, MissingServerAndKey) {
  start();
  // The server is started only to get a loopback address, then stopped, so nothing listens there.
  FakeModelServer gone(FakeReply{});
  const std::string address = gone.url();
  gone.stop();
  use("ollama", {{"OLLAMA_HOST", address.substr(7)}});  // no scheme: http:// is assumed
  Turn t = turn("hi", "desktop-missing-1");
  EXPECT_EQ(t.error, "Ollama is not running at " + address);
  EXPECT_TRUE(t.reply.empty());

  // No key is passed, and none was saved for Anthropic in this test, so the turn fails with a
  // message naming the variable to add.
  use("anthropic", {});
  t = turn("hi", "desktop-missing-2");
  EXPECT_EQ(t.error,
            "No API key for Anthropic — add ANTHROPIC_API_KEY in Settings → Environment variables");

  // The key saved now serves the next turn without a restart, and the head check shows it went out
  // as the x-api-key header.
  FakeModelServer server({200, "text/event-stream", {anthropic_sse({"fine"})}});
  use("anthropic", {{"ANTHROPIC_API_KEY", kSecret}, {"ANTHROPIC_BASE_URL", server.url()}});
  t = turn("hi", "desktop-missing-3");
  EXPECT_EQ(t.reply, "fine");
  auto seen = chats(server);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].head.find("x-api-key: " + kSecret), std::string::npos);
}

// The system prompt holds the memory documents; the conversation goes along,
// oldest dropped first to fit the budget; text attachments are inlined.
TEST_F(ModelsTest, HistoryAndSystemPromptAsSent) {
  // A budget of 120 lets the first exchange into the second request but not into the third, once
  // the second exchange and the attached text are added.
  start([](app::Config& c) { c.history_budget = 120; });
  FakeModelServer server({200, "application/x-ndjson", {ndjson({"answer number one"})}});
  use("ollama", {{"OLLAMA_HOST", server.url()}});
  // Saves a memory document whose text must turn up in the system message.
  ASSERT_EQ(api_post(port_, "/api/profile", {{"target", "memory"}, {"content", "Likes tea."}}).status,
            200);
  const std::string cid = "desktop-history-1";
  EXPECT_EQ(turn("first question, rather long so that it will not fit later on", cid).reply,
            "answer number one");
  // The model names the new conversation.
  std::string title;
  // The title is written after the first answer, without holding the turn; this polls the thread
  // list up to 100 times, 30 ms apart, about three seconds. The fake gives every request the same
  // body, so the title request also gets "answer number one".
  for (int i = 0; i < 100 && title != "answer number one"; ++i) {
    std::this_thread::sleep_for(30ms);
    const Json listed = api_get(port_, "/api/threads").json();
    for (const auto& th : listed["threads"]) {
      if (th["id"] == cid) title = th["title"];
    }
  }
  EXPECT_EQ(title, "answer number one") << api_get(port_, "/api/threads").body;
  EXPECT_EQ(turn("second question", cid).reply, "answer number one");
  // One text attachment and one image, both as base64 data URLs; only text attachments are
  // expected inline.
  const Json files = Json::array(
      {{{"filename", "notes.md"}, {"mimeType", "text/markdown"},
        {"dataUrl", "data:text/markdown;base64,IyBOb3RlcwpidXkgbWlsaw=="}},  // "# Notes\nbuy milk"
       {{"filename", "photo.png"}, {"mimeType", "image/png"}, {"dataUrl", "data:image/png;base64,iVBO"}}});
  EXPECT_EQ(turn("third", cid, 10s, files).reply, "answer number one");

  auto seen = chats(server);
  ASSERT_EQ(seen.size(), 3u);
  // The second request: system, first question, its answer, second question.
  const Json second = seen[1].json()["messages"];
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[0]["role"], "system");
  EXPECT_NE(second[0]["content"].get<std::string>().find("Likes tea."), std::string::npos);
  EXPECT_EQ(second[1]["content"], "first question, rather long so that it will not fit later on");
  EXPECT_EQ(second[2]["role"], "assistant");
  EXPECT_EQ(second[3]["content"], "second question");
  // The budget leaves the first exchange out of the third request; it starts with the user.
  const Json third = seen[2].json()["messages"];
  // Third request: system, second question, its answer, third message; the first exchange is
  // dropped whole, so the history still begins with a user turn.
  ASSERT_EQ(third.size(), 4u);
  EXPECT_EQ(third[1]["content"], "second question");
  const std::string last = third[3]["content"];
  // The typed text comes first, then the inlined file text; the image adds nothing, not even its
  // filename.
  EXPECT_EQ(last.rfind("third", 0), 0u);
  EXPECT_NE(last.find("buy milk"), std::string::npos);
  EXPECT_EQ(last.find("photo.png"), std::string::npos);
  EXPECT_EQ(seen[2].json()["model"], "llama3");
}

// A silent server, a stalled one and an endless one each end the turn.
TEST_F(ModelsTest, TurnLimits) {
  // 300 ms limits let each failure show well inside the 4 s bound checked below; the 64 KiB answer
  // cap is passed by the endless reply after a little over sixteen 4000-character pieces.
  start([](app::Config& c) {
    c.model_first_byte_timeout = 300ms;
    c.model_idle_timeout = 300ms;
    c.model_max_answer = 64 * 1024;
  });
  struct Case {
    std::string name;
    FakeReply reply;
    std::string error;
  };
  // silent waits 5 s before its first byte, past the first-byte limit; stalled sends one delta, no
  // done line, and keeps the connection open, so the idle limit fires; endless must keep streaming
  // past the answer cap.
  FakeReply silent;
  silent.first_pause = 5s;
  FakeReply stalled{200, "application/x-ndjson", {ndjson({"a"}, false)}};
  stalled.hold_open = true;
  FakeReply endless{200, "application/x-ndjson", {ndjson({std::string(4000, 'x')}, false)}};
  endless.endless = true;
  endless.pause = 1ms;
  const std::vector<Case> cases = {
      {"no first byte", silent, "The model sent no answer within 300 ms"},
      {"no progress", stalled, "The model stopped answering for 300 ms"},
      {"endless", endless, "larger than allowed"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeModelServer server(c.reply);
    use("ollama", {{"OLLAMA_HOST", server.url()}});
    const auto begun = std::chrono::steady_clock::now();
    Turn t = turn("hi", "desktop-limit-" + std::to_string(++n), 10s);
    EXPECT_NE(t.error.find(c.error), std::string::npos) << t.error;
    EXPECT_TRUE(t.reply.empty());
    // Each limit must end the turn on its own, well before turn()'s 10 s wait and the silent
    // server's 5 s pause.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 4s);
    server.stop();
  }
  // The gateway still answers after all that.
  EXPECT_EQ(api_get(port_, "/health").status, 200);
}

// Programs on the PATH stand for claude and codex: they run in the
// workspace, their output is the answer, a failure is reported with its reason.
TEST_F(ModelsTest, CodingAgentProgramsAnswerChat) {
  // The claude script appends its stdin to prompt.txt in its working directory and prints a
  // greeting naming $PWD, so one turn shows both the prompt sent and the directory used; the codex
  // script writes to stderr and exits 3.
  TempDir bin;
  write_file(bin.path() / "claude",
             "#!/bin/sh\ncat >> \"$PWD/prompt.txt\"\nprintf 'Hello from claude in %s' \"$PWD\"\n");
  write_file(bin.path() / "codex", "#!/bin/sh\necho 'not logged in' >&2\nexit 3\n");
  // Mode 0755 makes the scripts executable so a PATH lookup finds them.
  for (const char* name : {"claude", "codex"}) ::chmod((bin.path() / name).c_str(), 0755);
  // PATH is saved, then set to the script directory ahead of /usr/bin:/bin so sh, cat and printf
  // still resolve; it is set before start().
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str(), 1);
  start([](app::Config& c) { c.scripted_programs = false; });

  ASSERT_EQ(api_post(port_, "/api/models", {{"role", "chat"}, {"model_id", "claude-code"}}).status, 200);
  Turn t = turn("what is up", "desktop-cli-1");
  std::error_code ec;
  // The expected text uses the canonical path, matching what the script printed; the error_code
  // overload does not throw and returns an empty path on failure.
  const std::string workspace = std::filesystem::canonical(config_.workspace_dir, ec).string();
  EXPECT_EQ(t.reply, "Hello from claude in " + workspace);
  std::ifstream prompt(config_.workspace_dir / "prompt.txt");
  // Reads the whole file into a string; a missing file leaves sent empty and the check fails.
  std::string sent((std::istreambuf_iterator<char>(prompt)), {});
  EXPECT_NE(sent.find("what is up"), std::string::npos);

  ASSERT_EQ(api_post(port_, "/api/models", {{"role", "chat"}, {"model_id", "codex"}}).status, 200);
  t = turn("hi", "desktop-cli-2");
  // The error joins the exit code and the stderr text, without echo's trailing newline.
  EXPECT_EQ(t.error, "Codex ended with exit code 3: not logged in");

  // The provider list tells which programs are found.
  const Json registry = api_get(port_, "/api/models").json();
  // Every provider of type cli must be reported available while both scripts are on PATH.
  for (const auto& p : registry["providers"]) {
    if (p["type"] == "cli") {
      EXPECT_EQ(p["available"], true);
    }
  }
  // Without the program the scripted agent answers, marked as such.
  std::filesystem::remove(bin.path() / "claude");
  ASSERT_EQ(api_post(port_, "/api/models", {{"role", "chat"}, {"model_id", "claude-code"}}).status, 200);
  t = turn("hi again", "desktop-cli-3");
  EXPECT_NE(t.reply.find("stand-in agent"), std::string::npos);
  ::setenv("PATH", old_path.c_str(), 1);
}

// The local models list is the server's; not running when nothing answers.
TEST_F(ModelsTest, OllamaModelsList) {
  start();
  // The fake answers every request with this list; the extra size field on the first entry is
  // dropped, so only names come back.
  FakeModelServer server({200, "application/json",
                          {R"({"models":[{"name":"llama3:8b","size":1},{"name":"qwen3:4b"}]})"}});
  // Only OLLAMA_HOST is needed for the list; no chat role is set.
  ASSERT_EQ(api_post(port_, "/api/env-keys", {{"values", {{"OLLAMA_HOST", server.url()}}}}).status, 200);
  Json listed = api_get(port_, "/api/ollama/models").json();
  EXPECT_EQ(listed["running"], true);
  EXPECT_EQ(listed["models"], Json::array({"llama3:8b", "qwen3:4b"}));
  // Once nothing listens at the address, the endpoint must still answer, with running false and an
  // empty list.
  server.stop();
  listed = api_get(port_, "/api/ollama/models").json();
  EXPECT_EQ(listed["running"], false);
  EXPECT_EQ(listed["models"], Json::array());
}

}  // namespace
}  // namespace korvel::test

namespace korvel::test {
namespace {

// The engine's other questions to a model: memo finalising through the chat
// role, proposals through the builder role, and the scripted forms when the
// model fails or answers nonsense.
class ModelUsesTest : public ModelsTest {};

TEST_F(ModelUsesTest, MemoFinaliseTakesTheModelsTitleAndTags) {
  struct Case {
    std::string name;
    FakeReply reply;
    std::string title, by;
    std::vector<std::string> tags;
  };
  // Wraps text as a complete one-piece stream, then cuts it into 4-byte pieces.
  auto answer = [](const std::string& text) {
    return FakeReply{200, "application/x-ndjson", cut(ndjson({text}), 4)};
  };
  // The JSON sits between prose and a json fence; its tags hold a leading #, a space, a number and
  // an empty string. The expected ["space", "launch-window"] shows the # stripped, the space made
  // a hyphen, and the number and empty string dropped.
  const std::string fenced =
      "Sure! Here it is:\n```json\n{\"title\": \"Rocket launch notes\", \"tags\": [\"#space\", "
      "\"launch window\", 7, \"\"]}\n```\nAnything else?";
  // When no JSON can be read or the server fails, title and tags come from the memo text, "Draft"
  // and "rockets", marked scripted.
  const std::vector<Case> cases = {
      {"json in prose and a fence", answer(fenced), "Rocket launch notes", "model",
       {"space", "launch-window"}},
      {"no json", answer("I could not read that."), "Draft", "scripted", {"rockets"}},
      {"server error", FakeReply{500, "application/json", {R"({"error":"boom"})"}}, "Draft",
       "scripted", {"rockets"}},
  };
  start();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeModelServer server(c.reply);
    use("ollama", {{"OLLAMA_HOST", server.url()}});
    // Each case uses a new memo filename so memos finalised in earlier cases don't interfere.
    const std::string name = "memo-" + std::to_string(++n) + ".md";
    ASSERT_EQ(api_post(port_, "/api/memos",
                       {{"filename", name}, {"content", "# Draft\nrockets fly; rockets land.\n"}})
                  .status,
              200);
    auto done = api_post(port_, "/api/memos/finalize", {{"filename", name}});
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_EQ(done.json()["title"], c.title);
    EXPECT_EQ(done.json()["tags"], Json(c.tags));
    EXPECT_EQ(done.json()["by"], c.by);
    auto memo = api_get(port_, "/api/memos/" + name).json();
    EXPECT_EQ(memo["title"], c.title);
    EXPECT_EQ(memo["tags"], Json(c.tags));
    // The memo's text went to the model (beside it, the memo is embedded).
    auto seen = asked_to_chat(server);
    // Exactly one chat request per finalise; the fallback cases make no second try.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].body.find("rockets fly"), std::string::npos);
  }
}

TEST_F(ModelUsesTest, ProposalsFromTheBuildersModel) {
  // The plan is fenced without a language tag; of its four tasks one has the unknown type "weird"
  // and one has no title. The expected result keeps three tasks, drops the untitled one and maps
  // "weird" to "other".
  const std::string plan =
      "```\n{\"summary\": \"Two steps for the importer.\", \"tasks\": ["
      "{\"title\": \"Add CSV import\", \"type\": \"implementation\", \"description\": \"Read "
      "CSV files.\"}, {\"title\": \"Old idea\", \"type\": \"question\"}, "
      "{\"title\": \"Check the encodings\", \"type\": \"weird\", \"description\": \"UTF-8 "
      "and Shift_JIS.\"}, {\"type\": \"question\"}]}\n```";
  struct Case {
    std::string name;
    FakeReply reply;
    std::string by;
    std::vector<std::string> titles;  // empty: the scripted drafts
  };
  // An empty titles list means the scripted drafts are expected.
  const std::vector<Case> cases = {
      {"model answers", FakeReply{200, "application/x-ndjson", cut(ndjson({plan}), 9)}, "model",
       {"Add CSV import", "Old idea", "Check the encodings"}},
      {"model fails", FakeReply{500, "application/json", {R"({"error":"boom"})"}}, "scripted", {}},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeModelServer server(c.reply);
    // The builder role goes to Ollama model "coder", so the model field in the request shows which
    // role answered.
    ASSERT_EQ(api_post(port_, "/api/env-keys", {{"values", {{"OLLAMA_HOST", server.url()}}}}).status,
              200);
    ASSERT_EQ(
        api_post(port_, "/api/models/use-ollama", {{"role", "builder"}, {"model", "coder"}}).status,
        200);
    // The socket is opened before generate is posted, so no task_created or morning_ready frame is
    // missed.
    auto ws = connect_live(port_);
    ASSERT_TRUE(ws);
    ASSERT_EQ(api_post(port_, "/api/morning/generate", {{"context", "a CSV importer"}}).status, 200);
    // Frames are collected up to morning_ready; the task_created events among them give titles and
    // types in order.
    auto frames = ws->until([](const Json& f) {
      return f["type"] == "agent_event" && f["event"]["type"] == "morning_ready";
    });
    ASSERT_FALSE(frames.empty());
    Json briefing = api_get(port_, "/api/morning/latest").json()["briefing"];
    EXPECT_EQ(briefing["by"], c.by);
    std::vector<std::string> titles, types;
    for (const auto& f : frames) {
      if (f["type"] == "agent_event" && f["event"]["type"] == "task_created") {
        titles.push_back(f["event"]["task"]["title"]);
        types.push_back(f["event"]["task"]["type"]);
      }
    }
    // The briefing lists one task id for each task_created event seen.
    ASSERT_EQ(briefing["task_ids"].size(), titles.size());
    // Unfiltered: exactly one request of any kind reached this server during generation.
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].body.find("a CSV importer"), std::string::npos);
    EXPECT_EQ(seen[0].json()["model"], "coder");
    if (c.titles.empty()) {
      EXPECT_EQ(titles.size(), 3u);  // the scripted change, survey and question
      continue;
    }
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(types, (std::vector<std::string>{"implementation", "question", "other"}));
    EXPECT_EQ(briefing["summary"], "Two steps for the importer.");
  }
}

// The project overview and a conversation's topic tags come from the chat
// model when it answers; a failing model leaves the stand-in's forms.
TEST_F(ModelUsesTest, ProjectSummaryAndOrganise) {
  start();
  // A first turn creates conversation desktop-uses-1, which the organise call below works on.
  FakeModelServer server(FakeReply{200, "application/x-ndjson", {ndjson({"hello"})}});
  use("ollama", {{"OLLAMA_HOST", server.url()}});
  // A folder under the test directory is registered as a local project labelled Rocket; the
  // returned id forms the summary path.
  const fs::path folder = dir_.path() / "rocket";
  fs::create_directories(folder);
  auto conn = api_post(port_, "/api/connections/local-project",
                       {{"path", folder.string()}, {"label", "Rocket"}});
  ASSERT_EQ(conn.status, 200) << conn.body;
  const std::string project = conn.json()["connection"]["id"];
  ASSERT_EQ(turn("plan the launch", "desktop-uses-1").reply, "hello");
  // True if any request the server has seen contains the text; requests from earlier steps count
  // too.
  auto asked = [&](const std::string& text) {
    for (const auto& r : server.requests()) {
      if (r.body.find(text) != std::string::npos) return true;
    }
    return false;
  };

  // set_reply swaps the fake's answer between steps on the same server; the padding shows the
  // overview is trimmed.
  server.set_reply(FakeReply{200, "application/x-ndjson",
                             {ndjson({"  The launch is being planned.  "})}});
  auto summary = api_post(port_, "/api/projects/" + project + "/summary", Json::object());
  ASSERT_EQ(summary.status, 200) << summary.body;
  EXPECT_EQ(summary.json()["project"]["summary"]["overview"], "The launch is being planned.");
  EXPECT_EQ(summary.json()["project"]["summary"]["generated_by"], "model");
  EXPECT_TRUE(asked("Project: Rocket"));

  // The expected tags have the space turned into a hyphen, and "chat" comes first.
  server.set_reply(FakeReply{200, "application/x-ndjson",
                             {ndjson({"{\"tags\": [\"Space Launch\", \"chat\"]}"})}});
  auto organised = api_post(port_, "/api/threads/desktop-uses-1/organize", Json::object());
  ASSERT_EQ(organised.status, 200) << organised.body;
  EXPECT_EQ(organised.json()["thread"]["tags"], Json({"chat", "Space-Launch"}));
  EXPECT_TRUE(asked("You file the user's conversations"));

  server.set_reply(FakeReply{500, "application/json", {R"({"error":"boom"})"}});
  summary = api_post(port_, "/api/projects/" + project + "/summary", Json::object());
  ASSERT_EQ(summary.status, 200) << summary.body;
  EXPECT_EQ(summary.json()["project"]["summary"]["generated_by"], "stand-in");
}

// Polls ready up to 500 times, 10 ms apart, about five seconds plus call time; false if it never
// became true.
bool wait_until(const std::function<bool()>& ready) {
  for (int i = 0; i < 500; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The diary skill writes the day's entry through the chat model without
// holding the network thread; when the model fails or is gone the entry is
// the scripted one, which says so, and the skill's run record tells which.
TEST_F(ModelUsesTest, DiaryEntryFromTheChatModel) {
  // A complete entry in JSON; the doubled backslashes put \n escapes in the JSON, which must
  // decode into real newlines in the stored story.
  const std::string written =
      "{\"emoji\": \"\U0001F680\", \"title\": \"Launch day\", \"summary\": \"A calm "
      "launch.\", \"story\": \"We launched.\\n\\nIt went well.\", \"insights\": [\"Calm "
      "helps\"]}";
  struct Case {
    std::string name;
    std::optional<FakeReply> reply;  // nothing: the server is gone
    std::string by;
  };
  // In the model case the 1000 ms value is what keeps the run pending while the health check below
  // is made.
  const std::vector<Case> cases = {
      {"model answers",
       FakeReply{200, "application/x-ndjson", cut(ndjson({written}), 7), 1000ms}, "model"},
      {"nonsense", FakeReply{200, "application/x-ndjson", {ndjson({"Dear diary"})}}, "scripted"},
      {"server error", FakeReply{500, "application/json", {R"({"error":"boom"})"}}, "scripted"},
      {"server gone", std::nullopt, "scripted"},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For the gone case a default reply only provides an address, and the server is stopped after
    // the host is saved.
    FakeModelServer server(c.reply.value_or(FakeReply{}));
    use("ollama", {{"OLLAMA_HOST", server.url()}});
    if (!c.reply) server.stop();
    // The skill call runs on another thread so the test can probe the gateway while the model is
    // working.
    auto pending = std::async(std::launch::async, [&] {
      return api_post(port_, "/api/skill/diary-write", {{"args", {{"date", "2025-06-10"}}}});
    });
    if (c.by == "model") {
      // The network thread stays free while the model thinks.
      ASSERT_TRUE(wait_until([&] { return !server.requests().empty(); }));
      EXPECT_EQ(api_get(port_, "/health").status, 200);
      EXPECT_EQ(pending.wait_for(0s), std::future_status::timeout);
    }
    auto run = pending.get();
    ASSERT_EQ(run.status, 200) << run.body;
    const Json result = run.json();
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["data"]["by"], c.by);
    const Json entry = result["data"]["entry"];
    EXPECT_EQ(entry["by"], c.by);
    EXPECT_EQ(entry["date"], "2025-06-10");
    if (c.by == "model") {
      EXPECT_EQ(entry["title"], "Launch day");
      EXPECT_EQ(entry["story"], "We launched.\n\nIt went well.");
      EXPECT_EQ(entry["insights"], Json({"Calm helps"}));
      EXPECT_EQ(entry["stats"]["conversations"], 0);  // counts stay the gateway's own
      auto seen = server.requests();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_NE(seen[0].body.find("2025-06-10"), std::string::npos);
    } else {
      EXPECT_NE(entry["story"].get<std::string>().find("no model wrote this entry"),
                std::string::npos);
      // The fallback is stated twice: in the entry's story and in the result summary.
      EXPECT_NE(result["summary"].get<std::string>().find("by rule"), std::string::npos);
    }
    // The newest run record must carry the same summary and by as the result, and diary-read must
    // return the stored entry with the same by.
    auto runs = api_get(port_, "/api/skills/diary-write/runs?limit=1").json()["runs"];
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["status"], "completed");
    EXPECT_EQ(runs[0]["summary"], result["summary"]);
    EXPECT_EQ(runs[0]["data"]["by"], c.by);
    auto read = api_post(port_, "/api/skill/diary-read", {{"args", {{"date", "2025-06-10"}}}});
    EXPECT_EQ(read.json()["data"]["entry"]["by"], c.by);
  }
}

// Memos found by meaning: vectors made by the embedding model when memos are
// saved, kept as float32 with the model's name (another model embeds them
// again), added after the word hits; with the model gone the word hits
// answer alone.
TEST_F(ModelUsesTest, MemoSearchByMeaning) {
  // Fixed vectors: texts about mountains point one way, about the sea another.
  auto vector_of = [](const std::string& text) {
    // Mountain is tested first, so the glossary text, which names both waves and a mountain, gets
    // {0,1,0} and not the sea vector.
    if (text.find("mountain") != std::string::npos) return Json{0.0, 1.0, 0.0};
    if (text.find("ocean") != std::string::npos || text.find("waves") != std::string::npos)
      return Json{1.0, 0.1, 0.0};
    return Json{0.0, 0.0, 1.0};
  };
  FakeModelServer server(FakeReply{});
  // Answers each request by mapping every input string to a fixed three-number vector; a body that
  // isn't an object with an array input gets an empty list.
  server.set_responder([&](const FakeModelServer::Seen& seen) {
    Json vectors = Json::array();
    const Json body = seen.json();
    if (body.is_object() && body["input"].is_array()) {
      for (const auto& text : body["input"]) vectors.push_back(vector_of(text));
    }
    return FakeReply{200, "application/json", {Json{{"embeddings", vectors}}.dump()}};
  });
  // How many memos a model has embedded (the query is sent alone).
  auto embedded = [&](const std::string& model) {
    // Sums input sizes, so a batch of three memos counts 3; a body whose input is exactly
    // ["waves"] is the query and is left out.
    std::size_t n = 0;
    for (const auto& r : server.requests()) {
      const Json body = r.json();
      if (r.head.rfind("POST /api/embed ", 0) == 0 && body["model"] == model &&
          body["input"] != Json({"waves"}))
        n += body["input"].size();
    }
    return n;
  };
  start();
  use("ollama", {{"OLLAMA_HOST", server.url()}});
  // Query "waves" hits glossary.md by word; its vector {1,0.1,0} equals trip.md's, while hike.md
  // and glossary.md hold {0,1,0}, sharing only the 0.1 part. Hence the expected glossary.md first,
  // then trip.md, and no hike.md.
  const std::pair<const char*, const char*> memos[] = {
      {"trip.md", "We swam in the ocean all afternoon."},
      {"hike.md", "Climbing the mountain at dawn."},
      {"glossary.md", "Lee waves: air flowing over a mountain ridge."},
  };
  for (const auto& [name, text] : memos)
    ASSERT_EQ(api_post(port_, "/api/memos", {{"filename", name}, {"content", text}}).status, 200);
  // Embedding runs after the saves return; with no embedding model set, "llama3" is the model name
  // sent.
  ASSERT_TRUE(wait_until([&] { return embedded("llama3") >= 3; }));

  auto search = [&] {
    auto res = api_post(port_, "/api/skill/memo-vector-search",
                        {{"args", {{"query", "waves"}, {"limit", 8}}}});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json()["data"];
  };
  auto names = [](const Json& data) {
    std::vector<std::string> out;
    for (const auto& m : data["matches"]) out.push_back(m["filename"]);
    return out;
  };
  const std::vector<std::string> both = {"glossary.md", "trip.md"};  // the word hit first
  Json data = search();
  EXPECT_EQ(data["method"], "embedding");
  EXPECT_EQ(data["model"], "ollama:llama3");
  EXPECT_EQ(names(data), both);

  {
    // Reads the store directly: there must be three rows, each with the model name, a blob, and 12
    // bytes, three floats of 4 bytes.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.path() / "data" / "memo-vectors.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT model, typeof(vector), length(vector) FROM memo_vectors", -1,
                       &st, nullptr);
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++rows;
      EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ollama:llama3");
      EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "blob");
      EXPECT_EQ(sqlite3_column_int(st, 2), 12);  // three float32
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(rows, 3);
  }

  // Another embedding model: every memo is embedded again under its name.
  ASSERT_EQ(api_post(port_, "/api/env-keys", {{"values", {{"OLLAMA_EMBED_MODEL", "embed-2"}}}})
                .status,
            200);
  search();
  ASSERT_TRUE(wait_until([&] { return embedded("embed-2") >= 3; }));
  data = search();
  EXPECT_EQ(data["model"], "ollama:embed-2");
  EXPECT_EQ(names(data), both);
  EXPECT_EQ(embedded("llama3"), 3u);  // nothing was embedded twice by the first model

  // The model gone: the word hits answer alone, labelled.
  server.stop();
  data = search();
  EXPECT_EQ(data["method"], "lexical-ngram");
  EXPECT_EQ(names(data), std::vector<std::string>{"glossary.md"});
}

}  // namespace
}  // namespace korvel::test
