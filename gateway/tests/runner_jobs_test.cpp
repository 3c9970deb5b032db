// Runner jobs on real pseudo-terminals: a whole session with input, resize
// and exit; how jobs end; bounded snapshots under a flood of output; jobs
// left by an earlier process; the run targets that are refused.
#include <dirent.h>
#include <sys/wait.h>

#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "runner/scrollback.h"
#include "runner_support.h"

namespace korvel::test {
namespace {

using RunnerJobsTest = RunnerFixture;

std::size_t open_fds() {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

TEST_F(RunnerJobsTest, SessionAnswersInputSeesResizeAndExits) {
  // The event loop opens its own descriptors on first use; count after that.
  boost::asio::steady_timer warm(io_, std::chrono::milliseconds(1));
  warm.async_wait([](const boost::system::error_code&) {});
  io_.run();
  const auto fds_before = open_fds();
  auto out = start("Tidy the notes folder");
  ASSERT_TRUE(out.good()) << out.error;
  const Json job = out.body["job"];
  const std::string id = job["id"];
  EXPECT_EQ(job["status"], "running");
  EXPECT_EQ(job["task_id"], "task-abc123");
  EXPECT_EQ(job["project_path"], fs::canonical(home_).string());
  EXPECT_EQ(job["worktree_path"], "");  // the home folder is no repository
  EXPECT_TRUE(job["exit_code"].is_null());
  EXPECT_NE(job["command"].get<std::string>().find("--scripted-agent"), std::string::npos);
  EXPECT_TRUE(saw(id, Event::started));

  // The agent finishes its turn: report written, listener told, prompt shown.
  ASSERT_TRUE(run_until([&] { return saw(id, Event::done); }));
  auto done = jobs_->job(id);
  ASSERT_TRUE(done);
  const std::string report = (*done)["result"]["artifacts"][0];
  EXPECT_EQ(report, (fs::canonical(home_) / "KORVEL_REPORT.md").string());
  EXPECT_TRUE(fs::exists(report));
  EXPECT_NE((*done)["result"]["summary"].get<std::string>().find("Tidy the notes folder"),
            std::string::npos);
  ASSERT_TRUE(wait_output(id, "> "));

  // Typed lines arrive in order and are echoed and answered.
  ASSERT_TRUE(jobs_->input(id, "fir").good());
  ASSERT_TRUE(jobs_->input(id, "st\r").good());
  ASSERT_TRUE(jobs_->input(id, "second\r").good());
  ASSERT_TRUE(wait_output(id, "noted: second"));
  const std::string text = buffer(id);
  EXPECT_LT(text.find("noted: first"), text.find("noted: second"));

  // The child sees the new size when it asks, and no size line lands in its output.
  ASSERT_TRUE(jobs_->resize(id, 90, 20).good());
  ASSERT_TRUE(jobs_->input(id, "size\r").good());
  ASSERT_TRUE(wait_output(id, "size: 90x20"));
  EXPECT_EQ(buffer(id).find("[size"), std::string::npos);

  ASSERT_TRUE(jobs_->input(id, "exit\r").good());
  ASSERT_TRUE(run_until([&] { return saw(id, Event::exited); }));
  auto ended = jobs_->job(id);
  EXPECT_EQ((*ended)["status"], "succeeded");
  EXPECT_EQ((*ended)["exit_code"], 0);
  EXPECT_NE((*ended)["ended_at"], "");

  // Live frames: the output in order without gaps, the exit, the job events.
  const auto term = jobs_->terminal(id).body;
  EXPECT_EQ(term["alive"], false);
  EXPECT_EQ(log_->output(id), term["buffer"].get<std::string>());
  EXPECT_EQ(term["offset"], 0);
  EXPECT_EQ(term["end"], term["buffer"].get<std::string>().size());
  auto exits = log_->of_type("terminal_exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0], Json({{"type", "terminal_exit"},
                            {"job_id", id},
                            {"end", term["end"]},
                            {"exit_code", 0},
                            {"task_id", "task-abc123"}}));
  std::vector<std::string> kinds;
  for (const auto& f : log_->of_type("agent_event")) kinds.push_back(f["event"]["type"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"job_started", "job_updated", "job_finished"}));

  // A closed terminal takes no more input or sizes.
  EXPECT_EQ(jobs_->input(id, "more\r").status, 409);
  EXPECT_EQ(jobs_->resize(id, 80, 24).status, 409);
  EXPECT_EQ(jobs_->input("job-nope", "x").status, 404);
  // No descriptor of the session is left open.
  EXPECT_EQ(open_fds(), fds_before);
}

