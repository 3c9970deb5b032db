// Agent tasks run through the real runner: the scripted agent on a
// pseudo-terminal takes a task from queued through running to review with
// its report, a typed revision continues the same session, a deleted task's
// run is stopped, and a run cut off by the end of an earlier gateway comes
// back for review as a lost session.
#include <thread>

#include "runner_support.h"
#include "util/text.h"

namespace korvel::test {
namespace {

class TasksRunTest : public GatewayTest {
 protected:
  void SetUp() override {
    runner::set_agent_program(KORVEL_DEVGATEWAY_BINARY);
    fs::create_directories(home_);
    GatewayTest::SetUp();
  }
  void TearDown() override {
    GatewayTest::TearDown();  // ends the runs before the folders go
    runner::set_agent_program({});
  }
  void put_record(const std::string& collection, const std::string& id, const Json& data) {
    std::string error;
    auto store = store::Store::open((config_.data_dir / "gateway.db").string(), error);
    ASSERT_TRUE(store) << error;
    store->put(collection, id, data);
  }
  void add_task(const std::string& id, const std::string& status, const std::string& title,
                const Json& runner_job = nullptr) {
    put_record("agent-tasks", id,
               {{"id", id},
                {"title", title},
                {"status", status},
                {"type", "implementation"},
                {"description", ""},
                {"project", ""},
                {"source", Json::object()},
                {"runner_job", runner_job}});
  }
  // A git repository connected as the local project "conn-a".
  fs::path connected_repo() {
    const fs::path repo = dir_.path() / "projects" / "alpha";
    make_repo(repo);
    put_record("connections", "conn-a",
               {{"id", "conn-a"},
                {"provider", "local_project"},
                {"name", "alpha"},
                {"path", repo.string()},
                {"status", "connected"}});
    return repo;
  }

  HttpResult act(const std::string& id, const std::string& action, const Json& body = {}) {
    return api_post(port_, "/api/agent-tasks/" + id + "/" + action,
                    body.is_null() ? Json::object() : body);
  }
  Json task(const std::string& id) {
    const Json list = api_get(port_, "/api/agent-tasks").json()["tasks"];
    for (const auto& t : list) {
      if (t["id"] == id) return t;
    }
    return nullptr;
  }
  // Waits for the task to be announced in `status`; the announcement's event.
  Json wait_status(WsClient& ws, const std::string& id, const std::string& status) {
    auto frames = ws.until(
        [&](const Json& f) {
          return f["type"] == "agent_event" && f["event"]["type"] == "task_updated" &&
                 f["event"]["task"]["id"] == id && f["event"]["task"]["status"] == status;
        },
        std::chrono::seconds(20));
    return frames.empty() ? Json() : frames.back()["event"];
  }
  // Approves and runs the task in the home folder; the job id.
  std::string start(const std::string& id) {
    EXPECT_EQ(act(id, "approve").status, 200);
    auto run = act(id, "run", {{"provider", "claude-code"}, {"project_path", "~"}});
    EXPECT_EQ(run.status, 200) << run.body;
    const std::string job = run.json()["job"].value("id", "");
    EXPECT_EQ(run.json()["task"]["runner_job"], job);
    return job;
  }

