// Agent tasks through the gateway: actions and their refusals, announcements
// of each change, project links, run requests refused before a run starts,
// discussions with files, the morning generation, deletion and restarts.
#include <thread>

#include "store/store.h"
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

// Standard base64 with '=' padding: "hello" gives one full group for "hel" (four characters), then
// "lo" gives three characters and one '=', eight in all.
std::string base64(const std::string& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // i + 2 < size means three whole bytes remain for this group.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(abc[(v >> s) & 63]);
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(abc[(v >> 18) & 63]);
    out.push_back(abc[(v >> 12) & 63]);
    // One byte left over gives two characters and "==".
    out.push_back(i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// The upload shape the discuss action takes: the bytes as a data URL, with type, name and size.
Json upload(const std::string& name, const std::string& bytes, const std::string& type) {
  return {{"dataUrl", "data:" + type + ";base64," + base64(bytes)},
          {"mimeType", type},
          {"filename", name},
          {"size", bytes.size()}};
}

class TasksApiTest : public GatewayTest {
 protected:
  // The record is written into the gateway's own database file, and the tests then read it through
  // the API.
  void put_record(const std::string& collection, const std::string& id, const Json& data) {
    std::string error;
    auto store = store::Store::open((config_.data_dir / "gateway.db").string(), error);
    ASSERT_TRUE(store) << error;
    store->put(collection, id, data);
  }
  // A task in `status`; other members from `extra`.
  void add_task(const std::string& id, const std::string& status, Json extra = Json::object()) {
    // Defaults for every task; update overwrites the same keys from `extra`, as {"project",
    // "Beta"} does below.
    Json t{{"id", id},
           {"title", "Task " + id},
           {"status", status},
           {"type", "implementation"},
           {"description", "やること: something"},
           {"project", ""},
           {"source", Json::object()},
           {"runner_job", nullptr}};
    t.update(extra);
    put_record("agent-tasks", id, t);
  }
  void add_project(const std::string& id, const std::string& name, const std::string& status) {
    // The folder is made on disk so the connection's path names a real directory.
    const fs::path folder = dir_.path() / "projects" / name;
    fs::create_directories(folder);
    put_record("connections", id,
               {{"id", id},
                {"provider", "local_project"},
                {"name", name},
                {"label", name},
                {"path", folder.string()},
                {"status", status}});
  }
  // A null body, the default, goes out as an empty object; any other value, such as an array, is
  // sent as given.
  HttpResult act(const std::string& id, const std::string& action, const Json& body = {}) {
    return api_post(port_, "/api/agent-tasks/" + id + "/" + action,
                    body.is_null() ? Json::object() : body);
  }
  // Fetches the whole list each time; null means no task has that id, which the deletion checks
  // use.
  Json task(const std::string& id) {
    const Json list = api_get(port_, "/api/agent-tasks").json()["tasks"];
    for (const auto& t : list) {
      if (t["id"] == id) return t;
    }
    return nullptr;
  }
  // The same config_ keeps the same data directory, so stored state carries over; the port may
  // change, so port_ is read again.
  void restart() {
    gateway_.reset();
    gateway_ = start_gateway(config_);
    ASSERT_TRUE(gateway_);
    port_ = gateway_->port();
  }
};

// The cases run in order and each sees the state the earlier ones left: the second approve of
// t-draft finds it queued.
TEST_F(TasksApiTest, ActionsMoveTasksAnnounceThemAndLast) {
  add_task("t-draft", "draft");
  add_task("t-hold", "approval_required");
  add_task("t-cancel", "blocked");
  add_task("t-review", "review_required");
  add_task("t-accept", "review_required");
  // The live socket is opened before any action so no announcement is missed.
  auto ws = connect_live(port_);
  ASSERT_TRUE(ws);

  struct Case {
    const char* id;
    const char* action;
    Json body;
    int status;
    const char* next;  // the status after the call
  };
  const Case cases[] = {
      {"t-draft", "approve", Json::object(), 200, "queued"},
      {"t-draft", "approve", Json::object(), 409, "queued"},  // queued already
      {"t-draft", "hold", Json::object(), 409, "queued"},
      {"t-hold", "hold", Json::object(), 200, "blocked"},
      {"t-cancel", "cancel", {{"note", "  not now  "}}, 200, "cancelled"},
      {"t-cancel", "approve", Json::object(), 409, "cancelled"},
      {"t-review", "reject", {{"note", 5}}, 400, "review_required"},
      {"t-review", "reject", {{"note", "wrong approach"}}, 200, "rejected"},
      {"t-accept", "accept", Json::object(), 200, "completed"},
      {"t-accept", "finish-turn", Json::object(), 409, "completed"},
      {"t-accept", "explode", Json::object(), 400, "completed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.action);
    const std::string before = task(c.id)["status"];
    auto res = act(c.id, c.action, c.body);
    EXPECT_EQ(res.status, c.status) << res.body;
    EXPECT_EQ(task(c.id)["status"], c.next);
    if (c.status == 200) {
      EXPECT_EQ(res.json()["task"]["status"], c.next);
      // Every change is announced with the status it came from.
      auto frames = ws->until([&](const Json& f) {
        return f["type"] == "agent_event" && f["event"]["type"] == "task_updated" &&
               f["event"]["task"]["id"] == c.id;
      });
      ASSERT_FALSE(frames.empty());
      EXPECT_EQ(frames.back()["event"]["previous_task_status"], before);
      EXPECT_EQ(frames.back()["event"]["task"]["status"], c.next);
    } else if (c.status == 409) {
      // The refusal names the status the task is in.
      EXPECT_NE(res.json()["error"].get<std::string>().find(c.next), std::string::npos);
    }
  }
  EXPECT_NE(act("t-accept", "explode").json()["error"].get<std::string>().find("unknown action"),
            std::string::npos);
  EXPECT_EQ(act("nope", "approve").status, 404);
  // A JSON array as the body is refused even where an empty object is accepted.
  EXPECT_EQ(act("t-draft", "approve", Json::array()).status, 400);

  // The notes come back trimmed ("  not now  " is kept as "not now") after a restart, so they were
  // stored.
  restart();
  EXPECT_EQ(task("t-draft")["status"], "queued");
  EXPECT_EQ(task("t-cancel")["note"], "not now");
  EXPECT_EQ(task("t-review")["note"], "wrong approach");
  EXPECT_EQ(task("t-accept")["status"], "completed");
}

TEST_F(TasksApiTest, ProjectLinkAndOtherUpdates) {
  add_project("conn-a", "Alpha", "connected");
  // The task names a project, Beta, for which no connection exists.
  add_task("t1", "draft", {{"project", "Beta"}});
  struct Case {
    Json body;
    int status;
  };
  const Case refused[] = {
      {{{"project_connection_id", "conn-zzz"}}, 400},
      {{{"project_connection_id", 7}}, 400},
      {{{"title", ""}}, 400},
      {{{"title", 3}}, 400},
      {{{"description", Json::object()}}, 400},
  };
  // Unknown or non-string connection ids, empty or non-string titles and a non-string description
  // are each refused.
  for (const auto& c : refused) EXPECT_EQ(act("t1", "update", c.body).status, c.status) << c.body;

  // Linking takes the project name from the connection, Alpha, and the title is trimmed from " New
  // " to "New".
  auto linked = act("t1", "update", {{"project_connection_id", "conn-a"}, {"title", " New "}});
  ASSERT_EQ(linked.status, 200) << linked.body;
  EXPECT_EQ(linked.json()["task"]["source"]["project_connection_id"], "conn-a");
  EXPECT_EQ(linked.json()["task"]["project"], "Alpha");
  EXPECT_EQ(linked.json()["task"]["title"], "New");
  // "No project" also drops the name, which would otherwise link the task again.
  auto unlinked = act("t1", "update", {{"project_connection_id", nullptr}});
  ASSERT_EQ(unlinked.status, 200);
  EXPECT_FALSE(unlinked.json()["task"]["source"].contains("project_connection_id"));
  EXPECT_EQ(unlinked.json()["task"]["project"], "");

  add_task("t-run", "running", {{"runner_job", "job-x"}});
  // A running task with a runner job refuses edits with 409.
  EXPECT_EQ(act("t-run", "update", {{"title", "x"}}).status, 409);
}

TEST_F(TasksApiTest, RunRequestsRefusedBeforeAnyRunStarts) {
  add_project("conn-on", "On", "connected");
  add_project("conn-off", "Off", "disconnected");
  add_task("t-draft", "draft");
  add_task("t-q", "queued");
  struct Case {
    const char* id;
    Json body;
    int status;
  };
  // The draft is refused as not runnable; the queued task with a bad provider, a bad effort, an
  // unknown or disconnected connection, both a connection and a path, or neither.
  const Case cases[] = {
      {"t-draft", {{"project_path", "~"}}, 409},
      {"t-q", {{"provider", "vim"}, {"project_path", "~"}}, 400},
      {"t-q", {{"effort", "enormous"}, {"project_path", "~"}}, 400},
      {"t-q", {{"connection_id", "conn-none"}}, 400},
      {"t-q", {{"connection_id", "conn-off"}}, 400},
      {"t-q", {{"connection_id", "conn-on"}, {"project_path", "~"}}, 400},
      {"t-q", Json::object(), 400},  // nowhere to run
  };
  for (const auto& c : cases) {
    auto res = act(c.id, "run", c.body);
    EXPECT_EQ(res.status, c.status) << c.body << " " << res.body;
  }
  // None of the refused requests moved the task or gave it a job.
  EXPECT_EQ(task("t-q")["status"], "queued");
  EXPECT_TRUE(task("t-q")["runner_job"].is_null());

  // Without a run there is no result to take, no session to continue, no branch.
  add_task("t-running", "running");
  add_task("t-review", "review_required");
  EXPECT_EQ(act("t-running", "finish-turn").status, 409);
  EXPECT_EQ(act("t-review", "checkout-auto-branch").status, 409);
  EXPECT_EQ(act("t-review", "continue-session", {{"message", "  "}}).status, 400);
  EXPECT_EQ(act("t-draft", "continue-session", {{"message", "go"}}).status, 409);
  auto cont = act("t-review", "continue-session", {{"message", "also fix the docs"}});
  ASSERT_EQ(cont.status, 200) << cont.body;
  // The message is accepted but nothing continues, and the status stays as it was.
  EXPECT_EQ(cont.json()["continued"], false);
  EXPECT_EQ(task("t-review")["status"], "review_required");
}

TEST_F(TasksApiTest, DiscussionWithFilesAndAQuestionTurnedIntoAProposal) {
  add_task("t-q", "draft", {{"type", "question"}, {"title", "Which page is slowest?"}});
  add_task("t-done", "rejected");

  auto res = act("t-q", "discuss", {{"message", " The search page "}});
  ASSERT_EQ(res.status, 200) << res.body;
  Json body = res.json();
  EXPECT_FALSE(body["reply"].get<std::string>().empty());
  // Discussing a question turned it into a task of type "other" titled with the trimmed message,
  // still a draft.
  EXPECT_EQ(body["task"]["type"], "other");
  EXPECT_EQ(body["task"]["title"], "The search page");
  EXPECT_EQ(body["task"]["status"], "draft");
  ASSERT_EQ(body["messages"].size(), 2u);
  EXPECT_EQ(body["messages"][0]["role"], "user");
  EXPECT_EQ(body["messages"][0]["content"], "The search page");
  EXPECT_EQ(body["messages"][1]["role"], "assistant");
  EXPECT_EQ(body["messages"][1]["content"], body["reply"]);

  // Files and images: kept on disk, named in the user's line.
  auto with_files = act("t-q", "discuss",
                        {{"message", "(添付ファイル)"},
                         {"files", Json::array({upload("notes.txt", "hello", "text/plain")})},
                         {"images", Json::array({upload("shot.png", "\x89PNG..", "image/png")})}});
  ASSERT_EQ(with_files.status, 200) << with_files.body;
  // Index 2 is the user's line of the second turn, after the first turn's two messages.
  Json user = with_files.json()["messages"][2];
  // The typed message is replaced by the attachment names, one per line.
  EXPECT_EQ(user["content"], "📎 notes.txt\n📎 shot.png");
  ASSERT_EQ(user["attachments"].size(), 2u);
  const fs::path kept = user["attachments"][0]["path"].get<std::string>();
  ASSERT_TRUE(fs::exists(kept));
  // Each file lies two levels below task-attachments in the data directory.
  EXPECT_EQ(kept.parent_path().parent_path(), config_.data_dir / "task-attachments");

  struct Case {
    const char* id;
    Json body;
    int status;
  };
  // 11 MiB, one file over the size allowed.
  const std::string big(11 * 1024 * 1024, 'x');
  // A missing, blank or non-string message, files that are not a list, an undecodable data URL, a
  // rejected task and an unknown task.
  const Case refused[] = {
      {"t-q", Json::object(), 400},
      {"t-q", {{"message", "   "}}, 400},
      {"t-q", {{"message", 4}}, 400},
      {"t-q", {{"message", "x"}, {"files", "notes.txt"}}, 400},
      {"t-q", {{"message", "x"}, {"files", Json::array({{{"dataUrl", "data:;base64,%%%"}}})}}, 400},
      {"t-done", {{"message", "why?"}}, 409},
      {"t-none", {{"message", "hi"}}, 404},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(act(c.id, "discuss", c.body).status, c.status)
        << c.id << " " << c.body.dump(1, ' ', false).substr(0, 200);
  }
  auto too_big =
      act("t-q", "discuss",
          {{"message", "x"}, {"files", Json::array({upload("big.bin", big, "text/plain")})}});
  // The error names the file that was too big.
  EXPECT_NE(too_big.json()["error"].get<std::string>().find("big.bin"), std::string::npos);
  // Eleven small files are refused with 413 even though each is tiny.
  EXPECT_EQ(act("t-q", "discuss",
                {{"message", "x"},
                 {"files", Json(std::vector<Json>(11, upload("a.txt", "a", "text/plain")))}})
                .status,
            413);
  // A refused message leaves the discussion as it was.
  EXPECT_EQ(api_get(port_, "/api/agent-tasks/t-q/discussion").json()["messages"].size(), 4u);
  EXPECT_EQ(api_get(port_, "/api/agent-tasks/t-none/discussion").status, 404);

  restart();
  auto messages = api_get(port_, "/api/agent-tasks/t-q/discussion").json()["messages"];
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0]["content"], "The search page");

  // Deleting the task takes its discussion and files with it.
  auto ws = connect_live(port_);
  // The socket is opened first so the deletion announcement is received.
  ASSERT_EQ(api_delete(port_, "/api/agent-tasks/t-q").status, 200);
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_TRUE(task("t-q").is_null());
  EXPECT_EQ(api_get(port_, "/api/agent-tasks/t-q/discussion").status, 404);
  EXPECT_FALSE(ws->until([](const Json& f) {
                   return f["type"] == "agent_event" && f["event"]["type"] == "task_deleted" &&
                          f["event"]["task"]["id"] == "t-q";
                 }).empty());
  // A second delete finds nothing.
  EXPECT_EQ(api_delete(port_, "/api/agent-tasks/t-q").status, 404);
}

TEST_F(TasksApiTest, MorningGenerationDraftsProposalsAndTheBriefing) {
  add_project("conn-a", "Alpha", "connected");
  // A non-string context, an unknown provider or effort, and an unknown connection are each
  // refused before any generation starts.
  const Json refused[] = {{{"context", 3}},
                          {{"provider", "ed"}},
                          {{"effort", "ludicrous"}},
                          {{"project_connection_id", "conn-none"}}};
  for (const auto& body : refused) {
    EXPECT_EQ(api_post(port_, "/api/morning/generate", body).status, 400) << body;
  }
  EXPECT_TRUE(api_get(port_, "/api/morning/latest").json()["briefing"].is_null());

  auto ws = connect_live(port_);
  // The test hook slows generation by 1500 ms so the next request arrives while the first is still
  // running.
  ASSERT_EQ(api_post(port_, "/api/_test/tasks/generation", {{"delay_ms", 1500}}).status, 200);
  auto started = api_post(port_, "/api/morning/generate",
                          {{"context", "Speed up the search page"},
                           {"project_connection_id", "conn-a"},
                           {"provider", "codex"},
                           {"model", "gpt-5.5"},
                           {"effort", "high"}});
  ASSERT_EQ(started.status, 200) << started.body;
  // One generation at a time.
  EXPECT_EQ(api_post(port_, "/api/morning/generate", Json::object()).status, 409);
  // No briefing exists until the running generation ends.
  EXPECT_TRUE(api_get(port_, "/api/morning/latest").json()["briefing"].is_null());

  auto frames = ws->until([](const Json& f) {
    return f["type"] == "agent_event" && f["event"]["type"] == "morning_ready";
  });
  ASSERT_FALSE(frames.empty());
  int created = 0;
  // Counts the task_created announcements among the frames up to morning_ready.
  for (const auto& f : frames)
    created += f["type"] == "agent_event" && f["event"]["type"] == "task_created";
  EXPECT_EQ(created, 3);

  Json briefing = api_get(port_, "/api/morning/latest").json()["briefing"];
  ASSERT_TRUE(briefing.is_object());
  EXPECT_EQ(briefing["id"].get<std::string>().size(), 10u);  // YYYY-MM-DD
  EXPECT_FALSE(briefing["summary"].get<std::string>().empty());
  EXPECT_FALSE(briefing["generated_at"].get<std::string>().empty());
  ASSERT_EQ(briefing["task_ids"].size(), 3u);
  int questions = 0;
  for (const auto& id : briefing["task_ids"]) {
    Json t = task(id);
    ASSERT_TRUE(t.is_object());
    EXPECT_EQ(t["status"], "draft");
    EXPECT_EQ(t["project"], "Alpha");
    EXPECT_EQ(t["source"]["project_connection_id"], "conn-a");
    // The runner settings of the request are copied into every proposal.
    EXPECT_EQ(t["source"]["runner_defaults"],
              (Json{{"provider", "codex"}, {"model", "gpt-5.5"}, {"effort", "high"}}));
    EXPECT_TRUE(t["runner_job"].is_null());
    questions += t["type"] == "question";
  }
  EXPECT_EQ(questions, 1);

  // A second batch, once the first is done, with a dismissed proposal left out.
  const std::string first_id = briefing["task_ids"][0];
  // The cancelled first proposal is left out of the second batch, which therefore has two tasks.
  ASSERT_EQ(act(first_id, "cancel").status, 200);
  ASSERT_EQ(api_post(port_, "/api/_test/tasks/generation", {{"delay_ms", 0}}).status, 200);
  ASSERT_EQ(api_post(port_, "/api/morning/generate",
                     {{"context", "Speed up the search page"}, {"project_connection_id", "conn-a"}})
                .status,
            200);
  ASSERT_FALSE(ws->until([](const Json& f) {
                   return f["type"] == "agent_event" && f["event"]["type"] == "morning_ready";
                 }).empty());
  Json second = api_get(port_, "/api/morning/latest").json()["briefing"];
  // A new briefing replaced the first rather than the same one being returned.
  EXPECT_NE(second["generated_at"], briefing["generated_at"]);
  EXPECT_EQ(second["task_ids"].size(), 2u);

  restart();
  // The latest briefing is stored and comes back unchanged after a restart.
  EXPECT_EQ(api_get(port_, "/api/morning/latest").json()["briefing"], second);
}

}  // namespace
}  // namespace korvel::test
