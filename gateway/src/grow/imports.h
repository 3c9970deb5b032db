// Import jobs: material is read on a background thread (unpacking an archive
// is slow), then analysed a chunk at a time on the network thread's timers,
// each step announced as a "grow_import_update" agent event. Jobs are kept in
// the store; the material itself only while it is analysed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "grow/candidates.h"
#include "grow/material.h"
#include "grow/themes.h"

namespace boost::asio {
class io_context;
}
namespace korvel::live {
class Hub;
}
namespace korvel::store {
class Store;
}

namespace korvel::grow {

// Jobs kept; older finished ones are forgotten when a new one starts.
inline constexpr std::size_t kMaxJobs = 20;
// Imports queued or analysed at once. Each holds at most its upload and its
// unpacked material (bounded by Limits) until it is split into chunks, so
// this bounds the memory imports take.
inline constexpr std::size_t kMaxActiveImports = 3;

class Imports : public std::enable_shared_from_this<Imports> {
 public:
  Imports(boost::asio::io_context& io, store::Store& store, live::Hub& hub, Limits limits = {});
  ~Imports();
  Imports(const Imports&) = delete;
  Imports& operator=(const Imports&) = delete;

  // Jobs left queued or analysing by an earlier run of the gateway can never
  // finish: they are marked failed. Call once at start.
  void fail_interrupted();

  // Starts a job for a file's bytes or for a pasted text; returns its id,
  // or nothing when kMaxActiveImports are queued or analysed already.
  std::optional<std::string> start_file(std::string bytes, std::string filename);
  std::optional<std::string> start_text(std::string text);

  // Every job, newest first.
  Json list() const;
  std::optional<Json> get(const std::string& id) const;

  struct Applied {
    int status = 200;  // 404 unknown job, 409 not ready
    std::string error;
    std::size_t count = 0;
  };
  // Adds the approved candidates to their themes (each fact once).
  Applied apply(const std::string& id, const std::vector<std::string>& approved_ids);

  // Pause between two analysis steps.
  void set_pace(std::chrono::milliseconds pace) { pace_ = pace; }

 private:
  struct Running;
  std::optional<std::string> create(const std::string& filename);
  void read_in_background(const std::string& id, std::function<Material()> read);
  void begin(const std::string& id, Material material);
  void schedule(const std::string& id);
  void step(const std::string& id);
  void finish(const std::string& id, const std::string& status, const std::string& error);
  void save_and_announce(const std::string& id, const Json& job);
  void forget_old_jobs();
  void worker_loop();

  boost::asio::io_context& io_;
  store::Store& store_;
  live::Hub& hub_;
  Themes themes_;
  Limits limits_;
  std::chrono::milliseconds pace_{10};
  std::map<std::string, std::shared_ptr<Running>> running_;

  // The background reader: one thread, a queue of reads.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> reads_;
  std::atomic<bool> stopping_{false};
  std::thread worker_;
};

}  // namespace korvel::grow