  fs::path home_ = dir_.path() / "home";
  ScopedEnv home_env_{"HOME", home_.string()};
};

TEST_F(TasksRunTest, RunToReviewReviseAndAccept) {
  add_task("t1", "draft", "Write the summary");
  auto ws = connect_live(port_);
  ASSERT_TRUE(ws);
  const std::string job = start("t1");
  ASSERT_FALSE(job.empty());

  // The agent says it is done: review, with its report as the artifact.
  Json review = wait_status(*ws, "t1", "review_required");
  ASSERT_TRUE(review.is_object()) << "the task never came to review";
  EXPECT_EQ(review["previous_task_status"], "running");
  Json result = task("t1")["review_result"];
  EXPECT_FALSE(result["summary"].get<std::string>().empty());
  ASSERT_EQ(result["artifacts"].size(), 1u);
  EXPECT_TRUE(fs::exists(result["artifacts"][0].get<std::string>()));

  // The session still waits at its prompt: a revision goes there and runs again.
  auto cont = act("t1", "continue-session", {{"message", "Add a closing line"}});
  ASSERT_EQ(cont.status, 200) << cont.body;
  EXPECT_EQ(cont.json()["continued"], true);
  EXPECT_EQ(cont.json()["task"]["status"], "running");
  // The agent answers in the same terminal.
  bool answered = false;
  for (int i = 0; i < 200 && !answered; ++i) {
    auto term = api_get(port_, "/api/runner-jobs/" + job + "/terminal").json();
    answered = term.value("buffer", "").find("noted: Add a closing line") != std::string::npos;
    if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(answered);
  auto messages = api_get(port_, "/api/agent-tasks/t1/discussion").json()["messages"];
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back()["content"], "Add a closing line");

  // Taking the terminal as the result: what the terminal shows, without its
  // colours or the hidden end-of-turn notice.
  auto finished = act("t1", "finish-turn");
  ASSERT_EQ(finished.status, 200) << finished.body;
  Json taken = finished.json()["task"];
  EXPECT_EQ(taken["status"], "review_required");
  const std::string summary = taken["review_result"]["summary"];
  EXPECT_NE(summary.find("agent: noted: Add a closing line"), std::string::npos) << summary;
  EXPECT_EQ(summary.find('\x1b'), std::string::npos);
  EXPECT_EQ(summary.find('\r'), std::string::npos);
  EXPECT_EQ(summary.find("korvel-done"), std::string::npos);

  // A revision the session did not take starts a new run in the same folder,
  // and comes back for review on its own.
  const std::string folder =
      api_get(port_, "/api/runner-jobs/" + job).json()["job"]["project_path"];
  auto revised = act("t1", "run",
                     {{"provider", "claude-code"},
                      {"project_path", folder},
                      {"prompt", "# 前回の結果\nok\n\n# ユーザーの追加修正指示\nShorter, please"}});
  ASSERT_EQ(revised.status, 200) << revised.body;
  const std::string second = revised.json()["job"]["id"];
  EXPECT_NE(second, job);
  EXPECT_EQ(revised.json()["job"]["project_path"], folder);
  EXPECT_EQ(revised.json()["task"]["runner_job"], second);
  auto again = ws->until(
      [&](const Json& f) {
        return f["type"] == "agent_event" && f["event"]["type"] == "task_updated" &&
               f["event"]["task"]["status"] == "review_required" &&
               f["event"]["task"]["runner_job"] == second;
      },
      std::chrono::seconds(20));
  ASSERT_FALSE(again.empty()) << "the revision never came to review";

  ASSERT_EQ(act("t1", "accept").status, 200);
  EXPECT_EQ(task("t1")["status"], "completed");
}

TEST_F(TasksRunTest, RunInAProjectBranchCheckedOutThenRejected) {
  const fs::path repo = connected_repo();
  add_task("t-branch", "draft", "Add a greeting");
  auto ws = connect_live(port_);
  ASSERT_EQ(act("t-branch", "approve").status, 200);
  auto run = act("t-branch", "run", {{"provider", "codex"}, {"connection_id", "conn-a"}});
  ASSERT_EQ(run.status, 200) << run.body;
  ASSERT_TRUE(wait_status(*ws, "t-branch", "review_required").is_object());

  // The run worked in its own branch and folder, which the task records.
  Json auto_run = task("t-branch")["source"]["auto_run"];
  const std::string branch = auto_run.value("branch", "");
  ASSERT_FALSE(branch.empty()) << auto_run;
  EXPECT_NE(auto_run.value("worktree_path", ""), repo.string());
  EXPECT_FALSE(auto_run.contains("checked_out_at"));

  auto checkout = act("t-branch", "checkout-auto-branch");
  ASSERT_EQ(checkout.status, 200) << checkout.body;
  EXPECT_EQ(checkout.json()["branch"], branch);
  EXPECT_EQ(checkout.json()["previous_branch"], "main");
  EXPECT_EQ(checkout.json()["project_path"], repo.string());
  EXPECT_FALSE(checkout.json()["task"]["source"]["auto_run"].value("checked_out_at", "").empty());
  EXPECT_EQ(util::trim(git_out(repo, {"rev-parse", "--abbrev-ref", "HEAD"})), branch);
  EXPECT_EQ(checkout.json()["task"]["source"]["auto_run"]["previous_branch"], "main");

  // Going back puts the folder on the branch it was on; a second time has nothing to undo.
  auto back = act("t-branch", "return-from-auto-branch");
  ASSERT_EQ(back.status, 200) << back.body;
  EXPECT_EQ(back.json()["branch"], "main");
  EXPECT_EQ(util::trim(git_out(repo, {"rev-parse", "--abbrev-ref", "HEAD"})), "main");
  EXPECT_FALSE(back.json()["task"]["source"]["auto_run"].contains("checked_out_at"));
  EXPECT_EQ(act("t-branch", "return-from-auto-branch").status, 409);

  // The user moved the folder on meanwhile: going back refuses instead of switching again.
  ASSERT_EQ(act("t-branch", "checkout-auto-branch").status, 200);
  git_out(repo, {"checkout", "-q", "-b", "elsewhere"});
  auto refused = act("t-branch", "return-from-auto-branch");
  EXPECT_EQ(refused.status, 409);
  EXPECT_NE(refused.body.find("elsewhere"), std::string::npos) << refused.body;
  git_out(repo, {"checkout", "-q", branch});

  ASSERT_EQ(act("t-branch", "reject", {{"note", "not like this"}}).status, 200);
  EXPECT_EQ(task("t-branch")["status"], "rejected");
  // The branch the user has checked out stays; the run's folder goes.
  EXPECT_EQ(util::trim(git_out(repo, {"rev-parse", "--abbrev-ref", "HEAD"})), branch);
  EXPECT_FALSE(fs::exists(auto_run.value("worktree_path", "")));
}

TEST_F(TasksRunTest, RejectingOrDeletingATaskRemovesItsRunsWorktreeAndBranch) {
  const fs::path repo = connected_repo();
  auto ws = connect_live(port_);
  for (const std::string how : {"reject", "delete"}) {
    SCOPED_TRACE(how);
    const std::string id = "t-" + how;
    add_task(id, "draft", "Add a greeting");
    ASSERT_EQ(act(id, "approve").status, 200);
    auto run = act(id, "run", {{"provider", "codex"}, {"connection_id", "conn-a"}});
    ASSERT_EQ(run.status, 200) << run.body;
    ASSERT_TRUE(wait_status(*ws, id, "review_required").is_object());
    const Json auto_run = task(id)["source"]["auto_run"];
    const std::string branch = auto_run.value("branch", "");
    const fs::path worktree = auto_run.value("worktree_path", "");
    ASSERT_TRUE(fs::is_directory(worktree)) << auto_run;
    if (how == "reject") {
      ASSERT_EQ(act(id, "reject").status, 200);
    } else {
      ASSERT_EQ(api_delete(port_, "/api/agent-tasks/" + id).status, 200);
    }
    EXPECT_FALSE(fs::exists(worktree));
    EXPECT_EQ(util::trim(git_out(repo, {"branch", "--list", branch})), "");
    EXPECT_EQ(util::trim(git_out(repo, {"worktree", "list", "--porcelain"})).find(worktree.string()),
              std::string::npos);
  }
  EXPECT_EQ(util::trim(git_out(repo, {"rev-parse", "--abbrev-ref", "HEAD"})), "main");
}

TEST_F(TasksRunTest, DeletingATaskStopsItsRun) {
  add_task("t-hang", "draft", "Wait for me [hang]");
  auto ws = connect_live(port_);
  const std::string job = start("t-hang");
  ASSERT_FALSE(job.empty());
  ASSERT_TRUE(wait_status(*ws, "t-hang", "running").is_object() ||
              task("t-hang")["status"] == "running");
  // The agent is at its long step.
  bool waiting = false;
  for (int i = 0; i < 200 && !waiting; ++i) {
    auto term = api_get(port_, "/api/runner-jobs/" + job + "/terminal").json();
    waiting = term.value("buffer", "").find("Waiting for a long step") != std::string::npos;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(waiting);
  ASSERT_EQ(api_delete(port_, "/api/agent-tasks/t-hang").status, 200);
  auto exit =
      ws->until([&](const Json& f) { return f["type"] == "terminal_exit" && f["job_id"] == job; },
                std::chrono::seconds(20));
  ASSERT_FALSE(exit.empty()) << "the run went on after its task was deleted";
  EXPECT_EQ(api_get(port_, "/api/runner-jobs/" + job + "/terminal").json()["alive"], false);
  EXPECT_TRUE(task("t-hang").is_null());
}

TEST_F(TasksRunTest, RunCutOffByAnEarlierGatewayComesBackAsLost) {
  gateway_.reset();
  // What an earlier gateway left behind when it ended in the middle of a run.
  put_record(runner::kRunnerJobs, "job-old",
             {{"id", "job-old"},
              {"task_id", "t-lost"},
              {"status", "running"},
              {"provider", "claude-code"},
              {"project_path", home_.string()},
              {"prompt", "Long work"},
              {"exit_code", nullptr}});
  add_task("t-lost", "running", "Long work", "job-old");
  gateway_ = start_gateway(config_);
  ASSERT_TRUE(gateway_);
  port_ = gateway_->port();

  Json t = task("t-lost");
  EXPECT_EQ(t["status"], "review_required");
  EXPECT_EQ(t["review_result"]["note"], "session lost");
}

}  // namespace
}  // namespace korvel::test
