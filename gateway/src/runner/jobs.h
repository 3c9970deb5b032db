// Runner jobs: a coding agent started for an agent task as a child process on
// a pseudo-terminal, in the task's run target (its own git worktree and branch
// when the target is a repository). Output is streamed to live clients as
// `terminal_data` frames and kept in a bounded scrollback for snapshots; the
// job records persist in the store, and jobs left running by an earlier
// process are marked failed when the gateway starts.
//
// Output is gathered for a few milliseconds (or up to kCoalesceBytes) before
// it goes out, so a flood makes few large frames instead of one per read.
// Each client acknowledges the output it has taken in (`terminal_ack`); one
// that has more than kAckHighWater bytes of a job unacknowledged gets none of
// that job's output until it is back within kAckLowWater, and then continues
// where it stopped. When that point has left the scrollback it is sent an
// empty chunk at the current end instead: the gap tells it to take a fresh
// snapshot. Other clients are never held up by a slow one.
//
// Every method is called on the network thread; the listener is called there
// too.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "util/outcome.h"

namespace boost::asio {
class io_context;
}
namespace korvel::app {
struct Config;
class Clock;
}  // namespace korvel::app
namespace korvel::live {
class Hub;
}
namespace korvel::store {
class Store;
}

namespace korvel::runner {

using Json = nlohmann::json;
using util::Outcome;

// Collection of job records.
inline constexpr const char* kRunnerJobs = "runner-jobs";

// Output kept per job for terminal snapshots.
inline constexpr std::size_t kScrollbackCap = 2 * 1024 * 1024;
// Size of a new job's terminal, in character cells.
inline constexpr int kInitialCols = 120;
inline constexpr int kInitialRows = 32;
// Largest terminal side accepted by resize().
inline constexpr int kMaxCells = 1000;
// Largest prompt (it travels as one argument of the agent's command line).
inline constexpr std::size_t kMaxPrompt = 64 * 1024;
// Output gathered before it is sent: this long after the first byte, or this
// many bytes, whichever comes first.
inline constexpr std::chrono::milliseconds kCoalesceDelay{4};
inline constexpr std::size_t kCoalesceBytes = 64 * 1024;
// Unacknowledged output per client and job: sending stops above the high
// mark and resumes once the client is back within the low one.
inline constexpr std::uint64_t kAckHighWater = 512 * 1024;
inline constexpr std::uint64_t kAckLowWater = 128 * 1024;
// Typed input waiting for the terminal to take it, at most.
inline constexpr std::size_t kMaxPendingInput = 1024 * 1024;
// A stopped agent gets this long to end after SIGTERM before SIGKILL.
inline constexpr std::chrono::milliseconds kStopGrace{3000};

// The program started for a job; by default the gateway executable (its
// scripted-agent mode). Tests running the gateway in-process set it.
void set_agent_program(std::string path);

struct RunSpec {
  std::string task_id;
  // What the agent is asked; markers in it choose the scripted agent's path.
  std::string prompt;
  // Requested target: "~", a connected local project's path, or the path
  // already recorded on `previous_job`. Anything else is refused.
  std::string project_path;
  std::string provider;  // "claude-code" or "codex"
  std::string model;
  std::string effort;
  // A revision or follow-up continues in that job's folder (and branch).
  std::string previous_job;
};

// What happened to a job, told to the listener after the job record changed.
enum class Event {
  started,  // the child runs
  // The agent said it finished its turn (it may still wait for input); the
  // job record then has `result` {summary, artifacts: [report path]} and
  // `done_at`.
  done,
  exited,  // the child ended (see the job's status and exit_code)
  lost,    // the job was running when an earlier gateway process ended (`error` "session lost")
};

class Jobs {
 public:
  using Listener = std::function<void(const Json& job, Event)>;

  Jobs(boost::asio::io_context& io, const app::Config& config, store::Store& store, live::Hub& hub,
       app::Clock& clock);
  ~Jobs();
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;

  // The task module listens to move its tasks along.
  void set_listener(Listener listener);
  // Marks jobs left running by an earlier process failed and tells the
  // listener (Event::lost). Called once when the gateway starts.
  void recover();

  // Starts a job; body {"job": RunnerJob}. 400 for a refused target.
  Outcome start(const RunSpec& spec);
  std::optional<Json> job(const std::string& id) const;
  Outcome cancel(const std::string& id);
  Outcome input(const std::string& id, const std::string& data);
  Outcome resize(const std::string& id, int cols, int rows);
  // A live client has taken in the job's output up to `offset` (ignored for
  // unknown jobs and offsets past what was sent).
  void acknowledge(std::uint64_t client, const std::string& id, std::uint64_t offset);
  // Body {"alive", "buffer", "offset"}: offset counts the bytes of output
  // before the first byte of `buffer`, `end` the bytes up to its end.
  Outcome terminal(const std::string& id) const;
  // Switches the task's project folder to the run's branch; body {"branch",
  // "project_path", "previous_branch"}. 409 with uncommitted changes.
  Outcome checkout_auto_branch(const Json& task);
  // Switches the project folder back from the run's branch to `previous`;
  // body {"branch", "project_path"}. 409 with uncommitted changes or when the
  // folder is no longer on the run's branch.
  Outcome return_from_auto_branch(const Json& task, const std::string& previous);
  // Stops a live job and removes the task's worktrees and branches (a rejected
  // or deleted task); a branch checked out in the project folder stays.
  void discard(const Json& task);
  // Stops the task's live job, if any (a deleted task).
  void stop_for_task(const std::string& task_id);
  // Stops every child (the gateway is ending).
  void stop_all();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvel::runner
