/*
 * Runs coding-agent programs (claude-code, codex, or the scripted agent built into the gateway) as
 * jobs on pseudo-terminals, recorded in the store's runner-jobs records. start resolves an allowed
 * folder, may make a git worktree and branch, saves a pending record, spawns the child and starts
 * a read loop and a polling timer on the io_context. Output goes into a bounded scrollback, a
 * scanner for done markers, and batched terminal_data frames to each hub client, with per-client
 * flow control fed by acknowledge. poll_child reaps the child and finish writes the final status,
 * broadcasts terminal_exit and keeps the last eight ended sessions for snapshots. Other calls
 * cancel, feed input, resize, and move a task's run branch into or out of the project folder.
 */
#include "runner/jobs.h"

#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>

#include "app/clock.h"
#include "app/config.h"
#include "live/hub.h"
#include "runner/pty_process.h"
#include "access/child_process.h"
#include "providers/cli.h"
#include "providers/engine.h"
#include "runner/scripted_agent.h"
#include "runner/scrollback.h"
#include "runner/worktree.h"
#include "store/store.h"
#include "util/text.h"

namespace korvel::runner {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

// A function-local static, so set_agent_program can set it before any other use; empty means no
// override.
std::string& agent_override() {
  static std::string path;
  return path;
}

// The scripted agent is a mode of the gateway executable: this process when
// it is that executable, else the one built next to it.
std::string agent_program() {
  // The override wins. Then this process counts if it is the gateway executable, then an
  // executable copy in its folder or the folder above. "" means none was found, and start answers
  // 503.
  if (!agent_override().empty()) return agent_override();
  std::error_code ec;
  // Reads /proc/self/exe, which exists on Linux; any error gives "".
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  if (self.filename() == "korvel-devgateway") return self.string();
  for (const auto& candidate : {self.parent_path() / "korvel-devgateway",
                                self.parent_path().parent_path() / "korvel-devgateway"}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

std::string home_folder() {
  // HOME when set and non-empty, else the home folder from the password entry, else "".
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// Formats UTC with milliseconds. For example, 1500 ms after the epoch gives
// "1970-01-01T00:00:01.500Z".
std::string iso(app::Clock::time_point t) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  ::gmtime_r(&secs, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return buf;
}

// Same folder on disk (both must exist).
bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // An error from either path counts as different folders.
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

// A non-empty path also switches start to scripted mode.
void set_agent_program(std::string path) { agent_override() = std::move(path); }

// Where one live client is in a job's output.
struct Follower {
  std::uint64_t sent = 0;   // bytes sent to it (or that it took from a snapshot)
  std::uint64_t acked = 0;  // bytes it has acknowledged
  bool paused = false;      // over the high mark: nothing is sent until it catches up
};

// A job whose child is (or was lately) running on its pseudo-terminal.
struct Session {
  Session(asio::io_context& io, int fd)
      : master(io, fd), reap_timer(io), kill_timer(io), flush_timer(io) {}

  std::string id;
  std::string task_id;
  pid_t pid = -1;
  // The master side of the pseudo-terminal, wrapped for async reads and writes. finish and
  // stop_all close it.
  asio::posix::stream_descriptor master;
  asio::steady_timer reap_timer;
  asio::steady_timer kill_timer;
  asio::steady_timer flush_timer;
  // One read buffer; only one read is in flight, since read re-arms only from its own handler.
  std::array<char, kCoalesceBytes> chunk{};
  // Each read passes through it before output. What it still holds is flushed once the read side
  // closes.
  Utf8Stream utf8;
  // Positions are absolute byte counts since the job began. offset() is where the kept text starts
  // and end() is the total read; flush and catch_up compute from both.
  Scrollback scroll{kScrollbackCap};
  std::string marker_tail;  // the end of the output, to find the done marker across chunks
  std::string unsent;       // output read but not yet sent (it is in the scrollback)
  // True while the coalescing timer waits, so at most one wait is pending.
  bool flush_armed = false;
  // Keyed by hub client id; flush walks this map and hub.clients() together, in key order.
  std::map<live::ClientId, Follower> followers;
  // Each queued piece is written in order with one write in flight, marked by writing. input_bytes
  // is the queued total that Jobs::input caps at kMaxPendingInput.
  std::deque<std::string> input;
  std::size_t input_bytes = 0;
  bool writing = false;
  bool read_closed = false;
  bool reaped = false;
  // Set once. Every pending handler then returns at once, and no more output, input or signals go
  // to the child.
  bool finished = false;
  bool cancelled = false;
  // The exit status, or 128 plus the signal number; -1 when unknown.
  int exit_code = -1;
  int reap_waits = 0;  // polls since the child ended while output is still read
};

struct Jobs::Impl {
  Impl(asio::io_context& io_, const app::Config& config_, store::Store& store_, live::Hub& hub_,
       app::Clock& clock_)
      : io(io_), config(config_), store(store_), hub(hub_), clock(clock_) {}

  asio::io_context& io;
  const app::Config& config;
  store::Store& store;
  live::Hub& hub;
  app::Clock& clock;
  Listener listener;
  std::map<std::string, std::shared_ptr<Session>> sessions;  // live and lately ended
  std::deque<std::string> ended;                             // ended sessions, oldest first

  // The record's key is copied into `id`, so every loaded job carries it.
  std::optional<Json> load(const std::string& id) const {
    auto r = store.get(kRunnerJobs, id);
    if (!r) return std::nullopt;
    Json job = r->data;
    job["id"] = r->id;
    return job;
  }

  // Records are keyed by the job's own id member.
  void save(const Json& job) { store.put(kRunnerJobs, job["id"].get<std::string>(), job); }

  // A throwing listener is logged and ignored, so it cannot break the I/O handler or call that
  // told it.
  void tell(const Json& job, Event event) {
    if (!listener) return;
    try {
      listener(job, event);
    } catch (const std::exception& e) {
      std::cerr << "korvel-devgateway: runner listener failed: " << e.what() << "\n";
    }
  }

  void announce(const char* type, const Json& job) {
    hub.broadcast({{"type", "agent_event"}, {"event", {{"type", type}, {"job", job}}}});
  }

  Outcome resolve_target(const RunSpec& spec, std::optional<Json>& previous, fs::path& folder);
  void read(const std::shared_ptr<Session>& s);
  void output(const std::shared_ptr<Session>& s, std::string text);
  // Sends what was gathered to every client that is not paused.
  void flush(Session& s);
  // Sends `client` what it lacks of the output already sent to the others.
  void catch_up(Session& s, live::ClientId client, Follower& f);
  void find_done(Session& s, std::string_view text);
  void write_next(const std::shared_ptr<Session>& s);
  void poll_child(const std::shared_ptr<Session>& s, std::chrono::milliseconds after);
  void finish(const std::shared_ptr<Session>& s);
  // The child's whole process group; the child itself too, since a child
  // just forked may not have made its own group yet.
  void signal_group(const Session& s, int sig) const {
    // Once reaped the pid may belong to another process, so nothing is signalled.
    if (s.pid <= 0 || s.reaped) return;
    ::kill(-s.pid, sig);
    ::kill(s.pid, sig);
  }
  void stop(const std::shared_ptr<Session>& s, bool at_once);
};

// Three targets are accepted: the same path as the previous job's project_path, "~" for the home
// folder, or an absolute existing folder that is the same folder as a connected local_project
// connection's path (or meta.path). Anything else leaves folder empty and answers 400. For
// example, "/home/u/proj/" equivalent to a connection path "/home/u/proj" takes the connection's
// path, which is then made canonical.
Outcome Jobs::Impl::resolve_target(const RunSpec& spec, std::optional<Json>& previous,
                                   fs::path& folder) {
  const std::string& asked = spec.project_path;
  if (asked.empty()) return Outcome::fail(400, "run target not allowed: no folder given");
  // A named previous job must exist; otherwise the request fails here, before any folder check.
  if (!spec.previous_job.empty()) {
    previous = load(spec.previous_job);
    if (!previous) return Outcome::fail(400, "unknown previous job: " + spec.previous_job);
  }
  auto exists = [](const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
  };
  if (previous && previous->value("project_path", "") == asked && !asked.empty()) {
    folder = asked;
  } else if (asked == "~") {
    folder = home_folder();
  } else if (fs::path(asked).is_absolute() && exists(asked)) {
    for (const auto& r : store.list("connections")) {
      const Json& c = r.data;
      if (c.value("provider", "") != "local_project" || c.value("status", "") != "connected") {
        continue;
      }
      std::string path = c.value("path", "");
      if (path.empty() && c.contains("meta") && c["meta"].is_object()) {
        path = c["meta"].value("path", "");
      }
      if (!path.empty() && exists(path) && same_folder(path, asked)) {
        folder = path;
        break;
      }
    }
  }
  if (folder.empty()) return Outcome::fail(400, "run target not allowed: " + asked);
  if (!exists(folder)) return Outcome::fail(400, "run target not found: " + folder.string());
  std::error_code ec;
  // Symlinks are resolved, so the recorded project_path names the real folder.
  folder = fs::canonical(folder, ec);
  if (ec) return Outcome::fail(400, "run target not found: " + asked);
  return Outcome::ok({});
}

void Jobs::Impl::read(const std::shared_ptr<Session>& s) {
  s->master.async_read_some(asio::buffer(s->chunk),
                            [this, s](const boost::system::error_code& ec, std::size_t n) {
                              if (ec == asio::error::operation_aborted || s->finished) return;
                              // Bytes that arrive with an error are handled before the error, so
                              // the last output is not lost.
                              if (n > 0)
                                output(s, s->utf8.feed(std::string_view(s->chunk.data(), n)));
                              if (ec) {
                                // EIO: every holder of the terminal side has gone.
                                s->read_closed = true;
                                // Any partial character still held goes out, then the final frame,
                                // then an immediate poll to reap the child.
                                output(s, s->utf8.flush());
                                flush(*s);
                                poll_child(s, 0ms);
                                return;
                              }
                              read(s);
                            });
}

// Output is appended to the scrollback and to unsent together. flush takes the frame's start from
// scroll.end() minus unsent's size, so the two must grow in step. A batch that reaches
// kCoalesceBytes goes out at once; a smaller one waits kCoalesceDelay.
void Jobs::Impl::output(const std::shared_ptr<Session>& s, std::string text) {
  if (text.empty()) return;
  // A frame never holds more than one read beyond what was gathered before it.
  if (!s->unsent.empty() && s->unsent.size() + text.size() > kCoalesceBytes) flush(*s);
  s->scroll.append(text);
  find_done(*s, text);
  s->unsent.append(text);
  if (s->unsent.size() >= kCoalesceBytes) return flush(*s);
  if (s->flush_armed) return;
  s->flush_armed = true;
  s->flush_timer.expires_after(kCoalesceDelay);
  // A cancelled wait (flush cancels it) does nothing.
  s->flush_timer.async_wait([this, s](const boost::system::error_code& ec) {
    if (ec) return;
    s->flush_armed = false;
    flush(*s);
  });
}

void Jobs::Impl::flush(Session& s) {
  if (s.flush_armed) {
    s.flush_armed = false;
    s.flush_timer.cancel();
  }
  if (s.unsent.empty()) return;
  const std::uint64_t end = s.scroll.end();
  // The absolute position of the first unsent byte. For example, end 1000 with 200 bytes unsent
  // gives a frame at offset 800.
  const std::uint64_t offset = end - s.unsent.size();
  live::Frame chunk;  // made once, for every client that is up to date
  auto& followers = s.followers;
  auto f = followers.begin();
  for (const live::ClientId client : hub.clients()) {
    while (f != followers.end() && f->first < client) f = followers.erase(f);  // gone
    if (f == followers.end() || f->first != client) {
      // A new client follows from here on; what came before is in the snapshot.
      f = followers.emplace_hint(f, client, Follower{offset, offset, false});
    }
    Follower& follower = f->second;
    ++f;
    if (follower.paused || follower.sent >= end) continue;
    // The min guards against unsigned wrap-around. Once kAckHighWater bytes are unacknowledged the
    // client is paused, and only acknowledge resumes it.
    if (follower.sent - std::min(follower.acked, follower.sent) >= kAckHighWater) {
      follower.paused = true;
      continue;
    }
    // A client that is behind is brought up first. Only when it then reaches the frame's start
    // does it also get the shared frame.
    if (follower.sent < offset) {
      catch_up(s, client, follower);
      if (follower.paused || follower.sent < offset) continue;
    }
    // Encoded at most once per flush, and only if some client needs it.
    if (!chunk) {
      chunk = live::Hub::encode(
          {{"type", "terminal_data"}, {"job_id", s.id}, {"data", s.unsent}, {"offset", offset}});
    }
    hub.send_text(client, chunk);
    follower.sent = end;
  }
  // Entries after the last connected client belong to clients that have gone.
  followers.erase(f, followers.end());
  // Cleared even when no client took it; the bytes stay in the scrollback for catch_up and
  // snapshots.
  s.unsent.clear();
}

void Jobs::Impl::catch_up(Session& s, live::ClientId client, Follower& f) {
  // Only output already sent to the others: what waits goes out with the next flush.
  const std::uint64_t end = s.scroll.end() - s.unsent.size();
  if (f.sent >= end) return;
  if (f.sent < s.scroll.offset()) {
    // Its place has left the scrollback: an empty chunk at the end shows the
    // gap, and the client replaces its screen with a snapshot.
    hub.send(client, {{"type", "terminal_data"}, {"job_id", s.id}, {"data", ""}, {"offset", end}});
    f.sent = end;
    return;
  }
  const std::string& buffer = s.scroll.buffer();
  // Positions inside the kept buffer. For example, scrollback offset 500, sent 700 and end 1000
  // give from 200 and stop 500.
  std::size_t from = static_cast<std::size_t>(f.sent - s.scroll.offset());
  const std::size_t stop = static_cast<std::size_t>(end - s.scroll.offset());
  auto continuation = [&](std::size_t i) {
    return i < stop && (static_cast<unsigned char>(buffer[i]) & 0xC0) == 0x80;
  };
  while (continuation(from)) ++from;  // an acknowledgement inside a character
  f.sent = s.scroll.offset() + from;
  while (from < stop) {
    // The same high mark as in flush. A client paused here keeps sent at the next byte it lacks.
    if (f.sent - std::min(f.acked, f.sent) >= kAckHighWater) {
      f.paused = true;  // the rest once it has taken this in
      return;
    }
    std::size_t to = std::min(stop, from + kCoalesceBytes);
    while (to > from + 1 && continuation(to)) --to;
    hub.send(client, {{"type", "terminal_data"},
                      {"job_id", s.id},
                      {"data", buffer.substr(from, to - from)},
                      {"offset", f.sent}});
    from = to;
    f.sent = s.scroll.offset() + from;
  }
}

void Jobs::Impl::find_done(Session& s, std::string_view text) {
  // The tail kept from earlier reads is put in front of the new text, so a marker split across
  // reads is still found.
  std::string scan = s.marker_tail;
  scan.append(text);
  std::size_t from = 0;
  for (;;) {
    const auto at = scan.find(kDoneMarker, from);
    if (at == std::string::npos) break;
    const auto payload = at + kDoneMarker.size();
    const auto bell = scan.find('\x07', payload);
    if (bell == std::string::npos) {
      // Wait for the rest; a marker never comes with more than a few KiB.
      s.marker_tail = scan.size() - at < 16384 ? scan.substr(at) : std::string();
      return;
    }
    from = bell + 1;
    // The payload runs from the marker's end up to the BEL. An unparseable payload or a vanished
    // job record is skipped, and the scan goes on after that BEL.
    auto notice = parse_done_payload(std::string_view(scan).substr(payload, bell - payload));
    auto job = load(s.id);
    if (!notice || !job) continue;
    (*job)["result"] = {{"summary", notice->summary}, {"artifacts", Json::array({notice->report})}};
    (*job)["done_at"] = iso(clock.now());
    save(*job);
    announce("job_updated", *job);
    tell(*job, Event::done);
  }
  // No more than the marker's length minus one byte can be a partial marker. For example, a
  // 10-byte marker keeps the last 9 bytes, or less when fewer follow the last handled BEL.
  const std::size_t keep = kDoneMarker.size() - 1;
  s.marker_tail = scan.size() - from > keep ? scan.substr(scan.size() - keep) : scan.substr(from);
}

void Jobs::Impl::write_next(const std::shared_ptr<Session>& s) {
  if (s->writing || s->input.empty() || s->finished) return;
  s->writing = true;
  // The front piece stays queued until its write completes, so the buffer passed to async_write
  // stays valid.
  asio::async_write(s->master, asio::buffer(s->input.front()),
                    [this, s](const boost::system::error_code& ec, std::size_t) {
                      if (ec == asio::error::operation_aborted || s->finished) return;
                      s->writing = false;
                      if (ec) {
                        // After a write error the queue is dropped; later input is queued and
                        // tried again.
                        s->input.clear();  // the terminal is gone
                        s->input_bytes = 0;
                        return;
                      }
                      s->input_bytes -= s->input.front().size();
                      s->input.pop_front();
                      write_next(s);
                    });
}

void Jobs::Impl::poll_child(const std::shared_ptr<Session>& s, std::chrono::milliseconds after) {
  s->reap_timer.expires_after(after);
  s->reap_timer.async_wait([this, s](const boost::system::error_code& ec) {
    if (ec || s->finished) return;
    if (!s->reaped) {
      int status = 0;
      const pid_t r = ::waitpid(s->pid, &status, WNOHANG);
      if (r == s->pid) {
        s->reaped = true;
        // For example, a child ended by SIGKILL (9) gets 137; an exit status is used as it is.
        s->exit_code = WIFEXITED(status)     ? WEXITSTATUS(status)
                       : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                             : -1;
      } else if (r < 0 && errno == ECHILD) {
        s->reaped = true;  // reaped elsewhere: the status is unknown
      }
    }
    // Output written just before the end is still read; a process that
    // kept the terminal open after the child ended gets a second.
    if (s->reaped && (s->read_closed || ++s->reap_waits > 20)) return finish(s);
    poll_child(s, s->reaped ? 50ms : 100ms);
  });
}

void Jobs::Impl::finish(const std::shared_ptr<Session>& s) {
  // finished is set only after this flush.
  flush(*s);  // the output goes out before the end is told
  s->finished = true;
  s->kill_timer.cancel();
  s->reap_timer.cancel();
  boost::system::error_code ignored;
  s->master.close(ignored);
  s->input.clear();
  s->input_bytes = 0;
  // If the record has gone, a minimal one is rebuilt from the session so the end is still stored.
  auto job = load(s->id).value_or(Json{{"id", s->id}, {"task_id", s->task_id}});
  // A cancel wins over any exit code. Exit 0 is succeeded, and anything else, -1 included, is
  // failed.
  job["status"] = s->cancelled ? "cancelled" : s->exit_code == 0 ? "succeeded" : "failed";
  job["exit_code"] = s->exit_code >= 0 ? Json(s->exit_code) : Json(nullptr);
  job["ended_at"] = iso(clock.now());
  save(job);
  ended.push_back(s->id);
  // Snapshots of a few ended jobs stay in memory; older ones are dropped.
  while (ended.size() > 8) {
    // Handlers still running keep their session alive through their own shared_ptr; the map only
    // stops holding it.
    sessions.erase(ended.front());
    ended.pop_front();
  }
  // `end`: a client that has less output than that is behind (it was paused).
  hub.broadcast({{"type", "terminal_exit"},
                 {"job_id", s->id},
                 {"end", s->scroll.end()},
                 {"exit_code", job["exit_code"]},
                 {"task_id", s->task_id}});
  announce("job_finished", job);
  tell(job, Event::exited);
}

void Jobs::Impl::stop(const std::shared_ptr<Session>& s, bool at_once) {
  if (s->finished) return;
  // Marked first, so the end is reported as cancelled whatever the exit code.
  s->cancelled = true;
  signal_group(*s, at_once ? SIGKILL : SIGTERM);
  if (at_once) return;
  s->kill_timer.expires_after(kStopGrace);
  // The escalation to SIGKILL after kStopGrace does nothing once finish has run, and finish also
  // cancels it.
  s->kill_timer.async_wait([this, s](const boost::system::error_code& ec) {
    if (!ec && !s->finished) signal_group(*s, SIGKILL);
  });
}

Jobs::Jobs(asio::io_context& io, const app::Config& config, store::Store& store, live::Hub& hub,
           app::Clock& clock)
    : impl_(std::make_unique<Impl>(io, config, store, hub, clock)) {}

// stop_all kills and waits for every child synchronously, so none outlives the runner.
Jobs::~Jobs() { stop_all(); }

void Jobs::set_listener(Listener listener) { impl_->listener = std::move(listener); }

// A pending or running record with no session here belongs to an earlier process (stop_all leaves
// records running). It becomes failed, and the listener is told lost; nothing is broadcast.
void Jobs::recover() {
  for (const auto& r : impl_->store.list(kRunnerJobs)) {
    const std::string status = r.data.value("status", "");
    if (status != "pending" && status != "running") continue;
    if (impl_->sessions.count(r.id)) continue;
    Json job = r.data;
    job["id"] = r.id;
    job["status"] = "failed";
    job["error"] = "session lost";
    job["ended_at"] = iso(impl_->clock.now());
    impl_->save(job);
    impl_->tell(job, Event::lost);
  }
}

Outcome Jobs::start(const RunSpec& spec) {
  auto& d = *impl_;
  // An empty provider means claude-code; only the two named providers are accepted.
  std::string provider = spec.provider.empty() ? "claude-code" : spec.provider;
  if (provider != "claude-code" && provider != "codex") {
    return Outcome::fail(400, "unknown provider: " + provider);
  }
  if (spec.prompt.size() > kMaxPrompt) return Outcome::fail(400, "prompt too long");
  // The prompt becomes a program argument, a C string that would end at the first NUL.
  if (spec.prompt.find('\0') != std::string::npos) {
    return Outcome::fail(400, "prompt contains a NUL character");
  }
  std::optional<Json> previous;
  fs::path folder;
  if (auto target = d.resolve_target(spec, previous, folder); !target.good()) return target;
  // The real program on the PATH, unless the scripted agent plays it.
  const bool scripted = d.config.scripted_programs || !agent_override().empty();
  const std::string program_name = providers::cli_program(provider);
  std::string program;
  if (scripted) {
    program = agent_program();
    if (program.empty()) return Outcome::fail(503, "the coding agent program is not available");
  } else if (auto found = access::find_program(program_name)) {
    program = *found;
  } else {
    return Outcome::fail(503, (provider == "codex" ? "Codex" : "Claude Code") +
                                  std::string(" is not installed: the program ") + program_name +
                                  " is not on the PATH. Install it, or choose the other coding "
                                  "agent for this task.");
  }

  const std::string id = util::make_id("job-");
  fs::path workdir = folder;
  std::string branch;
  fs::path worktree;
  std::error_code ec;
  // A revision reuses the previous run's worktree and branch when that folder still exists.
  // Otherwise a repository top gets a free branch named from the task and a worktree at
  // data_dir/worktrees/<job id>. Any other folder is used as it is, without a branch.
  if (previous && !previous->value("worktree_path", "").empty() &&
      fs::is_directory(previous->value("worktree_path", ""), ec)) {
    // A revision goes on in the earlier run's folder and branch.
    worktree = previous->value("worktree_path", "");
    branch = previous->value("branch", "");
    workdir = worktree;
  } else if (git::is_repository_top(folder)) {
    branch = git::free_branch_name(folder, spec.task_id);
    worktree = d.config.data_dir / "worktrees" / id;
    fs::create_directories(worktree.parent_path(), ec);
    if (auto added = git::add_worktree(folder, branch, worktree); !added.good()) return added;
    workdir = worktree;
  }

  // "--" ends option parsing, so a prompt that starts with "-" stays a prompt. For claude-code the
  // effort is recorded in the job but not passed to the program.
  std::vector<std::string> args;
  if (scripted) {
    args = {std::string(kScriptedAgentFlag), "--provider", provider};
    if (!spec.model.empty()) args.insert(args.end(), {"--model", spec.model});
    if (!spec.effort.empty()) args.insert(args.end(), {"--effort", spec.effort});
    args.insert(args.end(), {"--prompt", spec.prompt});
  } else if (provider == "codex") {
    if (!spec.model.empty()) args.insert(args.end(), {"--model", spec.model});
    if (!spec.effort.empty())
      args.insert(args.end(), {"-c", "model_reasoning_effort=\"" + spec.effort + "\""});
    args.insert(args.end(), {"--", spec.prompt});
  } else {
    if (!spec.model.empty()) args.insert(args.end(), {"--model", spec.model});
    args.insert(args.end(), {"--", spec.prompt});
  }
  std::vector<std::string> command{program};
  command.insert(command.end(), args.begin(), args.end());

  // The pending record is saved before the spawn, so a failed start still leaves a failed record.
  const std::string now = iso(d.clock.now());
  Json job{{"id", id},
           {"task_id", spec.task_id},
           {"status", "pending"},
           {"provider", provider},
           {"model", spec.model},
           {"effort", spec.effort},
           {"project_path", folder.string()},
           {"worktree_path", worktree.string()},
           {"branch", branch},
           {"prompt", spec.prompt},
           {"command", quote_command(command)},
           {"exit_code", nullptr},
           {"created_at", now},
           {"started_at", ""},
           {"ended_at", ""}};
  if (previous) job["previous_job"] = spec.previous_job;
  d.save(job);

  PtyStart how;
  how.program = program;
  how.args = args;
  how.cwd = workdir;
  how.cols = kInitialCols;
  how.rows = kInitialRows;
  // The stored keys reach the program (the model keys among them), except
  // names that change how programs run and the gateway's own settings.
  const providers::Env keys = providers::stored_env(d.store);
  for (const auto& [name, value] : keys.stored()) {
    if (providers::passed_to_programs(name)) how.env.emplace_back(name, value);
  }
  // The terminal settings are added after the stored keys.
  how.env.insert(how.env.end(), {{"TERM", "xterm-256color"},
             {"COLORTERM", "truecolor"},
             {"COLUMNS", std::to_string(kInitialCols)},
             {"LINES", std::to_string(kInitialRows)},
             {"KORVEL_JOB_ID", id},
             {"KORVEL_TASK_ID", spec.task_id}});
  std::string error;
  PtyChild child = start_on_pty(how, error);
  if (child.pid < 0) {
    job["status"] = "failed";
    job["error"] = error;
    job["ended_at"] = iso(d.clock.now());
    d.save(job);
    return Outcome::fail(500, "cannot start the agent: " + error);
  }
  auto s = std::make_shared<Session>(d.io, child.master);
  s->id = id;
  s->task_id = spec.task_id;
  s->pid = child.pid;
  // The session is registered before the read loop and the first poll start, so input, resize and
  // their handlers can find it.
  d.sessions[id] = s;

  job["status"] = "running";
  job["started_at"] = iso(d.clock.now());
  d.save(job);
  d.read(s);
  // The first poll comes after 100 ms; the read loop starts at once.
  d.poll_child(s, 100ms);
  d.announce("job_started", job);
  d.tell(job, Event::started);
  return Outcome::ok({{"job", job}});
}

std::optional<Json> Jobs::job(const std::string& id) const { return impl_->load(id); }

// The job is answered as loaded before the signal, so it still shows running. The final status
// comes later from finish; an ended job is just returned.
Outcome Jobs::cancel(const std::string& id) {
  auto job = impl_->load(id);
  if (!job) return Outcome::fail(404, "unknown job");
  auto it = impl_->sessions.find(id);
  if (it != impl_->sessions.end() && !it->second->finished) {
    impl_->stop(it->second, false);
  }
  return Outcome::ok({{"job", *job}});
}

Outcome Jobs::input(const std::string& id, const std::string& data) {
  auto it = impl_->sessions.find(id);
  // A job known only from its record (ended, or from an earlier process) answers 409; an unknown
  // id answers 404.
  if (it == impl_->sessions.end() || it->second->finished) {
    if (!impl_->load(id)) return Outcome::fail(404, "unknown job");
    return Outcome::fail(409, "the job's terminal is closed");
  }
  auto& s = it->second;
  if (data.empty()) return Outcome::ok({});
  // Refused when the queued bytes would exceed kMaxPendingInput, for example when the child stops
  // reading its input.
  if (s->input_bytes + data.size() > kMaxPendingInput) {
    return Outcome::fail(409, "the terminal is not reading its input");
  }
  s->input.push_back(data);
  s->input_bytes += data.size();
  impl_->write_next(s);
  return Outcome::ok({});
}

Outcome Jobs::resize(const std::string& id, int cols, int rows) {
  // Each side must be from 1 to kMaxCells.
  if (cols < 1 || cols > kMaxCells || rows < 1 || rows > kMaxCells) {
    return Outcome::fail(400, "terminal size out of range");
  }
  auto it = impl_->sessions.find(id);
  if (it == impl_->sessions.end() || it->second->finished) {
    if (!impl_->load(id)) return Outcome::fail(404, "unknown job");
    return Outcome::fail(409, "the job's terminal is closed");
  }
  if (!set_pty_size(it->second->master.native_handle(), static_cast<unsigned short>(cols),
                    static_cast<unsigned short>(rows))) {
    return Outcome::fail(409, "the job's terminal is closed");
  }
  return Outcome::ok({{"cols", cols}, {"rows", rows}});
}

void Jobs::acknowledge(std::uint64_t client, const std::string& id, std::uint64_t offset) {
  auto it = impl_->sessions.find(id);
  if (it == impl_->sessions.end()) return;
  Session& s = *it->second;
  auto f = s.followers.find(client);
  if (f == s.followers.end()) return;
  Follower& follower = f->second;
  // A client that took a snapshot has what it covers, sent or not.
  offset = std::min(offset, s.scroll.end());
  follower.acked = std::max(follower.acked, offset);
  follower.sent = std::max(follower.sent, offset);
  // Resumes at or below kAckLowWater. catch_up sends what others already got; bytes still unsent
  // wait for the next flush.
  if (follower.paused && follower.sent - follower.acked <= kAckLowWater) {
    follower.paused = false;
    impl_->catch_up(s, client, follower);
  }
}

// A snapshot of the kept scrollback with its offset and end, so a client can place later frames;
// this also works for the last eight ended jobs.
Outcome Jobs::terminal(const std::string& id) const {
  auto it = impl_->sessions.find(id);
  if (it != impl_->sessions.end()) {
    const auto& sb = it->second->scroll;
    return Outcome::ok({{"alive", !it->second->finished},
                        {"buffer", sb.buffer()},
                        {"offset", sb.offset()},
                        {"end", sb.end()}});
  }
  if (!impl_->load(id)) return Outcome::fail(404, "unknown job");
  // An earlier process's job: its output is gone.
  return Outcome::ok({{"alive", false}, {"buffer", ""}, {"offset", 0}, {"end", 0}});
}

namespace {

// The task's latest run that made a branch in a worktree, from the job records.
std::optional<Json> run_with_branch(store::Store& store, const std::string& task_id) {
  std::optional<Json> found;
  // The last matching record in list order wins.
  for (const auto& r : store.list(kRunnerJobs)) {
    if (r.data.value("task_id", "") != task_id || r.data.value("branch", "").empty()) continue;
    Json job = r.data;
    job["id"] = r.id;
    found = job;
  }
  return found;
}

// The branch a project folder without uncommitted changes is on, or why the
// folder cannot change branches now.
Outcome clean_branch_of(const fs::path& project) {
  // has_changes gives no value for a folder that is not a git repository.
  auto dirty = git::has_changes(project);
  if (!dirty) return Outcome::fail(409, "the project folder is not a git repository");
  if (*dirty) {
    return Outcome::fail(409,
                         "the project folder has uncommitted changes; commit or stash them first");
  }
  auto branch = git::current_branch(project);
  if (!branch) return Outcome::fail(409, "cannot read the project's current branch");
  return Outcome::ok({{"branch", *branch}});
}

}  // namespace

Outcome Jobs::checkout_auto_branch(const Json& task) {
  const std::string task_id = task.value("id", "");
  auto run = run_with_branch(impl_->store, task_id);
  if (!run) return Outcome::fail(409, "the task has no branch to check out");
  const fs::path project = run->value("project_path", "");
  const fs::path worktree = run->value("worktree_path", "");
  const std::string branch = run->value("branch", "");
  auto clean = clean_branch_of(project);
  if (!clean.good()) return clean;
  const std::string previous = clean.body["branch"];
  // While the worktree has the branch checked out, git will not check it out in the project too.
  // So the worktree's work is committed and the worktree detached first, and if the checkout fails
  // the worktree takes the branch back.
  if (previous != branch) {
    std::error_code ec;
    const bool has_worktree = !worktree.empty() && fs::is_directory(worktree, ec);
    if (has_worktree) {
      if (auto c = git::commit_all(worktree, "Korvel run " + run->value("id", "")); !c.good()) {
        return c;
      }
      if (auto d = git::detach(worktree); !d.good()) return d;
    }
    if (auto c = git::checkout(project, branch); !c.good()) {
      if (has_worktree) git::checkout(worktree, branch);  // give the branch back
      return c;
    }
  }
  // previous_branch is what return_from_auto_branch needs to switch back.
  return Outcome::ok(
      {{"branch", branch}, {"project_path", project.string()}, {"previous_branch", previous}});
}

Outcome Jobs::return_from_auto_branch(const Json& task, const std::string& previous) {
  auto run = run_with_branch(impl_->store, task.value("id", ""));
  if (!run) return Outcome::fail(409, "the task has no branch to leave");
  const fs::path project = run->value("project_path", "");
  const std::string branch = run->value("branch", "");
  auto clean = clean_branch_of(project);
  if (!clean.good()) return clean;
  const std::string current = clean.body["branch"];
  // Switches back only while the project is still clean and on the run's branch; the worktree
  // stays detached.
  if (current != branch) {
    return Outcome::fail(409, "the project folder is on " + current + ", not on " + branch +
                                  " any more; switch branches there yourself");
  }
  if (auto c = git::checkout(project, previous); !c.good()) return c;
  return Outcome::ok({{"branch", previous}, {"project_path", project.string()}});
}

void Jobs::discard(const Json& task) {
  const std::string task_id = task.value("id", "");
  // Running sessions are killed first. Then each of the task's runs with a project folder has its
  // worktree and branch removed; a failure is logged and the rest go on.
  stop_for_task(task_id);
  for (const auto& r : impl_->store.list(kRunnerJobs)) {
    if (r.data.value("task_id", "") != task_id) continue;
    const fs::path project = r.data.value("project_path", "");
    const fs::path worktree = r.data.value("worktree_path", "");
    const std::string branch = r.data.value("branch", "");
    if (project.empty()) continue;
    if (auto out = git::remove_run(project, worktree, branch); !out.good()) {
      std::cerr << "korvel-devgateway: " << out.error << "\n";
    }
  }
}

void Jobs::stop_for_task(const std::string& task_id) {
  for (auto& [id, s] : impl_->sessions) {
    // SIGKILL at once. The record is finished later by poll_child through finish, as cancelled.
    if (s->task_id == task_id && !s->finished) impl_->stop(s, true);
  }
}

void Jobs::stop_all() {
  for (auto& [id, s] : impl_->sessions) {
    if (s->finished) continue;
    // The records stay "running": the next start marks them lost.
    s->finished = true;
    impl_->signal_group(*s, SIGKILL);
    if (!s->reaped) {
      // A blocking wait, retried when interrupted by a signal.
      while (::waitpid(s->pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      s->reaped = true;
    }
    s->reap_timer.cancel();
    s->kill_timer.cancel();
    s->flush_timer.cancel();
    boost::system::error_code ignored;
    s->master.close(ignored);
  }
}

}  // namespace korvel::runner
