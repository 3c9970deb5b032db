// A runner with its own event loop, store and live hub for the runner tests:
// real pseudo-terminals, real children (the gateway binary's scripted agent)
// and real temporary git repositories.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/clock.h"
#include "app/config.h"
#include "live/hub.h"
#include "runner/jobs.h"
#include "runner/pty_process.h"
#include "store/store.h"
#include "support/test_gateway.h"

namespace korvel::test {

using runner::Event;

// Every frame the hub sends, parsed; `on_frame` sees each one as it comes.
class FrameLog : public live::LiveClient {
 public:
  void send_text(live::Frame text) override {
    frames.push_back(Json::parse(*text));
    if (on_frame) on_frame(frames.back());
  }
  void close() override {}
  std::vector<Json> frames;
  std::function<void(const Json&)> on_frame;

  std::vector<Json> of_type(const std::string& type) const {
    std::vector<Json> out;
    for (const auto& f : frames) {
      if (f["type"] == type) out.push_back(f);
    }
    return out;
  }
  // The terminal output of a job as the live channel carried it, checking
  // that every chunk starts where the previous one ended.
  std::string output(const std::string& job_id) const {
    std::string all;
    for (const auto& f : of_type("terminal_data")) {
      if (f["job_id"] != job_id) continue;
      EXPECT_EQ(f["offset"].get<std::uint64_t>(), all.size());
      all += f["data"].get<std::string>();
    }
    return all;
  }
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline std::string git_out(const fs::path& repo, std::vector<std::string> args) {
  std::vector<std::string> argv{"git", "-C", repo.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = runner::run_program(argv, {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// A repository on branch "main" with one commit.
inline void make_repo(const fs::path& repo) {
  fs::create_directories(repo);
  write_file(repo / "README.md", "hello\n");
  git_out(repo, {"init", "--quiet", "-b", "main"});
  git_out(repo, {"add", "README.md"});
  git_out(repo, {"-c", "user.name=Test", "-c", "user.email=test@example.com", "commit", "--quiet",
                 "-m", "first"});
}

class RunnerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    runner::set_agent_program(KORVEL_DEVGATEWAY_BINARY);
    config_.data_dir = dir_.path() / "data";
    fs::create_directories(config_.data_dir);
    fs::create_directories(home_);
    std::string error;
    store_ = store::Store::open((config_.data_dir / "db.sqlite").string(), error);
    ASSERT_TRUE(store_) << error;
    log_ = std::make_shared<FrameLog>();
    const live::ClientId log_id = hub_.add(log_);
    // The log acknowledges every chunk, as a page that keeps up does.
    log_->on_frame = [this, log_id](const Json& f) {
      if (f["type"] != "terminal_data") return;
      const std::uint64_t end = f["offset"].get<std::uint64_t>() + f["data"].get<std::string>().size();
      boost::asio::post(io_, [this, log_id, job = f["job_id"].get<std::string>(), end] {
        if (jobs_) jobs_->acknowledge(log_id, job, end);
      });
    };
    make_jobs();
  }
  void TearDown() override {
    jobs_.reset();
    runner::set_agent_program({});
  }

  void make_jobs() {
    jobs_ = std::make_unique<runner::Jobs>(io_, config_, *store_, hub_, clock_);
    jobs_->set_listener([this](const Json& job, Event e) { events_.push_back({job, e}); });
  }

  // Runs the event loop until `done` holds; false after the timeout.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      io_.restart();
      io_.run_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  bool saw(const std::string& job_id, Event e) const {
    for (const auto& [job, event] : events_) {
      if (job["id"] == job_id && event == e) return true;
    }
    return false;
  }
  std::string buffer(const std::string& job_id) const {
    return jobs_->terminal(job_id).body["buffer"].get<std::string>();
  }
  bool wait_output(const std::string& job_id, const std::string& text) {
    return run_until([&] { return buffer(job_id).find(text) != std::string::npos; });
  }
  util::Outcome start(const std::string& prompt, const std::string& target = "~",
                      const std::string& task_id = "task-abc123") {
    runner::RunSpec spec;
    spec.task_id = task_id;
    spec.prompt = prompt;
    spec.project_path = target;
    spec.provider = "claude-code";
    return jobs_->start(spec);
  }
  void add_project(const std::string& id, const fs::path& path, const std::string& status) {
    store_->put("connections", id,
                {{"id", id},
                 {"provider", "local_project"},
                 {"path", path.string()},
                 {"name", id},
                 {"status", status}});
  }

  TempDir dir_;
  fs::path home_ = dir_.path() / "home";
  ScopedEnv home_env_{"HOME", home_.string()};
  app::Config config_;
  std::unique_ptr<store::Store> store_;
  live::Hub hub_;
  app::Clock clock_;
  boost::asio::io_context io_;
  std::shared_ptr<FrameLog> log_;
  std::unique_ptr<runner::Jobs> jobs_;
  std::vector<std::pair<Json, Event>> events_;
};

}  // namespace korvel::test