TEST_F(RunnerJobsTest, HowJobsEnd) {
  struct Case {
    const char* prompt;
    const char* answer;  // typed once the question shows, when set
    bool cancel;
    const char* status;
    int exit_code;
    bool done;
  };
  const Case cases[] = {
      {"Fix the build [fail]", nullptr, false, "failed", 1, false},
      {"Long migration [hang]", nullptr, true, "cancelled", 128 + SIGTERM, false},
      {"Pick a layout [ask]", "the second\r", false, "succeeded", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    auto out = start(c.prompt);
    ASSERT_TRUE(out.good()) << out.error;
    const std::string id = out.body["job"]["id"];
    if (c.answer) {
      ASSERT_TRUE(wait_output(id, "Which approach"));
      EXPECT_FALSE(saw(id, Event::done));  // it waits for the answer
      ASSERT_TRUE(jobs_->input(id, c.answer).good());
      ASSERT_TRUE(run_until([&] { return saw(id, Event::done); }));
      EXPECT_NE(buffer(id).find("Going on with: the second"), std::string::npos);
      ASSERT_TRUE(jobs_->input(id, "exit\r").good());
    }
    if (c.cancel) {
      ASSERT_TRUE(wait_output(id, "Waiting for a long step"));
      ASSERT_TRUE(jobs_->cancel(id).good());
    }
    ASSERT_TRUE(run_until([&] { return saw(id, Event::exited); }));
    auto job = jobs_->job(id);
    EXPECT_EQ((*job)["status"], c.status);
    EXPECT_EQ((*job)["exit_code"], c.exit_code);
    EXPECT_EQ(saw(id, Event::done), c.done);
    // Stopping an ended job changes nothing.
    EXPECT_TRUE(jobs_->cancel(id).good());
    EXPECT_EQ((*jobs_->job(id))["status"], c.status);
  }
  EXPECT_EQ(jobs_->cancel("job-unknown").status, 404);
}

// A stop sent the moment a job starts reaches the job, never the process
// that started it: the gateway's stop handler (a signal set, as the gateway
// has) stays quiet and the jobs already running live on.
TEST_F(RunnerJobsTest, StoppingJobsTheMomentTheyStartLeavesTheGatewayAndOtherJobsAlone) {
  int stop_signals = 0;
  boost::asio::signal_set signals(io_, SIGINT, SIGTERM);
  std::function<void(const boost::system::error_code&, int)> on_signal =
      [&](const boost::system::error_code& ec, int) {
        if (ec) return;
        ++stop_signals;
        signals.async_wait(on_signal);
      };
  signals.async_wait(on_signal);

  std::vector<std::string> others;
  for (int i = 0; i < 2; ++i) {
    auto out = start("Long migration [hang]", "~", "task-other" + std::to_string(i));
    ASSERT_TRUE(out.good()) << out.error;
    others.push_back(out.body["job"]["id"]);
  }
  constexpr int kRounds = 200;
  constexpr int kBatch = 20;
  for (int round = 0; round < kRounds; round += kBatch) {
    std::vector<std::string> batch;
    for (int i = 0; i < kBatch; ++i) {
      auto out = start("Quick fix [hang]", "~", "task-r" + std::to_string(round + i));
      ASSERT_TRUE(out.good()) << out.error;
      batch.push_back(out.body["job"]["id"]);
      ASSERT_TRUE(jobs_->cancel(batch.back()).good());
    }
    ASSERT_TRUE(run_until([&] {
      for (const auto& id : batch) {
        if (!saw(id, Event::exited)) return false;
      }
      return true;
    })) << "round "
        << round;
    for (const auto& id : batch) EXPECT_EQ((*jobs_->job(id))["status"], "cancelled");
    ASSERT_EQ(stop_signals, 0) << "a stop meant for a job reached the gateway";
  }
  for (const auto& id : others) {
    EXPECT_EQ((*jobs_->job(id))["status"], "running");
    EXPECT_EQ(jobs_->terminal(id).body["alive"], true);
  }
  for (const auto& id : others) ASSERT_TRUE(jobs_->cancel(id).good());
  ASSERT_TRUE(
      run_until([&] { return saw(others[0], Event::exited) && saw(others[1], Event::exited); }));
  EXPECT_EQ(stop_signals, 0);
}

TEST_F(RunnerJobsTest, FloodKeepsABoundedSnapshotAtLineAndCharacterBoundaries) {
  auto out = start("Rebuild everything [flood:5]");
  ASSERT_TRUE(out.good()) << out.error;
  const std::string id = out.body["job"]["id"];
  ASSERT_TRUE(run_until([&] { return saw(id, Event::done); }, std::chrono::seconds(60)));
  // Snapshot while the job is still alive at its prompt.
  const Json term = jobs_->terminal(id).body;
  EXPECT_EQ(term["alive"], true);
  const std::string buf = term["buffer"];
  const auto offset = term["offset"].get<std::uint64_t>();
  EXPECT_LE(buf.size(), runner::kScrollbackCap);
  EXPECT_GT(offset, 0u);
  EXPECT_EQ(offset + buf.size(), term["end"].get<std::uint64_t>());
  EXPECT_TRUE(runner::valid_utf8(buf));

  // The snapshot is exactly the tail of what the live channel carried (once
  // the last gathered output has gone out), and begins right after a line end.
  const auto end = term["end"].get<std::uint64_t>();
  ASSERT_TRUE(run_until([&] { return log_->output(id).size() >= end; }));
  const std::string all = log_->output(id);
  EXPECT_GE(all.size(), 5u * 1024 * 1024);
  ASSERT_EQ(all.size(), term["end"].get<std::uint64_t>());
  EXPECT_EQ(all.substr(offset), buf);
  EXPECT_EQ(all[offset - 1], '\n');
  EXPECT_NE(buf.find("コンパイル中"), std::string::npos);
  EXPECT_NE(buf.find("\x1b[3"), std::string::npos);
  jobs_->stop_for_task("task-abc123");
  ASSERT_TRUE(run_until([&] { return saw(id, Event::exited); }));
  EXPECT_EQ((*jobs_->job(id))["status"], "cancelled");
}

// A client that does not acknowledge is paused past the high mark while the
// others get everything; acknowledging resumes it where it stopped, with no
// byte lost or sent twice, in frames larger than one read of the terminal.
TEST_F(RunnerJobsTest, ASlowClientIsPausedAndResumesWhereItStopped) {
  auto slow = std::make_shared<FrameLog>();
  const live::ClientId slow_id = hub_.add(slow);
  auto out = start("Rebuild everything [flood:1]");
  ASSERT_TRUE(out.good()) << out.error;
  const std::string id = out.body["job"]["id"];
  ASSERT_TRUE(run_until([&] { return saw(id, Event::done); }, std::chrono::seconds(60)));
  const std::uint64_t end = jobs_->terminal(id).body["end"].get<std::uint64_t>();
  ASSERT_GT(end, runner::kAckHighWater + runner::kCoalesceBytes);
  ASSERT_LT(end, runner::kScrollbackCap);

  // The acknowledging client has everything, in coalesced frames.
  ASSERT_TRUE(run_until([&] { return log_->output(id).size() == end; }));
  std::size_t largest = 0;
  for (const auto& f : log_->of_type("terminal_data")) {
    largest = std::max(largest, f["data"].get<std::string>().size());
  }
  EXPECT_GT(largest, 4096u);

  // The silent one stopped at the high mark (plus at most one frame: one read
  // of the terminal, and the end of a character begun in the read before).
  std::string got = slow->output(id);
  EXPECT_GE(got.size(), runner::kAckHighWater);
  EXPECT_LE(got.size(), runner::kAckHighWater + runner::kCoalesceBytes + 3);
  // Acknowledging less than the low mark keeps it paused; then it resumes.
  jobs_->acknowledge(slow_id, id, got.size() - runner::kAckLowWater - 1);
  EXPECT_EQ(slow->output(id).size(), got.size());
  while (got.size() < end) {
    const std::size_t before = got.size();
    jobs_->acknowledge(slow_id, id, before);
    got = slow->output(id);
    ASSERT_GT(got.size(), before) << "no progress after an acknowledgement";
  }
  EXPECT_EQ(got, log_->output(id));

  jobs_->stop_for_task("task-abc123");
  ASSERT_TRUE(run_until([&] { return saw(id, Event::exited); }));
  const auto exits = slow->of_type("terminal_exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0]["end"], end);
}

// A paused client whose place has left the scrollback is told of the gap
// (an empty chunk at the current end) and follows from there.
TEST_F(RunnerJobsTest, APausedClientBehindTheScrollbackIsSentToTheSnapshot) {
  auto slow = std::make_shared<FrameLog>();
  const live::ClientId slow_id = hub_.add(slow);
  auto out = start("Rebuild everything [flood:3]");
  ASSERT_TRUE(out.good()) << out.error;
  const std::string id = out.body["job"]["id"];
  ASSERT_TRUE(run_until([&] { return saw(id, Event::done); }, std::chrono::seconds(60)));
  const Json snapshot = jobs_->terminal(id).body;
  const std::uint64_t end = snapshot["end"].get<std::uint64_t>();
  ASSERT_GT(snapshot["offset"].get<std::uint64_t>(), runner::kAckHighWater + runner::kCoalesceBytes);
  ASSERT_TRUE(run_until([&] { return log_->output(id).size() == end; }));  // all of it sent

  const std::size_t got = slow->output(id).size();
  ASSERT_LT(got, end);
  jobs_->acknowledge(slow_id, id, got);
  const Json last = slow->of_type("terminal_data").back();
  EXPECT_EQ(last["data"], "");
  EXPECT_EQ(last["offset"], end);

  // Having taken the snapshot, it gets what comes next.
  jobs_->acknowledge(slow_id, id, end);
  ASSERT_TRUE(jobs_->input(id, "status\r").good());
  ASSERT_TRUE(run_until([&] {
    for (const auto& f : slow->of_type("terminal_data")) {
      if (f["offset"] == end && f["data"] != "") return true;
    }
    return false;
  }));
  jobs_->stop_for_task("task-abc123");
  ASSERT_TRUE(run_until([&] { return saw(id, Event::exited); }));
}

TEST_F(RunnerJobsTest, JobsOfAnEndedProcessAreLostOnStart) {
  auto out = start("Long migration [hang]");
  ASSERT_TRUE(out.good()) << out.error;
  const std::string id = out.body["job"]["id"];
  ASSERT_TRUE(wait_output(id, "Waiting for a long step"));
  auto ended = jobs_->start({"task-2", "finishes [fail]", "~", "codex", "", "", ""});
  ASSERT_TRUE(ended.good());
  const std::string ended_id = ended.body["job"]["id"];
  ASSERT_TRUE(run_until([&] { return saw(ended_id, Event::exited); }));

  // The gateway ends: children are killed and reaped; the record stays running.
  jobs_.reset();
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(store_->get(runner::kRunnerJobs, id)->data["status"], "running");

  // The next process marks it lost and tells the tasks; ended jobs stay as they were.
  events_.clear();
  make_jobs();
  jobs_->recover();
  auto job = jobs_->job(id);
  EXPECT_EQ((*job)["status"], "failed");
  EXPECT_EQ((*job)["error"], "session lost");
  EXPECT_NE((*job)["ended_at"], "");
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first["id"], id);
  EXPECT_EQ(events_[0].second, Event::lost);
  EXPECT_EQ((*jobs_->job(ended_id))["status"], "failed");
  EXPECT_FALSE((*jobs_->job(ended_id)).contains("error"));
  // Its terminal is gone with the process.
  const Json term = jobs_->terminal(id).body;
  EXPECT_EQ(term["alive"], false);
  EXPECT_EQ(term["buffer"], "");
  EXPECT_EQ(jobs_->input(id, "x").status, 409);
}

TEST_F(RunnerJobsTest, RunTargetsOutsideTheAllowedOnesAreRefused) {
  const fs::path project = dir_.path() / "project";
  const fs::path gone = dir_.path() / "gone";
  const fs::path other = dir_.path() / "other";
  fs::create_directories(project);
  fs::create_directories(other);
  fs::create_directories(gone);
  add_project("conn-ok", project, "connected");
  add_project("conn-off", other, "disconnected");
  add_project("conn-gone", gone, "connected");
  fs::remove(gone);
  store_->put("connections", "conn-remote",
              {{"provider", "github"}, {"path", "/etc"}, {"status", "connected"}});

  auto first = start("first", project.string());
  ASSERT_TRUE(first.good()) << first.error;
  const std::string first_id = first.body["job"]["id"];

  struct Case {
    std::string target;
    std::string previous_job;
    int status;  // 200: allowed
    std::string error;
  };
  const std::vector<Case> cases = {
      {"~", "", 200, ""},
      {project.string(), "", 200, ""},
      {project.string() + "/", "", 200, ""},
      {project.string(), first_id, 200, ""},
      {"", "", 400, "run target not allowed: no folder given"},
      {"/etc", "", 400, "run target not allowed: /etc"},
      {other.string(), "", 400, "run target not allowed: " + other.string()},
      {gone.string(), "", 400, "run target not allowed: " + gone.string()},
      {"project", "", 400, "run target not allowed: project"},
      {project.string() + "/../other", "", 400,
       "run target not allowed: " + project.string() + "/../other"},
      {"~/", "", 400, "run target not allowed: ~/"},
      {other.string(), first_id, 400, "run target not allowed: " + other.string()},
      {project.string(), "job-missing", 400, "unknown previous job: job-missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " after " + c.previous_job);
    runner::RunSpec spec{"task-t", "[fail]", c.target, "claude-code", "", "", c.previous_job};
    auto out = jobs_->start(spec);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.error, c.error);
  }

  // Options that cannot reach the agent as given.
  runner::RunSpec bad_provider{"task-t", "x", "~", "bash", "", "", ""};
  EXPECT_EQ(jobs_->start(bad_provider).status, 400);
  runner::RunSpec nul_prompt{"task-t", std::string("a\0b", 3), "~", "codex", "", "", ""};
  EXPECT_EQ(jobs_->start(nul_prompt).status, 400);
  runner::RunSpec huge_prompt{
      "task-t", std::string(runner::kMaxPrompt + 1, 'a'), "~", "codex", "", "", ""};
  EXPECT_EQ(jobs_->start(huge_prompt).status, 400);
  jobs_->stop_all();
}

}  // namespace
}  // namespace korvel::test
