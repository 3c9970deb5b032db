// Runs in a git repository: each in its own worktree and branch, the branch
// checked out in the project folder on request (never over uncommitted
// changes), and worktree and branch removed when the result is rejected.
#include "runner_support.h"

namespace korvel::test {
namespace {

class RunnerWorktreeTest : public RunnerFixture {
 protected:
  void SetUp() override {
    RunnerFixture::SetUp();
    make_repo(repo_);
    add_project("conn-repo", repo_, "connected");
  }
  std::string branches() {
    return git_out(repo_, {"branch", "--list", "--format=%(refname:short)"});
  }
  // Runs a task to its prompt and ends the agent.
  Json finished_run(const std::string& task_id) {
    auto out = start("Add a changelog", repo_.string(), task_id);
    EXPECT_TRUE(out.good()) << out.error;
    const std::string id = out.body["job"]["id"];
    EXPECT_TRUE(run_until([&] { return saw(id, Event::done); }));
    EXPECT_TRUE(jobs_->input(id, "exit\r").good());
    EXPECT_TRUE(run_until([&] { return saw(id, Event::exited); }));
    return *jobs_->job(id);
  }

  fs::path repo_ = dir_.path() / "repo";
};

TEST_F(RunnerWorktreeTest, RunWorksInItsOwnWorktreeAndBranchThenChecksOut) {
  const Json job = finished_run("task-1a2b3c");
  const std::string branch = job["branch"];
  const fs::path worktree = job["worktree_path"].get<std::string>();
  EXPECT_EQ(branch, "korvel/task1a2b3c");
  EXPECT_EQ(worktree, config_.data_dir / "worktrees" / job["id"].get<std::string>());
  EXPECT_EQ(job["project_path"], fs::canonical(repo_).string());
  EXPECT_EQ(job["status"], "succeeded");
  // The agent worked in the worktree, on the branch; the project is untouched.
  EXPECT_TRUE(fs::exists(worktree / "README.md"));
  EXPECT_TRUE(fs::exists(worktree / "KORVEL_REPORT.md"));
  EXPECT_FALSE(fs::exists(repo_ / "KORVEL_REPORT.md"));
  EXPECT_EQ(git_out(worktree, {"rev-parse", "--abbrev-ref", "HEAD"}), branch + "\n");
  EXPECT_NE(branches().find(branch), std::string::npos);

  // A second run of the same task gets a branch of its own.
  const Json again = finished_run("task-1a2b3c");
  EXPECT_EQ(again["branch"], "korvel/task1a2b3c-2");

  // Uncommitted changes in the project folder stop the checkout.
  write_file(repo_ / "draft.txt", "work in progress\n");
  auto refused = jobs_->checkout_auto_branch({{"id", "task-1a2b3c"}});
  EXPECT_EQ(refused.status, 409);
  EXPECT_NE(refused.error.find("uncommitted changes"), std::string::npos);
  EXPECT_EQ(git_out(repo_, {"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
  fs::remove(repo_ / "draft.txt");

  // The latest run's branch, with the run's work, is checked out.
  auto out = jobs_->checkout_auto_branch({{"id", "task-1a2b3c"}});
  ASSERT_TRUE(out.good()) << out.error;
  EXPECT_EQ(out.body, Json({{"branch", "korvel/task1a2b3c-2"},
                            {"project_path", fs::canonical(repo_).string()},
                            {"previous_branch", "main"}}));
  EXPECT_EQ(git_out(repo_, {"rev-parse", "--abbrev-ref", "HEAD"}), "korvel/task1a2b3c-2\n");
  EXPECT_TRUE(fs::exists(repo_ / "KORVEL_REPORT.md"));
  EXPECT_EQ(git_out(repo_, {"status", "--porcelain"}), "");
  // Asking again is harmless.
  auto twice = jobs_->checkout_auto_branch({{"id", "task-1a2b3c"}});
  ASSERT_TRUE(twice.good()) << twice.error;
  EXPECT_EQ(twice.body["previous_branch"], "korvel/task1a2b3c-2");

  EXPECT_EQ(jobs_->checkout_auto_branch({{"id", "task-none"}}).status, 409);
}

TEST_F(RunnerWorktreeTest, DiscardStopsTheRunAndRemovesWorktreeAndBranch) {
  auto out = start("Try a redesign [hang]", repo_.string(), "task-zz9");
  ASSERT_TRUE(out.good()) << out.error;
  const Json job = out.body["job"];
  const std::string id = job["id"];
  const fs::path worktree = job["worktree_path"].get<std::string>();
  ASSERT_TRUE(wait_output(id, "Waiting for a long step"));
  ASSERT_TRUE(fs::exists(worktree));

  jobs_->discard({{"id", "task-zz9"}});
  EXPECT_FALSE(fs::exists(worktree));
  EXPECT_EQ(branches().find("korvel/taskzz9"), std::string::npos);
  EXPECT_EQ(git_out(repo_, {"worktree", "list", "--porcelain"}).find(worktree.string()),
            std::string::npos);
  ASSERT_TRUE(run_until([&] { return saw(id, Event::exited); }));
  EXPECT_EQ((*jobs_->job(id))["status"], "cancelled");
  // The project folder is as it was.
  EXPECT_EQ(git_out(repo_, {"status", "--porcelain"}), "");
  EXPECT_EQ(git_out(repo_, {"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
}

TEST_F(RunnerWorktreeTest, RevisionContinuesInTheEarlierRunsWorktree) {
  const Json first = finished_run("task-rev");
  runner::RunSpec spec{"task-rev", "Also add tests", first["project_path"], "codex", "",
                       "",         first["id"]};
  auto out = jobs_->start(spec);
  ASSERT_TRUE(out.good()) << out.error;
  const Json job = out.body["job"];
  EXPECT_EQ(job["worktree_path"], first["worktree_path"]);
  EXPECT_EQ(job["branch"], first["branch"]);
  EXPECT_EQ(job["previous_job"], first["id"]);
  jobs_->stop_all();
}

}  // namespace
}  // namespace korvel::test
