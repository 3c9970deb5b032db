// The real coding-agent programs on the pseudo-terminal: a fake `claude` on
// the PATH works in the task's worktree with the chosen model, the stored
// model keys reach it and the names that change how programs run do not; a
// missing program fails the run with a message that says so.
#include <sys/stat.h>

#include "runner_support.h"

namespace korvel::test {
namespace {

class RunnerProgramsTest : public RunnerFixture {
 protected:
  void SetUp() override {
    RunnerFixture::SetUp();
    runner::set_agent_program({});  // the real program, not the scripted agent
  }
  TempDir bin_;
};

TEST_F(RunnerProgramsTest, FakeClaudeRunsInTheWorktree) {
  write_file(bin_.path() / "claude",
             "#!/bin/sh\n"
             "t=no; [ -t 1 ] && t=yes\n"
             "echo \"cwd=$(pwd) args=$* key=$OPENAI_API_KEY askpass=${GIT_ASKPASS:-none} "
             "bot=${KORVEL_TELEGRAM_BOT_TOKEN:-none} tty=$t\"\n");
  ::chmod((bin_.path() / "claude").c_str(), 0755);
  ScopedEnv path("PATH", bin_.path().string() + ":/usr/bin:/bin");
  store_->put("env-keys", "OPENAI_API_KEY", {{"value", "sk-run-123456"}});
  store_->put("env-keys", "GIT_ASKPASS", {{"value", "/tmp/evil"}});
  // The gateway's own settings stay with the gateway.
  store_->put("env-keys", "KORVEL_TELEGRAM_BOT_TOKEN", {{"value", "123:telegram-secret"}});

  const fs::path repo = dir_.path() / "repo";
  make_repo(repo);
  add_project("proj-1", repo, "connected");
  runner::RunSpec spec;
  spec.task_id = "task-real1";
  spec.prompt = "Fix the README";
  spec.project_path = repo.string();
  spec.provider = "claude-code";
  spec.model = "opus";
  auto out = jobs_->start(spec);
  ASSERT_TRUE(out.good()) << out.error;
  const std::string id = out.body["job"]["id"];
  const std::string worktree = out.body["job"]["worktree_path"];
  ASSERT_FALSE(worktree.empty());
  ASSERT_TRUE(wait_output(id, "tty=yes"));
  const std::string text = buffer(id);
  EXPECT_NE(text.find("cwd=" + fs::canonical(worktree).string()), std::string::npos) << text;
  EXPECT_NE(text.find("args=--model opus -- Fix the README"), std::string::npos) << text;
  EXPECT_NE(text.find("key=sk-run-123456"), std::string::npos);
  EXPECT_NE(text.find("askpass=none"), std::string::npos);
  EXPECT_NE(text.find("bot=none"), std::string::npos) << text;
  // What the live channel carried too, once the gathered output has gone out.
  EXPECT_TRUE(run_until([&] { return log_->output(id).find("tty=yes") != std::string::npos; }));
}

TEST_F(RunnerProgramsTest, MissingProgramFailsTheRun) {
  ScopedEnv path("PATH", bin_.path().string());
  auto out = start("Anything", "~", "task-missing");
  EXPECT_FALSE(out.good());
  EXPECT_EQ(out.error,
            "Claude Code is not installed: the program claude is not on the PATH. Install it, or "
            "choose the other coding agent for this task.");
}

}  // namespace
}  // namespace korvel::test
